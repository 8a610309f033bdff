/*
 * Turns a folder of slice files into one index in memory and answers from it where rows and
 * stretches begin. LoadCandidateIndex reads the files and hands them to JoinIndexSlices, which
 * sorts and checks them before it builds the running row totals that the later lookups search.
 * Marks are either joined with the slices or left on disk. In the second case LoadIndexMarks must
 * run before FindStretchMarks can return anything but null, and each load replaces the window of
 * marks of the load before.
 */
#include "engine/candidate_index.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/message_quote.h"
#include "base/system_error.h"
#include "generate/candidate_block.h"

namespace groupsynth {

namespace {

// A folder or a slice refused as the index of the run.
Status Refuse(std::string message) {
  return Status::Failure(StatusCode::InvalidData, std::move(message));
}

}  // namespace

Status LoadCandidateIndex(const std::string& folder, const GroupRun& run,
                          CandidateIndex& index) {
  const std::string quoted = QuoteForMessage(folder);
  std::error_code error;
  // Reads `error` when called, not here, so one lambda reports both a folder that cannot be opened
  // and a listing that breaks off midway.
  const auto cannot = [&] {
    return SystemError("read", "the index folder " + quoted, error.value());
  };
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return cannot();
  std::vector<IndexSlice> slices;
  for (; entries != std::filesystem::directory_iterator();
       entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    if (!IsIndexSliceName(name)) continue;
    IndexSlice slice;
    Status loaded = LoadIndexSliceFile(entry.path().string(), slice,
                                       SliceMarks::LeftInFile);
    if (!loaded.IsOk()) return loaded;
    if (name != NameIndexSliceFile(slice.Slice, slice.SliceCount)) {
      return Refuse("The index file " + QuoteForMessage(entry.path().string()) +
                    " holds slice " + std::to_string(slice.Slice) + " of " +
                    std::to_string(slice.SliceCount) + ": it was renamed");
    }
    // The join repeats this test but can name only the folder; here the message names the file at
    // fault.
    if (!(slice.Run == run)) {
      return Refuse("The index file " + QuoteForMessage(entry.path().string()) +
                    " is of another run (" + DescribeIndexRun(slice.Run) +
                    "), not of this one (" + DescribeIndexRun(run) + ")");
    }
    slices.push_back(std::move(slice));
  }
  if (error) return cannot();  // a failed step ends the listing
  return JoinIndexSlices(std::move(slices), run, folder, index);
}

namespace {

// Whether `slices`, sorted by their number, are the M slices of one index
// of `run`: else the failure, naming `folder`.
Status CheckIndexSlices(const std::vector<IndexSlice>& slices,
                        const GroupRun& run, const std::string& folder) {
  const std::string quoted = QuoteForMessage(folder);
  if (slices.empty()) {
    return Refuse("The index folder " + quoted +
                  " holds no index file (slice-K-of-M.gsi)");
  }
  const IndexSlice& first = slices.front();
  for (const IndexSlice& slice : slices) {
    if (!(slice.Run == run)) {
      return Refuse("An index slice in " + quoted + " is of another run (" +
                    DescribeIndexRun(slice.Run) + "), not of this one (" +
                    DescribeIndexRun(run) + ")");
    }
    if (slice.SliceCount != first.SliceCount ||
        slice.Stretches != first.Stretches ||
        slice.RangeStretches != first.RangeStretches) {
      return Refuse("The index folder " + quoted +
                    " holds slices of two indexes (of " +
                    std::to_string(first.SliceCount) + " and of " +
                    std::to_string(slice.SliceCount) +
                    " slices); keep one index per folder");
    }
  }
  // The slices are sorted, so slice k must stand at position k - 1. With slices 1 and 3 of 3,
  // position 1 holds slice 3 and the failure names slice 2.
  for (std::int64_t k = 1; k <= first.SliceCount; ++k) {
    const auto at = static_cast<std::size_t>(k - 1);
    if (at >= slices.size() || slices[at].Slice != k) {
      return Refuse("The index folder " + quoted + " lacks slice " +
                    std::to_string(k) + " of " +
                    std::to_string(first.SliceCount) + " (" +
                    NameIndexSliceFile(k, first.SliceCount) + ")");
    }
  }
  return Status::Success();
}

}  // namespace

Status JoinIndexSlices(std::vector<IndexSlice> slices, const GroupRun& run,
                       const std::string& folder, CandidateIndex& index) {
  std::sort(slices.begin(), slices.end(),
            [](const IndexSlice& a, const IndexSlice& b) {
              return a.Slice < b.Slice;
            });
  Status checked = CheckIndexSlices(slices, run, folder);
  if (!checked.IsOk()) return checked;
  const IndexSlice& first = slices.front();
  // The caller's index is replaced only after the checks have passed, so refused slices leave it
  // as it was.
  index = CandidateIndex{};
  index.Run = run;
  index.Stretches = first.Stretches;
  index.RangeStretches = first.RangeStretches;
  index.Counts.reserve(static_cast<std::size_t>(first.Stretches));
  index.RowsBefore.reserve(static_cast<std::size_t>(first.Stretches) + 1);
  // The leading 0 gives RowsBefore one entry more than Counts: stretches that accept 3, 0 and 2
  // rows give 0, 3, 3, 5. The last entry is the total of rows held.
  index.RowsBefore.push_back(0);
  index.MarkBytes = MeasureMarkBytes(
      MeasureCandidateDraws(run.Distribution, run.ValuesPerRow));
  // Marks are taken from memory for the whole index or not at all: one slice that names a file, or
  // whose marks have the wrong size, sends every slice down the file branch below.
  const bool held =
      std::all_of(slices.begin(), slices.end(), [&](const IndexSlice& slice) {
        return slice.File.empty() &&
               slice.Marks.size() ==
                   slice.Counts.size() *
                       static_cast<std::size_t>(index.MarkBytes);
      });
  // With MarksFirst at 0 from the reset, the window now spans the index, and the empty MarkFiles
  // makes LoadIndexMarks return at once.
  if (held) index.MarksEnd = index.Stretches;
  for (const IndexSlice& slice : slices) {
    if (held) {
      index.Marks.insert(index.Marks.end(), slice.Marks.begin(),
                         slice.Marks.end());
    } else {
      index.MarkFiles.push_back(slice.File);
      index.MarkOffsets.push_back(slice.MarksAt);
    }
    // Taken before this slice's counts are added, since a pair's place counts from the slice's own
    // first row. If earlier slices accept 100 rows, place 7 becomes row 107.
    const std::int64_t sliceRow = index.RowsBefore.back();
    for (const ClosePair& pair : slice.Close) {
      index.Close.push_back({sliceRow + pair.Place, pair.X0, pair.X1});
    }
    for (const StretchCount& count : slice.Counts) {
      index.Counts.push_back(count);
      index.RowsBefore.push_back(index.RowsBefore.back() + count.Accepted);
    }
  }
  return Status::Success();
}

Status LoadIndexMarks(CandidateIndex& index, std::int64_t firstRow,
                      std::int64_t endRow) {
  if (index.MarkFiles.empty() || index.Stretches == 0) {
    return Status::Success();
  }
  // Past the part's last stretch, the stretches a pass evaluates in vain.
  constexpr std::int64_t After = 16;
  const std::int64_t first =
      std::min(FindStretchOfRow(index, firstRow), index.Stretches);
  // An empty part (firstRow == endRow) still looks up firstRow, not the row before it. For rows in
  // stretches 10 to 12 of 100, the window becomes [10, 29).
  const std::int64_t last =
      FindStretchOfRow(index, std::max(firstRow, endRow - 1));
  const std::int64_t end = std::min(index.Stretches, last + 1 + After);
  const std::int64_t bytes = index.MarkBytes;
  // The window stays empty until every mark is read and checked. A return on failure thus leaves
  // FindStretchMarks answering null, not handing out zeroed or unchecked marks.
  index.MarksFirst = first;
  index.MarksEnd = first;
  index.Marks.assign(static_cast<std::size_t>((end - first) * bytes), 0);
  const auto slices = static_cast<std::int64_t>(index.MarkFiles.size());
  for (std::int64_t k = 1; k <= slices; ++k) {
    // The part of slice k's share that lies in the window. If the share is [50, 100) and the
    // window [40, 69), 19 stretches are read, from the start of the slice's marks, and land 10
    // stretches into Marks.
    const std::int64_t from =
        std::max(first, FindShareBegin(k, slices, index.Stretches));
    const std::int64_t to =
        std::min(end, FindShareEnd(k, slices, index.Stretches));
    if (from >= to) continue;
    const auto at = static_cast<std::size_t>(k - 1);
    const std::string& file = index.MarkFiles[at];
    // The place in the file counts from the start of the slice's share, while the place in Marks
    // counts from the start of the window.
    const std::uint64_t offset =
        index.MarkOffsets[at] +
        static_cast<std::uint64_t>(
            (from - FindShareBegin(k, slices, index.Stretches)) * bytes);
    Status read = ReadIndexSliceBytes(
        file, offset, static_cast<std::size_t>((to - from) * bytes),
        index.Marks.data() + (from - first) * bytes);
    if (!read.IsOk()) return read;
    for (std::int64_t s = from; s < to; ++s) {
      const std::int64_t candidates =
          FindStretchCandidate(index, s + 1) - FindStretchCandidate(index, s);
      if (!MarksFitCount(index.Marks.data() + (s - first) * bytes, candidates,
                         bytes, index.Counts[static_cast<std::size_t>(s)])) {
        return Refuse("The index file " + QuoteForMessage(file) +
                      " is damaged (its marks do not match its counts)");
      }
    }
  }
  index.MarksEnd = end;
  return Status::Success();
}

const std::uint8_t* FindStretchMarks(const CandidateIndex& index,
                                     std::int64_t s) {
  // The pointer returned leads into Marks, so a later LoadIndexMarks can invalidate it.
  if (s < index.MarksFirst || s >= index.MarksEnd) return nullptr;
  return index.Marks.data() + (s - index.MarksFirst) * index.MarkBytes;
}

std::int64_t FindStretchCandidate(const CandidateIndex& index, std::int64_t s) {
  const std::int64_t K =
      MeasureCandidateDraws(index.Run.Distribution, index.Run.ValuesPerRow);
  // A candidate belongs to the stretch in which its first draw lies. With K = 14 and stretches of
  // 100 draws, stretch 1 begins at candidate 8 (draw 112), as candidate 7 starts at draw 98.
  // Asking for s + 1 gives the end of stretch s.
  return FindCandidateAtDraw(s * MeasureStretchDraws(K), K);
}

std::int64_t FindStretchOfRow(const CandidateIndex& index, std::int64_t row) {
  // The upper bound steps over stretches that accept nothing. With RowsBefore 0, 3, 3, 5, row 3 is
  // in stretch 2, not the empty stretch 1, and row 5 gives 3, the number of stretches.
  const auto after =
      std::upper_bound(index.RowsBefore.begin(), index.RowsBefore.end(), row);
  return static_cast<std::int64_t>(after - index.RowsBefore.begin()) - 1;
}

std::int64_t FindLastAcceptedBefore(const CandidateIndex& index,
                                    std::int64_t s) {
  for (std::int64_t t = s - 1; t >= 0; --t) {
    const StretchCount& count = index.Counts[static_cast<std::size_t>(t)];
    // Last is a position within its stretch, so the stretch's first candidate is added to number
    // it from the run's start.
    if (count.Accepted > 0) return FindStretchCandidate(index, t) + count.Last;
  }
  return -1;
}

// The narrowest candidate (A with 2 values a row) takes 14 draws. A wider one
// takes a stretch of S <= StrideDraws draws when K <= StrideDraws, which
// holds at most S / K + 1 of its candidates against 2^34 / K tries; when K
// is wider, a stretch holds at most two candidates against at least one try.
static_assert(StrideDraws / 14 + 1 < MaxCandidatesPerRow,
              "a stretch must hold fewer candidates than a row may try");
static_assert(StrideDraws < MaxDrawsPerRow,
              "a stretch must take fewer draws than a row may try");

std::int64_t FindIndexedFailure(const CandidateIndex& index) {
  const std::int64_t amount = index.Run.Amount;
  const std::int64_t limit =
      CountMaxTries(index.Run.Distribution, index.Run.ValuesPerRow);
  std::int64_t last = -1;  // the candidate of the row before `row`
  std::int64_t row = 0;
  for (std::int64_t s = 0; s < index.Stretches && row < amount; ++s) {
    const StretchCount& count = index.Counts[static_cast<std::size_t>(s)];
    // An empty stretch leaves `last` alone, so a run of rejections adds up across stretches.
    if (count.Accepted == 0) continue;
    // Within a stretch the gaps are shorter than the limit: a stretch holds
    // fewer candidates.
    const std::int64_t first = FindStretchCandidate(index, s);
    // Counts the rejections between two accepted candidates: with last = 9, a stretch that begins
    // at candidate 100 and First = 5, candidates 10 to 104 were rejected, which is 95. The -1 at
    // the start makes the count for row 0 begin at candidate 0.
    if (first + count.First - last - 1 >= limit) return row;
    last = first + count.Last;
    row += count.Accepted;
  }
  // The candidates after the last accepted one, up to the index's end, were rejected too. A tail
  // shorter than the limit gives -1, which does not show that the remaining rows will be found.
  if (row < amount &&
      FindStretchCandidate(index, index.Stretches) - last - 1 >= limit) {
    return row;
  }
  return -1;
}

}  // namespace groupsynth
