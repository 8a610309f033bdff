/*
 * Runs a generation on a thread of its own and hands its blocks to the caller through a bounded
 * queue. GenerateBlocks calls Receive for each block, which copies it and waits while the queue is
 * full, and Next takes the copies in order. One mutex guards the queue and the end state, and one
 * condition variable wakes both sides.
 */
#include "python/block_queue.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "python/interruptible_call.h"

namespace groupsynth {

BlockQueue::BlockQueue(const RunIdentity& identity, const RunPart& part,
                       const RunResources& resources, RunIndex index,
                       std::int64_t blockRows)
    : columns_(identity.Dimension + 1) {
  // Started in the body, once the members it uses are built. The arguments are captured by value,
  // since the thread can outlive the caller's references.
  thread_ = std::thread([this, identity, part, resources, index, blockRows] {
    Generate(identity, part, resources, index, blockRows);
  });
}

BlockQueue::~BlockQueue() {
  // Cancel comes before the join: a thread waiting in Receive on a full queue would otherwise
  // never end.
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void BlockQueue::Cancel() {
  // cancel_ is atomic, yet the lock is needed: without it the notification could fall between a
  // waiter's test and its sleep, and be lost.
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_ = true;
  changed_.notify_all();
}

void BlockQueue::Generate(const RunIdentity& identity, const RunPart& part,
                          const RunResources& resources, const RunIndex& index,
                          std::int64_t blockRows) {
  RunObserver observer;
  observer.Cancel = &cancel_;
  Status status = GenerateBlocks(
      identity, part, resources, index, observer, blockRows,
      [this](std::int64_t, std::int64_t rows, const double* values) {
        return Receive(rows, values);
      });
  // Receive can only say false, so outOfMemory_ carries the reason and takes precedence over the
  // status of the stopped run.
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = outOfMemory_ ? Status::Failure(StatusCode::OutOfMemory,
                                           "Cannot hold a block of " +
                                               std::to_string(blockRows) +
                                               " rows: out of memory",
                                           ENOMEM)
                         : std::move(status);
  finished_ = true;
  changed_.notify_all();
}

// Copies the block for Python and waits while enough blocks wait already.
bool BlockQueue::Receive(std::int64_t rows, const double* values) {
  DoubleTable block;
  block.Rows = rows;
  block.Columns = columns_;
  try {
    block.Values = std::make_unique_for_overwrite<double[]>(block.Size());
  } catch (const std::bad_alloc&) {
    std::lock_guard<std::mutex> lock(mutex_);
    outOfMemory_ = true;
    return false;
  }
  std::memcpy(block.Values.get(), values, block.Size() * sizeof(double));
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock,
                [&] { return cancel_ || waiting_.size() < MaxWaitingBlocks; });
  if (cancel_) return false;
  waiting_.push_back(std::move(block));
  changed_.notify_all();
  return true;
}

void BlockQueue::WaitForBlockOrEnd() {
  const bool ready = WaitInterruptibly(
      mutex_, changed_, [&] { return !waiting_.empty() || finished_; });
  if (!ready) {
    Cancel();
    throw pybind11::error_already_set();
  }
}

bool BlockQueue::WaitForStart(Status& status) {
  WaitForBlockOrEnd();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!waiting_.empty() || status_.IsOk()) return true;
  status = status_;
  return false;
}

BlockQueue::Step BlockQueue::Next(DoubleTable& block, Status& status) {
  WaitForBlockOrEnd();
  std::lock_guard<std::mutex> lock(mutex_);
  // Waiting blocks go first, so those made before a failure are still delivered.
  if (!waiting_.empty()) {
    block = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();
    return Step::Block;
  }
  if (status_.IsOk()) return Step::End;
  status = status_;
  return Step::Failed;
}

}  // namespace groupsynth
