// A fixed team of threads for fork-join work whose tasks share it out by an
// atomic counter (ForEachChunk). Run(task) calls task on the calling thread
// (member 0) and on every other member that wakes while that call runs; a
// member woken only after it (the machine busy, the thread not yet
// scheduled) finds the work gone and is not waited for. So a run costs the
// wake-up of the members that help, and a run on a busy machine does not
// wait for the slowest thread to be scheduled. The threads wait between
// runs: a run costs no thread start.
//
// A thread the system refuses to start is not an error: the team is then
// smaller (at least the caller alone), and every result is the same.
//
// Tasks must not throw. The destructor stops and joins every thread.
#ifndef GROUPSYNTH_BASE_WORKER_TEAM_H_
#define GROUPSYNTH_BASE_WORKER_TEAM_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace groupsynth {

class WorkerTeam {
 public:
  // A team of `threads` members including the caller; 0 or less means one per
  // CPU this process may use (base/usable_cpus.h).
  explicit WorkerTeam(int threads);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // The members, the caller included; at least 1.
  int Size() const { return static_cast<int>(threads_.size()) + 1; }

  // Calls task(0) on this thread, and task(member) on each other member that
  // joins before task(0) returns; returns when every call has returned.
  // REQUIRES: not called from inside a task; task(0) returns only when the
  //           work is all taken, since members may not join at all
  void Run(const std::function<void(int)>& task) EXCLUDES(mutex_);

 private:
  void Serve(int member) EXCLUDES(mutex_);

  // Filled by the constructor, joined by the destructor.
  std::vector<std::thread> threads_;
  Mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  const std::function<void(int)>* task_ GUARDED_BY(mutex_) = nullptr;
  // counts runs; a change wakes the threads
  std::uint64_t generation_ GUARDED_BY(mutex_) = 0;
  // the current run still takes members
  bool open_ GUARDED_BY(mutex_) = false;
  // members inside the current run's task
  int joined_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

// Calls work(begin, end) for consecutive stretches [begin, end) of at most
// `chunk` indices covering [0, count), on every member of `team`; the
// stretches are handed out in order by an atomic counter, so uneven work
// balances itself.
// REQUIRES: chunk > 0
void ForEachChunk(WorkerTeam& team, std::int64_t count, std::int64_t chunk,
                  const std::function<void(std::int64_t, std::int64_t)>& work);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_WORKER_TEAM_H_
