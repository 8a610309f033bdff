/*
 * Checks a run asked for through the API, plans it for the engine and words its failures.
 * MakeCheckedRun holds the checks of identity, part and resources: CheckRunRequest uses it alone
 * and drops the result, while PlanTableRun lets it fill the request, then adds threads, row share
 * and index. The memory plan comes last because it is made from that request. After the run,
 * DescribeGroupOutcome turns a failed outcome into the caller's Status, partly with the plan's
 * texts.
 */
#include "api/run_request.h"

#include <string>

#include "base/even_split.h"
#include "base/usable_cpus.h"
#include "generate/distributions.h"
#include "output/row_format.h"

namespace groupsynth {

namespace {

Status Refuse(std::string message) {
  return Status::Failure(StatusCode::InvalidArgument, std::move(message));
}

// "--NAME needs WHAT, not VALUE", as the command line refuses an option.
Status RefuseOption(const char* name, const char* accepts,
                    const std::string& value) {
  return Refuse(std::string(name) + " needs " + accepts + ", not " + value);
}

// The threads of a run that does not say, as the program's default: the
// CPUs this process may use.
int CountRunThreads(int asked) {
  // Without a choice the usable CPUs are capped at the limit: 384 of them give 256 threads.
  if (asked > 0) return asked;
  const int usable = CountUsableCpus();
  return usable > MaxRunThreads ? MaxRunThreads : usable;
}

// The identity made into the engine's run, then the part and resources
// checked, in the command line's order.
Status MakeCheckedRun(const RunIdentity& identity, const RunPart& part,
                      const RunResources& resources, GroupRun& run) {
  Status status = MakeGroupRun(identity, run);
  if (!status.IsOk()) return status;
  // The two tests together also refuse a Count below 1, since no Index can then meet both.
  if (part.Index < 1 || part.Index > part.Count) {
    return RefuseOption(
        "--part", "K/N, part K of N with 1 <= K <= N (2/8)",
        std::to_string(part.Index) + "/" + std::to_string(part.Count));
  }
  // 0 passes here as no choice made; CountRunThreads then picks the number.
  if (resources.Threads < 0 || resources.Threads > MaxRunThreads) {
    return RefuseOption("--threads", "a whole number from 1 to 256",
                        std::to_string(resources.Threads));
  }
  if (resources.MemoryBudget <= 0 ||
      resources.MemoryBudget > (std::int64_t{1} << 62)) {
    return RefuseOption("--memory", "a size in bytes above 0",
                        std::to_string(resources.MemoryBudget));
  }
  return Status::Success();
}

}  // namespace

Status CheckRunRequest(const RunIdentity& identity, const RunPart& part,
                       const RunResources& resources) {
  GroupRun run;
  return MakeCheckedRun(identity, part, resources, run);
}

Status PlanTableRun(const RunIdentity& identity, const RunPart& part,
                    const RunResources& resources, const RunIndex& index,
                    const RunObserver& observer, PlannedRun& run) {
  GroupRequest& request = run.Request;
  Status status = MakeCheckedRun(identity, part, resources, request.Run);
  if (!status.IsOk()) return status;
  request.Format = RowFormat::Npy;
  request.Tuning.Threads = CountRunThreads(resources.Threads);
  request.Part.FirstRow =
      FindShareBegin(part.Index, part.Count, identity.Amount);
  request.Part.EndRow = FindShareEnd(part.Index, part.Count, identity.Amount);
  request.Observer.Cancel = observer.Cancel;
  run.Rows = request.Part.EndRow - request.Part.FirstRow;
  run.Columns = request.Run.ValuesPerRow;
  if (!index.Folder.empty()) {
    // Held by pointer, so the index keeps its address, and request.Index stays valid, when the
    // PlannedRun is moved.
    run.Index = std::make_unique<CandidateIndex>();
    Status loaded = LoadCandidateIndex(index.Folder, request.Run, *run.Index);
    if (!loaded.IsOk()) return Refuse(loaded.Message());
    // With Equally the index is still loaded and its faults reported, but the request goes without
    // it.
    if (request.Run.Distribution != Distribution::Equally) {
      request.Index = run.Index.get();
    }
  }
  run.Memory = PlanRunMemory(request, resources.MemoryBudget);
  if (!run.Memory.Fits) {
    return Status::Failure(StatusCode::OutOfMemory, run.Memory.Shortage);
  }
  return Status::Success();
}

Status DescribeGroupOutcome(const PlannedRun& run, const RunOutcome& outcome,
                            int askedThreads) {
  const Status& result = outcome.Result;
  switch (result.Code()) {
    // The text prepared in the plan replaces the engine's own message.
    case StatusCode::OutOfMemory:
      return Status::Failure(StatusCode::OutOfMemory, run.Memory.OutOfMemory);
    case StatusCode::IoError:
      // Only the receiver of the rows fails a write: the caller stopped.
      return Status::Failure(StatusCode::Cancelled, result.Message());
    case StatusCode::RunFailed:
      // Exhausted retries are passed on unchanged; other RunFailed results are worded as a thread
      // failure with the number the caller asked for, and keep their error number.
      if (RetriesExhausted(outcome)) return result;
      return Status::Failure(
          StatusCode::RunFailed,
          DescribeThreadFailure(askedThreads, result.Message()),
          result.ErrorNumber());
    default:
      return result;
  }
}

}  // namespace groupsynth
