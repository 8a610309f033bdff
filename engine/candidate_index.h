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
// A slice file, all integers little-endian:
//   magic "gsindex\n", format version (u32)
//   the run: seed (u32), Amount (i32), Dimensions (i32), RangePercentage
//     (the float's bits, u32), distribution letter (u32)
//   StrideDraws (u64), slice K and M (u64 each), Stretches and
//   RangeStretches (u64 each), the slice's first stretch and its number of
//   stretches (u64 each), the number of close pairs (u64)
//   per stretch: accepted, first and last accepted position (u32 each)
//   per close pair: the candidate's place among the slice's accepted ones
//     (u64), its x[0] and x[1] (the doubles' bits, u64 each)
//   the check value: FNV-1a (64 bits) of every byte before it.
#ifndef GROUPSYNTH_ENGINE_CANDIDATE_INDEX_H_
#define GROUPSYNTH_ENGINE_CANDIDATE_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/even_split.h"
#include "generate/distributions.h"
#include "generate/jitter.h"

namespace groupsynth {

inline constexpr std::uint32_t IndexFormatVersion = 1;

// What makes two runs the same: an index belongs to exactly one.
struct IndexRun {
  std::uint32_t Seed = 0;
  std::int32_t Amount = 0;
  std::int32_t Dimensions = 0;
  float RangePercentage = 0.0f;
  groupsynth::Distribution Distribution = groupsynth::Distribution::Correlated;
};

bool operator==(const IndexRun& a, const IndexRun& b);

// The run as a message shows it: "seed 7, 9 1000 0.1 C" (Dimension, not
// Dimensions, as on the command line).
std::string DescribeIndexRun(const IndexRun& run);

// One stretch of candidates. First and Last are positions within the
// stretch (0 for its first candidate); they mean nothing when Accepted is 0.
struct StretchCount {
  std::uint32_t Accepted = 0;
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
};

// A candidate of the slice whose range could tie: the Place-th (from 0) of
// the slice's accepted candidates, and its first two values.
struct ClosePair {
  std::int64_t Place = 0;
  double X0 = 0.0;
  double X1 = 0.0;
};

struct IndexSlice {
  IndexRun Run;
  std::int64_t Slice = 1;  // K of SliceCount
  std::int64_t SliceCount = 1;
  std::int64_t Stretches = 0;       // the index covers stretches [0, this)
  std::int64_t RangeStretches = 0;  // close pairs listed below this stretch
  std::int64_t FirstStretch = 0;    // the slice: FirstStretch + Counts.size()
  std::vector<StretchCount> Counts;
  std::vector<ClosePair> Close;  // ascending Place
};

// Slice K of M holds stretches FindShareBegin(K, M, Stretches) to
// FindShareEnd(K, M, Stretches) - 1 (base/even_split.h), the same split as
// the parts of a run.

// The file name of slice K of M inside the index folder: "slice-K-of-M.gsi".
std::string NameIndexSliceFile(std::int64_t slice, std::int64_t count);

// Whether a file of the index folder is read as a slice: "slice-*.gsi". Other
// files, and the temporary files of a writer, are not.
bool IsIndexSliceName(std::string_view name);

// The bytes of the slice's file, in the layout above, its check value last.
std::string EncodeIndexSlice(const IndexSlice& slice);

// Reads a slice file's bytes. Returns "" when they are a well-formed slice
// (its check value matches and its counts fit its stretches), else the
// reason, for a message that names the file first: "is not an index file",
// "is truncated", "is damaged (its check value does not match)", ...
std::string DecodeIndexSlice(std::string_view bytes, IndexSlice& slice);

// Writes the slice into `folder` under its name, through a temporary file
// that takes the name only when complete. Returns false with `message` set.
bool WriteIndexSlice(const std::string& folder, const IndexSlice& slice,
                     std::string& message);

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

// Reads every slice file in `folder` and joins them. Refuses (false, with a
// one-line `message`) a folder that cannot be read or holds no slice, a
// damaged slice, a slice of another run than `run`, slices of different
// indexes (another M or coverage), and a missing slice.
bool LoadCandidateIndex(const std::string& folder, const IndexRun& run,
                        CandidateIndex& index, std::string& message);

// Joins slices already read (in any order), with the same checks.
bool JoinIndexSlices(std::vector<IndexSlice> slices, const IndexRun& run,
                     const std::string& folder, CandidateIndex& index,
                     std::string& message);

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
// MaxCandidatesPerRow tries (the run's retry limit, as the candidate pass
// applies it), or -1 when none does. A run of rejections that reaches past
// the index's end counts once it is that long within the index.
std::int64_t FindIndexedFailure(const CandidateIndex& index);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_CANDIDATE_INDEX_H_
