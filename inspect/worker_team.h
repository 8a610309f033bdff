// A fixed team of threads for fork-join work: Run(task) calls task(worker)
// once on every member, the calling thread being member 0, and returns when
// all calls have returned. The threads wait between runs, so a run costs a
// wake-up, not a thread start.
//
// A thread the system refuses to start is not an error: the team is then
// smaller (at least the caller alone), and every result is the same, since
// the tasks share their work out by an atomic counter (ForEachChunk).
//
// Tasks must not throw. The destructor stops and joins every thread.
#ifndef GROUPSYNTH_INSPECT_WORKER_TEAM_H_
#define GROUPSYNTH_INSPECT_WORKER_TEAM_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace groupsynth {

class WorkerTeam {
 public:
  // A team of `threads` members including the caller; 0 or less means one per
  // hardware thread.
  explicit WorkerTeam(int threads);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // The members, the caller included; at least 1.
  int Size() const { return static_cast<int>(threads_.size()) + 1; }

  // Calls task(member) for member 0 .. Size() - 1, member 0 on this thread.
  // REQUIRES: not called from inside a task
  void Run(const std::function<void(int)>& task);

 private:
  void Serve(int member);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  const std::function<void(int)>* task_ = nullptr;
  std::uint64_t generation_ = 0;  // counts runs; a change starts the threads
  int running_ = 0;               // threads still inside the current run
  bool stopping_ = false;
};

// Calls work(begin, end) for consecutive stretches [begin, end) of at most
// `chunk` indices covering [0, count), on every member of `team`; the
// stretches are handed out in order by an atomic counter, so uneven work
// balances itself.
// REQUIRES: chunk > 0
void ForEachChunk(WorkerTeam& team, std::int64_t count, std::int64_t chunk,
                  const std::function<void(std::int64_t, std::int64_t)>& work);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_WORKER_TEAM_H_
