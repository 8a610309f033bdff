// An ordered pipeline of blocks: one thread produces block 0, 1, 2, ... in
// order (the stretch of the draw sequence each block needs), worker threads
// do the work of the blocks in any order, and the calling thread consumes the
// blocks in order again (writes them). A fixed set of slots carries the
// blocks, so memory is bounded by the number of slots, not by the number of
// blocks: block k travels in slot k mod slots.size(), which the producer
// reuses only after block k - slots.size() is consumed.
//
// produce(slot, k) -> bool   fills slot for block k; false when there is no
//                            block k (the end). Called in order, one thread.
// work(slot)                 any thread; the slots of different blocks are
//                            never shared.
// consume(slot, k) -> bool   called in order on the calling thread; false
//                            stops the pipeline (blocks in flight are dropped).
//
// With threads <= 1 everything runs on the calling thread, block by block.
// An exception thrown by any of the three stops the pipeline and is rethrown
// here after every thread has ended.
#ifndef GROUPSYNTH_ENGINE_BLOCK_PIPELINE_H_
#define GROUPSYNTH_ENGINE_BLOCK_PIPELINE_H_

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace groupsynth {

// The number of slots that keeps `threads` threads busy: one per worker and
// as many again (up to 16) for blocks waiting their turn, plus two.
inline std::size_t CountPipelineSlots(int threads) {
  if (threads <= 1) return 1;
  const auto count = static_cast<std::size_t>(threads);
  return count + (count < 16 ? count : 16) + 2;
}

// Starts the producer and `workerCount` workers. When the system cannot start
// one of them, calls `stopAll` (which must make the started ones return),
// waits for those and rethrows: no thread is left running or unjoined.
template <class ProduceAll, class WorkAll, class StopAll>
void StartPipelineThreads(std::thread& producer,
                          std::vector<std::thread>& workers, int workerCount,
                          ProduceAll produceAll, WorkAll workAll,
                          StopAll stopAll) {
  try {
    producer = std::thread(produceAll);
    workers.reserve(static_cast<std::size_t>(workerCount));
    for (int w = 0; w < workerCount; ++w) workers.emplace_back(workAll);
  } catch (...) {
    stopAll();
    if (producer.joinable()) producer.join();
    for (std::thread& worker : workers) worker.join();
    throw;
  }
}

// Runs the pipeline with one producer and threads - 1 workers (at least one).
// REQUIRES: !slots.empty()
template <class Slot, class Produce, class Work, class Consume>
void RunBlockPipeline(int threads, std::vector<Slot>& slots, Produce produce,
                      Work work, Consume consume) {
  if (threads <= 1) {
    for (std::int64_t k = 0;; ++k) {
      if (!produce(slots[0], k)) return;
      work(slots[0]);
      if (!consume(slots[0], k)) return;
    }
  }

  enum class State { Free, Produced, Working, Worked };
  const auto slotCount = static_cast<std::int64_t>(slots.size());
  std::mutex mutex;
  // One condition per kind of waiter, so that a hand-over wakes only the
  // threads that can act on it.
  std::condition_variable slotFreed;      // the producer waits on it
  std::condition_variable blockProduced;  // the workers wait on it
  std::condition_variable blockWorked;    // the consumer waits on it
  std::vector<State> state(slots.size(), State::Free);
  std::vector<std::int64_t> blockOf(slots.size(), -1);
  std::int64_t produced = 0;  // blocks 0 .. produced - 1 are produced
  std::int64_t end = -1;      // the number of blocks, once known
  std::int64_t nextWork = 0;  // the next block a worker takes
  bool stop = false;
  std::exception_ptr failure;

  const auto fail = [&](std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = error;
    stop = true;
    slotFreed.notify_all();
    blockProduced.notify_all();
    blockWorked.notify_all();
  };

  const auto produceAll = [&] {
    for (std::int64_t k = 0;; ++k) {
      const auto s = static_cast<std::size_t>(k % slotCount);
      {
        std::unique_lock<std::mutex> lock(mutex);
        slotFreed.wait(lock, [&] { return stop || state[s] == State::Free; });
        if (stop) return;
      }
      bool more = false;
      try {
        more = produce(slots[s], k);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!more) {
        end = k;
        blockProduced.notify_all();
        blockWorked.notify_all();
        return;
      }
      state[s] = State::Produced;
      blockOf[s] = k;
      produced = k + 1;
      blockProduced.notify_one();
    }
  };

  const auto workAll = [&] {
    for (;;) {
      std::size_t s;
      {
        std::unique_lock<std::mutex> lock(mutex);
        blockProduced.wait(lock, [&] {
          return stop || nextWork < produced || (end >= 0 && nextWork >= end);
        });
        if (stop || nextWork >= produced) return;
        s = static_cast<std::size_t>(nextWork++ % slotCount);
        state[s] = State::Working;
      }
      try {
        work(slots[s]);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      state[s] = State::Worked;
      blockWorked.notify_one();
    }
  };

  const auto stopAll = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    slotFreed.notify_all();
    blockProduced.notify_all();
    blockWorked.notify_all();
  };
  std::thread producer;
  std::vector<std::thread> workers;
  StartPipelineThreads(producer, workers, threads - 1 < 1 ? 1 : threads - 1,
                       produceAll, workAll, stopAll);

  for (std::int64_t k = 0;; ++k) {
    const auto s = static_cast<std::size_t>(k % slotCount);
    {
      std::unique_lock<std::mutex> lock(mutex);
      blockWorked.wait(lock, [&] {
        return stop || (state[s] == State::Worked && blockOf[s] == k) ||
               (end >= 0 && k >= end);
      });
      if (stop || (end >= 0 && k >= end)) break;
    }
    bool more = false;
    try {
      more = consume(slots[s], k);
    } catch (...) {
      fail(std::current_exception());
      break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    state[s] = State::Free;
    slotFreed.notify_one();
    if (!more) break;
  }

  stopAll();
  producer.join();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

// The same pipeline for output that may be placed anywhere (in a file, in a
// table): the worker that did a block also places it, at the offset that the
// sizes of all earlier blocks give, while its data are still in that core's
// cache, and several workers place blocks at once. The block's place in the
// order is thus kept by its offset rather than by the time it is placed.
//
// produce(slot, k) -> bool   as above.
// work(slot) -> size         any thread; returns the block's size (bytes,
//                            rows: whatever unit the offsets count).
// arrange(slot, k, offset) -> bool
//                            called in order, one block at a time (under the
//                            pipeline's lock, so it must be short), as soon
//                            as the block's offset is known; false makes
//                            block k the last one placed.
// place(slot, k, offset) -> bool
//                            same thread as work(slot), after arrange;
//                            false stops the pipeline.
// Returns the offset just past the last block arranged.
template <class Slot, class Produce, class Work, class Arrange, class Place>
std::uint64_t RunPlacedBlockPipeline(int threads, std::vector<Slot>& slots,
                                     Produce produce, Work work,
                                     Arrange arrange, Place place) {
  std::uint64_t total = 0;
  if (threads <= 1) {
    for (std::int64_t k = 0;; ++k) {
      if (!produce(slots[0], k)) return total;
      const std::uint64_t size = work(slots[0]);
      const bool more = arrange(slots[0], k, total);
      const std::uint64_t offset = total;
      total += size;
      if (!place(slots[0], k, offset) || !more) return total;
    }
  }

  enum class State { Free, Produced, Working, Sized };
  const auto slotCount = static_cast<std::int64_t>(slots.size());
  std::mutex mutex;
  std::condition_variable slotFreed;      // the producer waits on it
  std::condition_variable blockProduced;  // idle workers wait on it
  // A worker waits on its block's slot for the sizes of the earlier blocks;
  // one condition per slot wakes just the workers whose offsets are known.
  std::vector<std::condition_variable> blockSized(slots.size());
  std::vector<State> state(slots.size(), State::Free);
  std::vector<std::uint64_t> sizeOf(slots.size(), 0);
  std::int64_t produced = 0;
  std::int64_t end = -1;
  std::int64_t nextWork = 0;
  std::int64_t sized = 0;  // blocks 0 .. sized - 1 have their offsets
  std::int64_t last = -1;  // the last block to place, once arrange said so
  bool stop = false;
  std::exception_ptr failure;

  const auto stopAll = [&] {
    stop = true;
    slotFreed.notify_all();
    blockProduced.notify_all();
    for (std::condition_variable& waiting : blockSized) waiting.notify_all();
  };
  const auto fail = [&](std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = error;
    stopAll();
  };
  // Whether block k is past the end that arrange set.
  const auto beyondLast = [&](std::int64_t k) { return last >= 0 && k > last; };

  const auto produceAll = [&] {
    for (std::int64_t k = 0;; ++k) {
      const auto s = static_cast<std::size_t>(k % slotCount);
      {
        std::unique_lock<std::mutex> lock(mutex);
        slotFreed.wait(lock, [&] {
          return stop || beyondLast(k) || state[s] == State::Free;
        });
        if (stop || beyondLast(k)) {
          end = k;
          blockProduced.notify_all();
          return;
        }
      }
      bool more = false;
      try {
        more = produce(slots[s], k);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!more) {
        end = k;
        blockProduced.notify_all();
        return;
      }
      state[s] = State::Produced;
      produced = k + 1;
      blockProduced.notify_one();
    }
  };

  const auto workAll = [&] {
    for (;;) {
      std::int64_t k;
      std::size_t s;
      {
        std::unique_lock<std::mutex> lock(mutex);
        blockProduced.wait(lock, [&] {
          return stop || nextWork < produced || (end >= 0 && nextWork >= end);
        });
        if (stop || nextWork >= produced || beyondLast(nextWork)) return;
        k = nextWork++;
        s = static_cast<std::size_t>(k % slotCount);
        state[s] = State::Working;
      }
      std::uint64_t size = 0;
      try {
        size = work(slots[s]);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::uint64_t offset = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        state[s] = State::Sized;
        sizeOf[s] = size;
        // Arrange every block whose predecessors are all arranged.
        try {
          while (!beyondLast(sized) && sized < produced) {
            const auto next = static_cast<std::size_t>(sized % slotCount);
            if (state[next] != State::Sized) break;
            const std::uint64_t blockSize = sizeOf[next];
            sizeOf[next] = total;  // now the block's offset
            if (!arrange(slots[next], sized, total)) {
              last = sized;
              slotFreed.notify_all();
              blockProduced.notify_all();
            }
            total += blockSize;
            ++sized;
            if (next != s) blockSized[next].notify_one();
          }
        } catch (...) {
          if (!failure) failure = std::current_exception();
          stopAll();
          return;
        }
        // Blocks past the last wake here too (beyondLast) and leave.
        if (last >= 0) {
          for (std::condition_variable& waiting : blockSized) {
            waiting.notify_all();
          }
        }
        blockSized[s].wait(lock,
                           [&] { return stop || k < sized || beyondLast(k); });
        if (stop || beyondLast(k)) return;
        offset = sizeOf[s];
      }
      bool placed = false;
      try {
        placed = place(slots[s], k, offset);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!placed) {
        stopAll();
        return;
      }
      state[s] = State::Free;
      slotFreed.notify_one();
    }
  };

  std::thread producer;
  std::vector<std::thread> workers;
  StartPipelineThreads(producer, workers, threads - 1 < 1 ? 1 : threads - 1,
                       produceAll, workAll, [&] {
                         std::lock_guard<std::mutex> lock(mutex);
                         stopAll();
                       });

  producer.join();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return total;
}

// RunPlacedBlockPipeline without an arrange step.
template <class Slot, class Produce, class Work, class Place>
std::uint64_t RunPlacedBlockPipeline(int threads, std::vector<Slot>& slots,
                                     Produce produce, Work work, Place place) {
  return RunPlacedBlockPipeline(
      threads, slots, produce, work,
      [](Slot&, std::int64_t, std::uint64_t) { return true; }, place);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_BLOCK_PIPELINE_H_
