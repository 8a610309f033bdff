// Pipelines of blocks: one thread produces block 0, 1, 2, ... in order (the
// stretch of the draw sequence each block needs), worker threads do the work
// of the blocks in any order, and the results leave in order again. A fixed
// set of slots carries the blocks, so memory is bounded by the number of
// slots, not by the number of blocks: block k travels in slot
// k mod slots.size(), which the producer reuses only after block
// k - slots.size() has left.
//
// Two ways out share one scaffold (BlockPipelineCore):
//   RunBlockPipeline        the calling thread consumes the blocks in order
//                           (writes them to a stream).
//   RunPlacedBlockPipeline  the worker that did a block also places it, at
//                           the offset the sizes of the earlier blocks give
//                           (in a file, in a table).
//
// With threads <= 1 everything runs on the calling thread, block by block.
// An exception thrown by any stage stops the pipeline and is rethrown by the
// Run function after every thread has ended.
#ifndef GROUPSYNTH_ENGINE_BLOCK_PIPELINE_H_
#define GROUPSYNTH_ENGINE_BLOCK_PIPELINE_H_

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "base/ending_signals.h"
#include "base/mutex.h"

namespace groupsynth {

// The number of slots that keeps `threads` threads busy: one per worker and
// as many again (up to 16) for blocks waiting their turn, plus two.
inline std::size_t CountPipelineSlots(int threads) {
  if (threads <= 1) return 1;
  const auto count = static_cast<std::size_t>(threads);
  return count + (count < 16 ? count : 16) + 2;
}

// The hand-over state of a pipeline and the threads that share it: the
// producer and the workers. The state is guarded by one mutex, and the
// annotations say who holds it (clang++ checks them): a member whose name
// ends in Locked REQUIRES the caller to hold it; every other member takes
// the lock itself and EXCLUDES that the caller holds it. BlockOffsets, the
// offsets of the placed pipeline, shares the lock.
// The destructor stops the threads and joins them, so none is left running
// or unjoined whatever way the Run function is left.
class BlockPipelineCore {
 public:
  enum class SlotState : std::uint8_t {
    Free,      // the producer may fill it
    Produced,  // waiting for a worker
    Working,   // a worker has it
    Done,      // worked: waiting for the consumer, or sized and waiting
               // for its offset
  };

  explicit BlockPipelineCore(std::size_t slotCount)
      : slotCount_(static_cast<std::int64_t>(slotCount)),
        state_(slotCount, SlotState::Free),
        blockOf_(slotCount, -1),
        slotDone_(slotCount) {}
  BlockPipelineCore(const BlockPipelineCore&) = delete;
  BlockPipelineCore& operator=(const BlockPipelineCore&) = delete;
  ~BlockPipelineCore() {
    Stop();
    JoinThreads();
  }

  // The slot that block k travels in.
  std::size_t SlotOf(std::int64_t k) const {
    return static_cast<std::size_t>(k % slotCount_);
  }

  // Starts the producer thread, which fills the slots in order with
  // produce(slot, k) (ProduceBlocks), and threads - 1 workers (at least one),
  // each of which takes produced blocks and calls handle(k, s) for block k in
  // slot s until it returns false or no block is left (WorkBlocks).
  template <class Slot, class Produce, class Handle>
  void Start(int threads, std::vector<Slot>& slots, Produce& produce,
             Handle& handle) {
    StartThreads(
        threads - 1 < 1 ? 1 : threads - 1,
        [&] {
          auto produceSlot = [&](std::size_t s, std::int64_t k) {
            return produce(slots[s], k);
          };
          ProduceBlocks(produceSlot);
        },
        [&] { WorkBlocks(handle); });
  }

  // Starts the producer and `workerCount` workers. When the system cannot
  // start one of them, stops and joins the started ones and rethrows.
  template <class ProduceAll, class WorkAll>
  void StartThreads(int workerCount, ProduceAll produceAll, WorkAll workAll) {
    try {
      // A stack overflow on any of them still removes the temporary file.
      producer_ = std::thread([produceAll]() mutable {
        ArmThreadForFaults();
        produceAll();
      });
      workers_.reserve(static_cast<std::size_t>(workerCount));
      for (int w = 0; w < workerCount; ++w) {
        workers_.emplace_back([workAll]() mutable {
          ArmThreadForFaults();
          workAll();
        });
      }
    } catch (...) {
      Stop();
      JoinThreads();
      throw;
    }
  }

