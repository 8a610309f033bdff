// What watches a run or an index slice from other threads: progress
// counters and the cancellation flag (the library's RunObserver::Cancel), set
// by the caller for the one call that it watches. None changes a byte.
#ifndef GROUPSYNTH_ENGINE_GROUP_OBSERVER_H_
#define GROUPSYNTH_ENGINE_GROUP_OBSERVER_H_

#include <atomic>
#include <cstdint>

#include "engine/run_outcome.h"

namespace groupsynth {

// Every pointer may be null.
struct GroupObserver {
  // The rows written so far, added block by block.
  std::atomic<std::int64_t>* RowsWritten = nullptr;
  // The candidates evaluated by a first pass (without an index, or by an
  // index slice), added block by block, and all that the pass will
  // evaluate, kept at the estimate by the acceptance rate so far, so that a
  // progress line moves during that pass too.
  std::atomic<std::int64_t>* CandidatesDone = nullptr;
  std::atomic<std::int64_t>* CandidatesExpected = nullptr;
  // The run stops with StatusCode::Cancelled soon after *Cancel becomes
  // true: it is looked at once per block of rows written and per block of
  // candidates evaluated (StopIfCancelled). RunObserver::Cancel.
  const std::atomic<bool>* Cancel = nullptr;
};

// Throws GroupCancelled when the observer's Cancel flag is set.
inline void StopIfCancelled(const GroupObserver& observer) {
  if (observer.Cancel != nullptr &&
      observer.Cancel->load(std::memory_order_relaxed)) {
    throw GroupCancelled();
  }
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_OBSERVER_H_
