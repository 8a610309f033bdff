// groupsynth.blocks(): a run's blocks of rows, generated on a thread of the
// iterator's own while Python takes them one by one. The thread waits while
// MaxWaitingBlocks blocks wait to be taken, so memory stays within a few
// blocks whatever the run's size. Dropping the iterator (or a signal in
// next()) cancels the run and waits for its thread to end.
#ifndef GROUPSYNTH_PYTHON_BLOCK_QUEUE_H_
#define GROUPSYNTH_PYTHON_BLOCK_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "groupsynth/groupsynth.h"

namespace groupsynth {

inline constexpr std::size_t MaxWaitingBlocks = 2;

class BlockQueue {
 public:
  // Starts generating the run in blocks of `blockRows` rows.
  // REQUIRES: the run checked (PlanTableRun would accept it), blockRows >= 1
  BlockQueue(const RunIdentity& identity, const RunPart& part,
             const RunResources& resources, RunIndex index,
             std::int64_t blockRows);
  // Cancels the run and joins its thread.
  ~BlockQueue();
  BlockQueue(const BlockQueue&) = delete;
  BlockQueue& operator=(const BlockQueue&) = delete;

  // What Next gives: a block, the end, or the run's failure.
  enum class Step { Block, End, Failed };

  // Waits for the next block (without the GIL, looking for signals): its
  // values move into `block`. Failed sets `status`; a signal's exception
  // is raised (py::error_already_set), the run cancelled.
  // REQUIRES: the GIL held
  Step Next(DoubleTable& block, Status& status);

  // Waits for the first block or the run's end, so that a run refused as
  // it is planned (its index, its memory) fails at once: false sets
  // `status`. A signal's exception is raised, the run cancelled.
  // REQUIRES: the GIL held
  bool WaitForStart(Status& status);

  std::int32_t Columns() const { return columns_; }

 private:
  void Generate(const RunIdentity& identity, const RunPart& part,
                const RunResources& resources, const RunIndex& index,
                std::int64_t blockRows);
  bool Receive(std::int64_t rows, const double* values);
  void Cancel();
  // Waits until a block is waiting or the run has ended. A signal that
  // Python turns into an exception (Ctrl-C) cancels the run and throws it.
  void WaitForBlockOrEnd();

  std::int32_t columns_;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DoubleTable> waiting_;
  bool finished_ = false;
  bool outOfMemory_ = false;  // a block's copy could not be had
  Status status_;
  std::thread thread_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_PYTHON_BLOCK_QUEUE_H_