  // Waits for every started thread to end.
  void JoinThreads() {
    if (producer_.joinable()) producer_.join();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
  }

  // After JoinThreads: rethrows the first failure of any stage.
  void RethrowFailure() EXCLUDES(mutex_) {
    std::exception_ptr failure;
    {
      MutexLock lock(mutex_);
      failure = failure_;
    }
    if (failure) std::rethrow_exception(failure);
  }

  // Makes every thread return at its next wait.
  void StopLocked() REQUIRES(mutex_) {
    stop_ = true;
    WakeAllLocked();
  }
  void Stop() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    StopLocked();
  }

  // Keeps the first failure and stops the pipeline.
  void FailLocked(std::exception_ptr error) REQUIRES(mutex_) {
    if (!failure_) failure_ = error;
    StopLocked();
  }
  void Fail(std::exception_ptr error) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    FailLocked(error);
  }

  bool StoppedLocked() const REQUIRES(mutex_) { return stop_; }

  // Makes block k the last one: blocks past it are neither produced nor
  // worked, and whoever waits for one of them wakes and leaves.
  void EndAtLocked(std::int64_t k) REQUIRES(mutex_) {
    last_ = k;
    WakeAllLocked();
  }
  // Whether block k is past the last one that EndAtLocked set.
  bool BeyondLastLocked(std::int64_t k) const REQUIRES(mutex_) {
    return last_ >= 0 && k > last_;
  }
  // Whether block k is past the blocks the producer found (once it knows).
  bool PastEndLocked(std::int64_t k) const REQUIRES(mutex_) {
    return end_ >= 0 && k >= end_;
  }
  std::int64_t ProducedLocked() const REQUIRES(mutex_) { return produced_; }

  // The producer thread's loop: produce(s, k) fills slot s for block k, in
  // order, as soon as the slot is free; it returns false when there is no
  // block k. Ends at that, at a stop or past the last block.
  template <class Produce>
  void ProduceBlocks(Produce& produce) EXCLUDES(mutex_) {
    for (std::int64_t k = 0;; ++k) {
      const std::size_t s = SlotOf(k);
      {
        MutexLock lock(mutex_);
        lock.Wait(slotFreed_, [&]() REQUIRES(mutex_) {
          return stop_ || BeyondLastLocked(k) || state_[s] == SlotState::Free;
        });
        if (stop_ || BeyondLastLocked(k)) {
          EndProducingLocked(k);
          return;
        }
      }
      bool more = false;
      try {
        more = produce(s, k);
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      MutexLock lock(mutex_);
      if (!more) {
        EndProducingLocked(k);
        return;
      }
      state_[s] = SlotState::Produced;
      blockOf_[s] = k;
      produced_ = k + 1;
      blockProduced_.notify_one();
    }
  }

  // A worker's loop: handle(k, s) for each block it takes, until it returns
  // false or there is none left. An exception stops the pipeline.
  template <class Handle>
  void WorkBlocks(Handle& handle) EXCLUDES(mutex_) {
    std::int64_t k;
    std::size_t s;
    while (TakeBlock(k, s)) {
      try {
        if (!handle(k, s)) return;
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
    }
  }

  // A worker's wait for the next produced block, which it then has in slot
  // `s`. Returns false when there is none to take (the end, the last block
  // passed, or a stop): the worker then returns.
  bool TakeBlock(std::int64_t& k, std::size_t& s) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    lock.Wait(blockProduced_, [&]() REQUIRES(mutex_) {
      return stop_ || nextWork_ < produced_ || PastEndLocked(nextWork_);
    });
    if (stop_ || nextWork_ >= produced_ || BeyondLastLocked(nextWork_)) {
      return false;
    }
    k = nextWork_++;
    s = SlotOf(k);
    state_[s] = SlotState::Working;
    return true;
  }

  // Marks the block in slot s as done and wakes the one thread that waits
  // for it (the consumer).
  void FinishBlock(std::size_t s) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    state_[s] = SlotState::Done;
    slotDone_[s].notify_one();
  }
  void MarkDoneLocked(std::size_t s) REQUIRES(mutex_) {
    state_[s] = SlotState::Done;
  }
  bool IsDoneLocked(std::size_t s) const REQUIRES(mutex_) {
    return state_[s] == SlotState::Done;
  }
  // Wakes the thread waiting on slot s (WaitOnSlotLocked).
  void WakeSlotLocked(std::size_t s) REQUIRES(mutex_) {
    slotDone_[s].notify_one();
  }

  // Waits on slot s until `ready()` holds; it is checked whenever the slot
  // is woken (WakeSlotLocked, a stop, the end or the last block set).
  // `lock` holds the pipeline's mutex.
  template <class Ready>
  void WaitOnSlotLocked(MutexLock& lock, std::size_t s, Ready ready)
      REQUIRES(mutex_) {
    lock.Wait(slotDone_[s], ready);
  }

  // Waits until block k is done in its slot, the pipeline stops or there is
  // no block k. Returns false for the last two.
  bool WaitForDoneBlock(std::int64_t k, std::size_t s) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    lock.Wait(slotDone_[s], [&]() REQUIRES(mutex_) {
      return stop_ || (state_[s] == SlotState::Done && blockOf_[s] == k) ||
             PastEndLocked(k);
    });
    return !stop_ && !PastEndLocked(k);
  }

  // Gives slot s back to the producer.
  void FreeSlotLocked(std::size_t s) REQUIRES(mutex_) {
    state_[s] = SlotState::Free;
    slotFreed_.notify_one();
  }
  void FreeSlot(std::size_t s) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    FreeSlotLocked(s);
  }

  // After place() of the block in slot s: gives the slot back when the block
  // was placed, and otherwise stops the pipeline. Returns `placed`.
  bool EndPlacing(std::size_t s, bool placed) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    if (!placed) {
      StopLocked();
      return false;
    }
    FreeSlotLocked(s);
    return true;
  }

 private:
  template <class Slot, class Arrange>
  friend class BlockOffsets;

  // The producer found no block k (or was told to stop): whoever waits for
  // more work or for a block past the end wakes.
  void EndProducingLocked(std::int64_t k) REQUIRES(mutex_) {
    end_ = k;
    blockProduced_.notify_all();
    for (std::condition_variable& waiting : slotDone_) waiting.notify_all();
  }

  void WakeAllLocked() REQUIRES(mutex_) {
    slotFreed_.notify_all();
    blockProduced_.notify_all();
    for (std::condition_variable& waiting : slotDone_) waiting.notify_all();
  }

  const std::int64_t slotCount_;
  Mutex mutex_;
  // One condition per kind of waiter, so that a hand-over wakes only the
  // threads that can act on it.
  std::condition_variable slotFreed_;      // the producer waits on it
  std::condition_variable blockProduced_;  // idle workers wait on it
  std::vector<SlotState> state_ GUARDED_BY(mutex_);
  std::vector<std::int64_t> blockOf_ GUARDED_BY(mutex_);  // each slot's block
  // One condition per slot: the one thread waiting for that slot's block
  // (the consumer, or the worker that waits for the block's offset).
  std::vector<std::condition_variable> slotDone_;
  // Blocks 0 .. produced_ - 1 are produced; end_ is the number of blocks,
  // once known; nextWork_ the next block a worker takes; last_ the last
  // block, once EndAtLocked set it.
  std::int64_t produced_ GUARDED_BY(mutex_) = 0;
  std::int64_t end_ GUARDED_BY(mutex_) = -1;
  std::int64_t nextWork_ GUARDED_BY(mutex_) = 0;
  std::int64_t last_ GUARDED_BY(mutex_) = -1;
  bool stop_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
  // Started and joined only by the thread that runs the pipeline.
  std::thread producer_;
  std::vector<std::thread> workers_;
};

