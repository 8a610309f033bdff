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

Status LoadCandidateIndex(const std::string& folder, const IndexRun& run,
                          CandidateIndex& index) {
  const std::string quoted = QuoteForMessage(folder);
  std::error_code error;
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
    Status loaded = LoadIndexSliceFile(entry.path().string(), slice);
    if (!loaded.IsOk()) return loaded;
    if (name != NameIndexSliceFile(slice.Slice, slice.SliceCount)) {
      return Refuse("The index file " + QuoteForMessage(entry.path().string()) +
                    " holds slice " + std::to_string(slice.Slice) + " of " +
                    std::to_string(slice.SliceCount) + ": it was renamed");
    }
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
                        const IndexRun& run, const std::string& folder) {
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

Status JoinIndexSlices(std::vector<IndexSlice> slices, const IndexRun& run,
                       const std::string& folder, CandidateIndex& index) {
  std::sort(slices.begin(), slices.end(),
            [](const IndexSlice& a, const IndexSlice& b) {
              return a.Slice < b.Slice;
            });
  Status checked = CheckIndexSlices(slices, run, folder);
  if (!checked.IsOk()) return checked;
  const IndexSlice& first = slices.front();
  index = CandidateIndex{};
  index.Run = run;
  index.Stretches = first.Stretches;
  index.RangeStretches = first.RangeStretches;
  index.Counts.reserve(static_cast<std::size_t>(first.Stretches));
  index.RowsBefore.reserve(static_cast<std::size_t>(first.Stretches) + 1);
  index.RowsBefore.push_back(0);
  for (const IndexSlice& slice : slices) {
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

std::int64_t FindStretchCandidate(const CandidateIndex& index, std::int64_t s) {
  const std::int64_t K =
      MeasureCandidateDraws(index.Run.Distribution, index.Run.Dimensions);
  return FindCandidateAtDraw(s * MeasureStretchDraws(K), K);
}

std::int64_t FindStretchOfRow(const CandidateIndex& index, std::int64_t row) {
  const auto after =
      std::upper_bound(index.RowsBefore.begin(), index.RowsBefore.end(), row);
  return static_cast<std::int64_t>(after - index.RowsBefore.begin()) - 1;
}

std::int64_t FindLastAcceptedBefore(const CandidateIndex& index,
                                    std::int64_t s) {
  for (std::int64_t t = s - 1; t >= 0; --t) {
    const StretchCount& count = index.Counts[static_cast<std::size_t>(t)];
    if (count.Accepted > 0) return FindStretchCandidate(index, t) + count.Last;
  }
  return -1;
}

// The narrowest candidate (A at Dimensions 2) takes 14 draws. A wider one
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
      CountMaxTries(index.Run.Distribution, index.Run.Dimensions);
  std::int64_t last = -1;  // the candidate of the row before `row`
  std::int64_t row = 0;
  for (std::int64_t s = 0; s < index.Stretches && row < amount; ++s) {
    const StretchCount& count = index.Counts[static_cast<std::size_t>(s)];
    if (count.Accepted == 0) continue;
    // Within a stretch the gaps are shorter than the limit: a stretch holds
    // fewer candidates.
    const std::int64_t first = FindStretchCandidate(index, s);
    if (first + count.First - last - 1 >= limit) return row;
    last = first + count.Last;
    row += count.Accepted;
  }
  if (row < amount &&
      FindStretchCandidate(index, index.Stretches) - last - 1 >= limit) {
    return row;
  }
  return -1;
}

}  // namespace groupsynth
