// One slice of the index of a run of C or A (engine/candidate_index.h): what
// it records, its file, and how the file is read and checked.
//
// A slice file, all integers little-endian:
//   magic "gsindex\n", format version (u32)
//   the run: seed (u32), Amount (i64), values per row (i32, Dimension + 1),
//     RangePercentage (the float's bits, u32), distribution letter (u32)
//   StrideDraws (u64), slice K and M (u64 each), Stretches and
//   RangeStretches (u64 each), the slice's first stretch and its number of
//   stretches (u64 each), the number of close pairs (u64)
//   per stretch: accepted, first and last accepted position (u32 each)
//   per close pair: the candidate's place among the slice's accepted ones
//     (u64), its x[0] and x[1] (the doubles' bits, u64 each)
//   the check value: FNV-1a (64 bits) of every byte before it
//   per stretch: its marks, MeasureMarkBytes(K) bytes, bit p (of byte p / 8,
//     from the lowest) set when the stretch's candidate p is accepted.
//
// The fixed part before the counts (IndexSliceHeaderBytes) tells the file's
// whole size, so a file is judged by its first bytes and its size before the
// rest is read: a file of another kind, or one whose size does not match, is
// refused without reading it whole.
//
// The marks let a part evaluate only the accepted candidates of its own
// stretches, so they stand last, at a place the header tells, and a part
// reads only its own stretches' marks (LoadIndexMarks,
// engine/candidate_index.h). The check value does not cover them: the
// marks of a stretch are checked against its count instead (MarksFitCount),
// and each marked candidate is evaluated, so marks that pass both are the
// stretch's accepted candidates exactly.
#ifndef GROUPSYNTH_ENGINE_INDEX_SLICE_H_
#define GROUPSYNTH_ENGINE_INDEX_SLICE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/even_split.h"
#include "engine/group_run.h"
#include "generate/distributions.h"
#include "groupsynth/status.h"

namespace groupsynth {

// Version 1 held Amount in 32 bits, version 2 had no marks; a file of an
// older version is refused with a line that says to make the index again.
inline constexpr std::uint32_t IndexFormatVersion = 3;

// The bytes before a slice file's counts: magic, version, the run (four
// 32-bit fields and Amount's 64 bits), eight u64.
inline constexpr std::size_t IndexSliceHeaderBytes = 8 + 4 + 4 * 4 + 8 + 8 * 8;

// The run as a message shows it: "seed 7, 9 1000 0.1 C" (Dimension, not
// the row's width, as on the command line).
std::string DescribeIndexRun(const GroupRun& run);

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

// The bytes of one stretch's marks, for candidates of K draws: a bit for
// each candidate a stretch can hold.
// REQUIRES: K > 0
std::int64_t MeasureMarkBytes(std::int64_t K);

// Whether `marks`, the marks of a stretch of `candidates` candidates, mark
// exactly `count`: as many candidates, the first and the last at its
// positions, no bit past the stretch's candidates.
bool MarksFitCount(const std::uint8_t* marks, std::int64_t candidates,
                   std::int64_t markBytes, const StretchCount& count);

struct IndexSlice {
  GroupRun Run;
  std::int64_t Slice = 1;  // K of SliceCount
  std::int64_t SliceCount = 1;
  std::int64_t Stretches = 0;       // the index covers stretches [0, this)
  std::int64_t RangeStretches = 0;  // close pairs listed below this stretch
  std::int64_t FirstStretch = 0;    // the slice: FirstStretch + Counts.size()
  std::vector<StretchCount> Counts;
  std::vector<ClosePair> Close;  // ascending Place
  // The marks of Counts' stretches, MeasureMarkBytes each; empty when they
  // were left in the file (SliceMarks::LeftInFile), which is then File, its
  // marks from byte MarksAt on.
  std::vector<std::uint8_t> Marks;
  std::string File;
  std::uint64_t MarksAt = 0;
};

// Whether reading a slice file reads its marks too, or leaves them there
// for the stretches a part needs (LoadIndexMarks).
enum class SliceMarks { Read, LeftInFile };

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

// Judges a file of `size` bytes by its first bytes `head` (the first
// IndexSliceHeaderBytes, or all of them when the file is shorter): "" when
// its fixed part is well formed and implies exactly `size` bytes, else the
// reason, as DecodeIndexSlice gives it for the whole file.
std::string CheckIndexSliceHead(std::string_view head, std::uint64_t size);

// Reads a slice file's bytes. Returns "" when they are a well-formed slice
// (its check value matches and its counts fit its stretches), else the
// reason, for a message that names the file first: "is not an index file",
// "is truncated", "is damaged (its check value does not match)", ...
std::string DecodeIndexSlice(std::string_view bytes, IndexSlice& slice);

// Reads the slice file open on `fd` (at its start), named `name` in
// messages: its fixed part first, then, when that and the file's size agree
// (CheckIndexSliceHead), the rest (but the marks with LeftInFile; File is
// then `name`). Refuses, with one line, a file that is not a regular file
// ("Cannot read the index file "x": Is a directory"), one that cannot be
// read (with the system's reason), and one that DecodeIndexSlice refuses
// ("The index file "x" is truncated"). Never waits for a writer: a FIFO is
// refused before any read. The refusals of the file's bytes are
// StatusCode::InvalidData, the others IoError.
Status ReadIndexSliceFile(int fd, const std::string& name, IndexSlice& slice,
                          SliceMarks marks = SliceMarks::Read);

// Opens the file `path` without waiting (O_NONBLOCK, so a FIFO does not
// block) and reads it with ReadIndexSliceFile; a file that cannot be opened
// is refused with the system's reason ("Cannot read the index file "x": No
// such file or directory").
Status LoadIndexSliceFile(const std::string& path, IndexSlice& slice,
                          SliceMarks marks = SliceMarks::Read);

// Reads `count` bytes at `offset` of the file `path` into `out`; refuses
// ("Cannot read the index file "x": ...", IoError, or "The index file "x"
// is truncated", InvalidData) when they cannot all be read.
Status ReadIndexSliceBytes(const std::string& path, std::uint64_t offset,
                           std::size_t count, std::uint8_t* out);

// Writes the slice into `folder` under its name, through a temporary file
// that takes the name only when complete (base/atomic_file.h's failures).
Status WriteIndexSlice(const std::string& folder, const IndexSlice& slice);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_INDEX_SLICE_H_