// The ordered pipeline.
//
// produce(slot, k) -> bool   fills slot for block k; false when there is no
//                            block k (the end). Called in order, one thread.
// work(slot)                 any thread; the slots of different blocks are
//                            never shared.
// consume(slot, k) -> bool   called in order on the calling thread; false
//                            stops the pipeline (blocks in flight are dropped).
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

  BlockPipelineCore core(slots.size());
  auto handle = [&](std::int64_t, std::size_t s) {
    work(slots[s]);
    core.FinishBlock(s);
    return true;
  };
  core.Start(threads, slots, produce, handle);

  for (std::int64_t k = 0;; ++k) {
    const std::size_t s = core.SlotOf(k);
    if (!core.WaitForDoneBlock(k, s)) break;
    bool more = false;
    try {
      more = consume(slots[s], k);
    } catch (...) {
      core.Fail(std::current_exception());
      break;
    }
    core.FreeSlot(s);
    if (!more) break;
  }

  core.Stop();
  core.JoinThreads();
  core.RethrowFailure();
}

// The offsets of the placed pipeline: each block's size as its worker
// reports it, turned into its offset once every block before it is
// arranged. Guarded by the pipeline's mutex.
template <class Slot, class Arrange>
class BlockOffsets {
 public:
  BlockOffsets(BlockPipelineCore& core, std::vector<Slot>& slots,
               Arrange& arrange)
      : core_(core), slots_(slots), arrange_(arrange), sizeOf_(slots.size()) {}

