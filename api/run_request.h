// A run of the library's API turned into the engine's request: the checks
// and messages of the command line for the identity, the part and the
// resources, the run's index read and checked, and the memory plan. The
// rows come out in the npy format, whose doubles are a table's values.
#ifndef GROUPSYNTH_API_RUN_REQUEST_H_
#define GROUPSYNTH_API_RUN_REQUEST_H_

#include <cstdint>
#include <memory>

#include "engine/candidate_index.h"
#include "engine/group_pipeline.h"
#include "engine/run_plan.h"
#include "groupsynth/run.h"
#include "groupsynth/status.h"

namespace groupsynth {

// The most threads a run may take, as --threads accepts.
inline constexpr int MaxRunThreads = 256;

struct PlannedRun {
  GroupRequest Request;  // Format npy
  MemoryPlan Memory;
  // The index the request points to (C and A with an index folder).
  std::unique_ptr<CandidateIndex> Index;
  std::int64_t Rows = 0;     // the part's rows
  std::int32_t Columns = 0;  // Dimension + 1
};

// The command line's checks of the identity, part and resources, in its
// order: Dimension + 1 fits 32 bits, the range share is finite, Amount,
// Dimension and the letter (CheckGenerateRequest), then the options.
Status CheckRunRequest(const RunIdentity& identity, const RunPart& part,
                       const RunResources& resources);

// Checks the request, reads the index and plans the memory: InvalidArgument
// or OutOfMemory with the command line's message.
Status PlanTableRun(const RunIdentity& identity, const RunPart& part,
                    const RunResources& resources, const RunIndex& index,
                    const RunObserver& observer, PlannedRun& run);

// The Status of a generation that did not complete.
// REQUIRES: !outcome.Result.IsOk()
Status DescribeGroupOutcome(const PlannedRun& run, const RunOutcome& outcome,
                            int askedThreads);

}  // namespace groupsynth

#endif  // GROUPSYNTH_API_RUN_REQUEST_H_
