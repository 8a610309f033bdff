// How a run of the engine ended, the same for the generation of a run's rows
// (GenerateGroupRows) and for a slice of its index (EvaluateIndexSlice), and
// the one place that turns what a pipeline throws into that ending.
//
// Result is success or one of these failures:
//   RunFailed, FailedRow >= 0  row FailedRow (zero-based) found no accepted
//                              candidate in Tries; the message is
//                              DescribeRetriesExhausted's line
//   RunFailed, FailedRow < 0   a thread could not be started; the message
//                              is the system's reason (DescribeThreadFailure
//                              makes the line); the others were stopped
//   OutOfMemory                memory ran short; the caller's memory plan
//                              has the line for it (RunPlan::OutOfMemory)
//   IoError                    writing the rows failed; the message says
//                              why and the file is abandoned
//   Cancelled                  the request's Cancel flag stopped the run
#ifndef GROUPSYNTH_ENGINE_RUN_OUTCOME_H_
#define GROUPSYNTH_ENGINE_RUN_OUTCOME_H_

#include <cstdint>
#include <new>
#include <string>
#include <system_error>

#include "groupsynth/status.h"

namespace groupsynth {

struct RunOutcome {
  Status Result;
  std::int64_t FailedRow = -1;
  std::int64_t Tries = 0;  // the candidates FailedRow tried
};

// Whether the run failed because a row found no accepted candidate.
inline bool RetriesExhausted(const RunOutcome& outcome) {
  return outcome.Result.Code() == StatusCode::RunFailed &&
         outcome.FailedRow >= 0;
}

// "Cannot start THREADS threads: REASON", the line of a thread that could
// not be started, for a run and for the index stage alike.
std::string DescribeThreadFailure(int threads, const std::string& reason);

// Thrown by StopIfCancelled (engine/group_pipeline.h); the pipelines pass it
// on like any failure of a stage.
struct GroupCancelled {};

// Calls `stage` (returning a Status) and turns what a pipeline throws into a
// failure: std::bad_alloc into OutOfMemory, the std::system_error of a
// thread that could not be started into RunFailed with its reason,
// GroupCancelled into Cancelled.
template <class Stage>
Status CatchRunFailures(Stage&& stage) {
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    return Status::Failure(StatusCode::OutOfMemory, "out of memory");
  } catch (const std::system_error& failure) {
    return Status::Failure(StatusCode::RunFailed, failure.what(),
                           failure.code().value());
  } catch (const GroupCancelled&) {
    return Status::Failure(StatusCode::Cancelled, "cancelled");
  }
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_RUN_OUTCOME_H_
