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
// Each stretch also has its marks, a bit for each of its candidates telling
// whether it is accepted, so that a part evaluates only the accepted
// candidates of its stretches and steps past the others (which, for A, are
// most of them). The marks stay in the slice files until a part asks for
// those of its own stretches (LoadIndexMarks).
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
  GroupRun Run;
  std::int64_t Stretches = 0;
  std::int64_t RangeStretches = 0;
  std::vector<StretchCount> Counts;      // stretches [0, Stretches)
  std::vector<std::int64_t> RowsBefore;  // accepted before stretch s; s <=
                                         // Stretches
  std::vector<CloseRange> Close;         // as rows of the run, ascending
  // The marks of stretches [MarksFirst, MarksEnd), MarkBytes each
  // (MeasureMarkBytes), checked against their counts.
  std::int64_t MarkBytes = 0;
  std::int64_t MarksFirst = 0;
  std::int64_t MarksEnd = 0;
  std::vector<std::uint8_t> Marks;
  // Where the marks not loaded are: per slice, its file and the marks'
  // offset there (empty when the slices were joined with their marks).
  std::vector<std::string> MarkFiles;
  std::vector<std::uint64_t> MarkOffsets;
};

// Reads every slice file in `folder` and joins them. Refuses, with one line
// (IoError for what cannot be read, else InvalidData), a folder that cannot
// be read or holds no slice, a damaged slice, a slice of another run than
// `run`, slices of different indexes (another M or coverage), and a missing
// slice.
Status LoadCandidateIndex(const std::string& folder, const GroupRun& run,
                          CandidateIndex& index);

// Joins slices already read (in any order), with the same checks. When
// every slice holds its marks, the index holds them all; else the slices
// must have left them in their files (SliceMarks::LeftInFile).
Status JoinIndexSlices(std::vector<IndexSlice> slices, const GroupRun& run,
                       const std::string& folder, CandidateIndex& index);

// Loads the marks of the stretches that a part of rows [firstRow, endRow)
// evaluates (those of its rows, and a few after, which a pass evaluates in
// vain) from the slice files, unless the index holds them already. Refuses,
// with one line, marks that cannot be read (IoError) or do not match their
// counts (InvalidData: "The index file "x" is damaged (its marks do not
// match its counts)").
// REQUIRES: 0 <= firstRow <= endRow
Status LoadIndexMarks(CandidateIndex& index, std::int64_t firstRow,
                      std::int64_t endRow);

// The marks of stretch s, or null when they are not loaded.
const std::uint8_t* FindStretchMarks(const CandidateIndex& index,
                                     std::int64_t s);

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
