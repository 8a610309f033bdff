/*
 * Passes one borrowed task at a time to parked threads through state guarded by mutex_. Run
 * publishes a pointer and a new generation, works as member 0, then closes the run and waits for
 * joined_ to reach 0. Serve counts itself in before using the pointer, which therefore outlives
 * every use.
 */
#include "base/worker_team.h"

#include <system_error>

#include "base/usable_cpus.h"

namespace groupsynth {

WorkerTeam::WorkerTeam(int threads) {
  if (threads <= 0) {
    threads = CountUsableCpus();
  }
  for (int member = 1; member < threads; ++member) {
    try {
      threads_.emplace_back([this, member] { Serve(member); });
    } catch (const std::system_error&) {
      break;  // a smaller team does the same work
    }
  }
}

WorkerTeam::~WorkerTeam() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::Run(const std::function<void(int)>& task) {
  if (threads_.empty()) {
    task(0);
    return;
  }
  {
    MutexLock lock(mutex_);
    task_ = &task;
    open_ = true;
    ++generation_;
  }
  start_.notify_all();
  task(0);
  MutexLock lock(mutex_);
  // Closing before the wait fixes who takes part: threads waking later skip the task, so joined_
  // can only fall.
  open_ = false;
  lock.Wait(finished_, [this]() REQUIRES(mutex_) { return joined_ == 0; });
  task_ = nullptr;
}

void WorkerTeam::Serve(int member) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* task = nullptr;
    {
      MutexLock lock(mutex_);
      lock.Wait(start_, [&]() REQUIRES(mutex_) {
        return stopping_ || generation_ != seen;
      });
      if (stopping_) return;
      // Recorded even for a closed run; otherwise the wait would return at once and the thread
      // would spin.
      seen = generation_;
      if (!open_) continue;  // woken too late: the work is done
      ++joined_;
      task = task_;
    }
    (*task)(member);
    MutexLock lock(mutex_);
    if (--joined_ == 0 && !open_) finished_.notify_one();
  }
}

void ForEachChunk(WorkerTeam& team, std::int64_t count, std::int64_t chunk,
                  const std::function<void(std::int64_t, std::int64_t)>& work) {
  if (count <= 0) return;
  if (count <= chunk || team.Size() == 1) {
    for (std::int64_t begin = 0; begin < count; begin += chunk) {
      work(begin, begin + chunk < count ? begin + chunk : count);
    }
    return;
  }
  std::atomic<std::int64_t> next{0};
  team.Run([&](int) {
    for (;;) {
      // With count 10 and chunk 4, members claim 0, 4 and 8, the last stretch being [8, 10); a
      // claim of 12 ends the loop.
      const std::int64_t begin = next.fetch_add(chunk);
      if (begin >= count) return;
      work(begin, begin + chunk < count ? begin + chunk : count);
    }
  });
}

}  // namespace groupsynth