  // Records the size of block k (in slot s), arranges what it can and waits
  // for the block's offset. Returns false when the block is not to be placed
  // (past the last block, a stop, or arrange threw: the pipeline then fails).
  bool AwaitOffset(std::int64_t k, std::size_t s, std::uint64_t size,
                   std::uint64_t& offset) EXCLUDES(core_.mutex_) {
    MutexLock lock(core_.mutex_);
    core_.MarkDoneLocked(s);
    sizeOf_[s] = size;
    try {
      ArrangeReadyLocked(s);
    } catch (...) {
      core_.FailLocked(std::current_exception());
      return false;
    }
    core_.WaitOnSlotLocked(lock, s, [&]() REQUIRES(core_.mutex_) {
      return core_.StoppedLocked() || k < sized_ || core_.BeyondLastLocked(k);
    });
    if (core_.StoppedLocked() || core_.BeyondLastLocked(k)) return false;
    offset = sizeOf_[s];
    return true;
  }

  // The offset just past the last block arranged; once no thread runs.
  std::uint64_t TotalAfterJoin() EXCLUDES(core_.mutex_) {
    MutexLock lock(core_.mutex_);
    return total_;
  }

 private:
  // Arranges every block whose predecessors are all arranged; wakes the
  // workers whose offsets are now known, other than the one in slot `own`.
  void ArrangeReadyLocked(std::size_t own) REQUIRES(core_.mutex_) {
    while (!core_.BeyondLastLocked(sized_) && sized_ < core_.ProducedLocked()) {
      const std::size_t next = core_.SlotOf(sized_);
      if (!core_.IsDoneLocked(next)) break;
      const std::uint64_t blockSize = sizeOf_[next];
      sizeOf_[next] = total_;  // now the block's offset
      if (!arrange_(slots_[next], sized_, total_)) core_.EndAtLocked(sized_);
      total_ += blockSize;
      ++sized_;
      if (next != own) core_.WakeSlotLocked(next);
    }
  }

  BlockPipelineCore& core_;
  std::vector<Slot>& slots_;
  Arrange& arrange_;
  // a size, then the block's offset
  std::vector<std::uint64_t> sizeOf_ GUARDED_BY(core_.mutex_);
  // blocks 0 .. sized_ - 1 have their offsets
  std::int64_t sized_ GUARDED_BY(core_.mutex_) = 0;
  // the offset past block sized_ - 1
  std::uint64_t total_ GUARDED_BY(core_.mutex_) = 0;
};

// The placed pipeline: the worker that did a block also places it, at the
// offset that the sizes of all earlier blocks give, while its data are still
// in that core's cache, and several workers place blocks at once. The
// block's place in the order is thus kept by its offset rather than by the
// time it is placed.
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
// REQUIRES: !slots.empty()
template <class Slot, class Produce, class Work, class Arrange, class Place>
std::uint64_t RunPlacedBlockPipeline(int threads, std::vector<Slot>& slots,
                                     Produce produce, Work work,
                                     Arrange arrange, Place place) {
  if (threads <= 1) {
    std::uint64_t total = 0;
    for (std::int64_t k = 0;; ++k) {
      if (!produce(slots[0], k)) return total;
      const std::uint64_t size = work(slots[0]);
      const bool more = arrange(slots[0], k, total);
      const std::uint64_t offset = total;
      total += size;
      if (!place(slots[0], k, offset) || !more) return total;
    }
  }

  BlockPipelineCore core(slots.size());
  BlockOffsets<Slot, Arrange> offsets(core, slots, arrange);
  // Works, waits for the offset and places block k (in slot s).
  auto handle = [&](std::int64_t k, std::size_t s) {
    std::uint64_t offset = 0;
    if (!offsets.AwaitOffset(k, s, work(slots[s]), offset)) return false;
    return core.EndPlacing(s, place(slots[s], k, offset));
  };
  core.Start(threads, slots, produce, handle);

  core.JoinThreads();
  core.RethrowFailure();
  return offsets.TotalAfterJoin();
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
