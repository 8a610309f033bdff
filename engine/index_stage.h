// The index stage of a run of C or A split over machines: slice K of M
// evaluates its share of the candidates on all threads and records what
// engine/candidate_index.h describes, so that the first pass of the run is
// paid once, divided over the stage's tasks, instead of once per part.
//
// How far the index reaches: the candidates up to the Amount-th accepted
// one are needed, and how many that is is known only once they are
// evaluated. Every slice therefore makes the same estimate first, from the
// same fixed sample: the first stretches of the run, until they hold
// min(Amount, IndexSampleRows) accepted candidates (at most
// IndexSampleStretches stretches). With a accepted among c candidates the
// index covers Amount * c / a * (1 + 5 / sqrt(a)) candidates, rounded up to
// whole stretches plus one: five standard deviations of the sample's
// estimate beyond it (2 % for a = 65536), so that a shortfall is a
// one-in-millions event. When the sample itself reaches the Amount-th
// accepted candidate, the index ends exactly there. The range rows' close
// pairs are listed up to the same kind of estimate for the range rows.
//
// When the index falls short all the same, the parts are still exact: a
// part whose rows, or whose jitter draws' start, lie past the covered
// stretches evaluates the candidates from the end of the index on itself,
// as a part without index does (engine/group_pipeline.h), only slower.
#ifndef GROUPSYNTH_ENGINE_INDEX_STAGE_H_
#define GROUPSYNTH_ENGINE_INDEX_STAGE_H_

#include <cstdint>
#include <string>

#include "engine/candidate_index.h"
#include "engine/group_observer.h"
#include "engine/run_outcome.h"

namespace groupsynth {

inline constexpr std::int64_t IndexSampleRows = 65536;
inline constexpr std::int64_t IndexSampleStretches = 256;
inline constexpr std::int64_t IndexSampleStep = 16;

struct IndexRequest {
  GroupRun Run;
  std::int64_t Slice = 1;  // K of SliceCount
  std::int64_t SliceCount = 1;
  int Threads = 1;  // 1: everything on the calling thread
  // Observer.CandidatesDone gets the candidates evaluated so far, stretch by
  // stretch (the sample's too), and Observer.CandidatesExpected all that the
  // slice will evaluate once the sample has told how many that is. The
  // other fields are not looked at.
  GroupObserver Observer;
  // Tests: when >= 0, the index covers only this many stretches (and lists
  // close pairs below CoverRangeStretches, when that is >= 0), to show what
  // parts do past the end of an index.
  std::int64_t CoverStretches = -1;
  std::int64_t CoverRangeStretches = -1;
};

// How far the index of a run reaches, the same for every slice.
struct IndexCoverage {
  std::int64_t Stretches = 0;
  std::int64_t RangeStretches = 0;
};

// Evaluates slice Slice of SliceCount of the run's index into `slice`. The
// outcome's failures are OutOfMemory and a thread that could not be started
// (engine/run_outcome.h).
// REQUIRES: Run.Amount > 0, Run.ValuesPerRow >= 2, Threads >= 1,
//           1 <= Slice <= SliceCount
RunOutcome EvaluateIndexSlice(const IndexRequest& request, IndexSlice& slice);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_INDEX_STAGE_H_
