// The index of a run of C or A: how many candidates each stretch of the
// candidate sequence accepts, so that a part of the run finds where its rows
// and the jitter draws begin without evaluating every candidate.
//
// Why it suffices: every candidate takes a fixed stretch of draws, so whether
// candidate j is accepted does not depend on which row it would give; row i
// is the i-th accepted candidate. The candidates are counted by stretches of
// S = MeasureStretchDraws(K) draws (StrideDraws but for very wide rows;
// stretch s: the candidates that start in [s * S, (s + 1) * S),
// generate/candidate_block.h), the blocks of the candidate pass, so a pass
// can begin at any stretch.
//
// The index stage (engine/index_stage.h) covers stretches [0, Stretches),
// split into M slices like the parts of a run; each slice is evaluated by one
// task and written to a file of its own. Per stretch it records the accepted
// count and the positions of the first and last accepted candidate (which
// tell the long runs of rejections that end a run). For the stretches
// [0, RangeStretches), where the range rows are expected, it also lists the
// accepted candidates whose first two values are close enough that their
// range may take more than one try (CanRangeEndsTie): every other range row
// takes a known number of jitter draws, so a part can skip the range rows
// before it without evaluating their candidates.
//
// The slices and their files are engine/index_slice.h; this file joins the
// slices of a folder into the index a part reads, and answers its queries.
#ifndef GROUPSYNTH_ENGINE_CANDIDATE_INDEX_H_
#define GROUPSYNTH_ENGINE_CANDIDATE_INDEX_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index_slice.h"
#include "generate/distributions.h"
#include "generate/jitter.h"

namespace groupsynth {

// All slices of one index, joined: what a part of the run reads.
struct CandidateIndex {
  IndexRun Run;
  std::int64_t Stretches = 0;
  std::int64_t RangeStretches = 0;
  std::vector<StretchCount> Counts;      // stretches [0, Stretches)
  std::vector<std::int64_t> RowsBefore;  // accepted before stretch s; s <=
                                         // Stretches
  std::vector<CloseRange> Close;         // as rows of the run, ascending
};

// Reads every slice file in `folder` and joins them. Refuses, with one line
// (IoError for what cannot be read, else InvalidData), a folder that cannot
// be read or holds no slice, a damaged slice, a slice of another run than
// `run`, slices of different indexes (another M or coverage), and a missing
// slice.
Status LoadCandidateIndex(const std::string& folder, const IndexRun& run,
                          CandidateIndex& index);

// Joins slices already read (in any order), with the same checks.
Status JoinIndexSlices(std::vector<IndexSlice> slices, const IndexRun& run,
                       const std::string& folder, CandidateIndex& index);

// What a part asks of a joined index. Candidates are numbered from the
// run's first; K is the draws per candidate of the index's run.

// The first candidate of stretch s.
std::int64_t FindStretchCandidate(const CandidateIndex& index, std::int64_t s);

// The stretch that holds row `row` (the row-th accepted candidate, from 0):
// the s with RowsBefore[s] <= row < RowsBefore[s + 1], or Stretches when the
// index holds no more than `row` rows.
std::int64_t FindStretchOfRow(const CandidateIndex& index, std::int64_t row);

// The last accepted candidate before stretch s, or -1 when there is none.
// REQUIRES: 0 <= s <= Stretches
std::int64_t FindLastAcceptedBefore(const CandidateIndex& index,
                                    std::int64_t s);

// The first row among the covered ones that finds no accepted candidate in
// CountMaxTries tries (generate/distributions.h: the run's retry limit, as
// the candidate pass applies it), or -1 when none does. A run of rejections
// that reaches past the index's end counts once it is that long within the
// index.
std::int64_t FindIndexedFailure(const CandidateIndex& index);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_CANDIDATE_INDEX_H_
