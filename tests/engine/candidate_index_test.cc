// The index of a run of C or A: what a slice records matches the run's
// candidates whatever the number of slices and threads, the file round-trips,
// and damaged, truncated, mismatched or incomplete indexes are refused.
#include "engine/candidate_index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/index_stage.h"
#include "generate/candidate_block.h"
#include "generate/distributions.h"
#include "random/random_source.h"
#include "testing/group_request.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// The whole run's rows as the plain sequential order generates them.
GroupTable GenerateReference(const GroupRun& run) {
  GroupTable table;
  EXPECT_TRUE(AllocateGroupTable(table, run.Amount, run.ValuesPerRow));
  RandomSource source;
  SeedRandomSource(source, run.Seed);
  std::int64_t failed = -1;
  EXPECT_EQ(
      GenerateData(table, run.ValuesPerRow, static_cast<char>(run.Distribution),
                   run.Amount, source, failed),
      GenerateStatus::Generated);
  return table;
}

TEST(CandidateIndexTest, SlicesJoinedCountTheRunsCandidates) {
  // Amounts past the sample (65536 rows), so that the index is estimated,
  // and range rows of many close pairs (C at Dimension 1 has close ends).
  const GroupRun runs[] = {
      MakeCaseRun({'C', 1, 150000, 0.5f}, 3),
      MakeCaseRun({'A', 6, 120000, 0.3f}, 4),
      MakeCaseRun({'A', 2, 1000, 1.0f}, 5),
  };
  for (const GroupRun& run : runs) {
    SCOPED_TRACE(DescribeIndexRun(run));
    const CandidateIndex whole = JoinSlices(run, EvaluateSlices(run, 1, 1));
    ASSERT_GE(whole.RowsBefore.back(), run.Amount);
    for (const int count : {2, 5}) {
      for (const int threads : {1, 4, 17}) {
        const CandidateIndex index =
            JoinSlices(run, EvaluateSlices(run, count, threads));
        EXPECT_EQ(index.Stretches, whole.Stretches);
        EXPECT_EQ(index.RowsBefore, whole.RowsBefore);
        ASSERT_EQ(index.Close.size(), whole.Close.size());
        for (std::size_t i = 0; i < index.Close.size(); ++i) {
          EXPECT_EQ(index.Close[i].Row, whole.Close[i].Row);
        }
      }
    }
    // Every range row whose ends can tie is listed, with its values.
    const GroupTable table = GenerateReference(run);
    const std::int64_t rangeRows =
        CountRangeRows(run.Amount, run.RangePercentage);
    std::size_t c = 0;
    for (std::int64_t row = 0; row < rangeRows; ++row) {
      const double* x = RowOf(table, row);
      if (!CanRangeEndsTie(x[0], x[1])) continue;
      while (c < whole.Close.size() && whole.Close[c].Row < row) ++c;
      ASSERT_LT(c, whole.Close.size()) << row;
      ASSERT_EQ(whole.Close[c].Row, row);
      EXPECT_EQ(whole.Close[c].X0, x[0]);
      EXPECT_EQ(whole.Close[c].X1, x[1]);
    }
  }
}

TEST(CandidateIndexTest, SlicesMadeOnDifferentThreadCountsFitTogether) {
  // Each slice on another thread count, as on machines of different sizes:
  // they make the same estimate of the index's reach, so they join.
  const GroupRun run = MakeCaseRun({'A', 9, 400000, 0.1f}, 9);
  std::vector<IndexSlice> slices;
  const int threads[] = {1, 3, 8, 20};
  for (int k = 1; k <= 4; ++k) {
    IndexRequest request;
    request.Run = run;
    request.Slice = k;
    request.SliceCount = 4;
    request.Threads = threads[k - 1];
    IndexSlice slice;
    ASSERT_EQ(EvaluateIndexSlice(request, slice).Result.Message(), "");
    slices.push_back(slice);
  }
  const CandidateIndex index = JoinSlices(run, slices);
  EXPECT_EQ(index.RowsBefore,
            JoinSlices(run, EvaluateSlices(run, 1, 2)).RowsBefore);
}

TEST(CandidateIndexTest, AnIndexWithinTheSampleEndsAtTheLastRow) {
  const GroupRun run = MakeCaseRun({'C', 9, 5000, 0.1f}, 8);
  const CandidateIndex index = JoinSlices(run, EvaluateSlices(run, 3, 2));
  ASSERT_GE(index.Stretches, 1);
  EXPECT_GE(index.RowsBefore.back(), run.Amount);
  EXPECT_LT(index.RowsBefore[index.RowsBefore.size() - 2], run.Amount);
}

TEST(CandidateIndexTest, ALongRunOfRejectionsIsTheFailingRow) {
  // A at Dimension 2: a stretch holds 74899 candidates, so 14 stretches
  // with no accepted one exceed the retry limit of 1,000,000 tries.
  CandidateIndex index;
  index.Run = MakeCaseRun({'A', 1, 100, 0.0f}, 1);
  const auto build = [&](const std::vector<StretchCount>& counts) {
    index.Counts = counts;
    index.Stretches = static_cast<std::int64_t>(counts.size());
    index.RowsBefore = {0};
    for (const StretchCount& c : counts) {
      index.RowsBefore.push_back(index.RowsBefore.back() + c.Accepted);
    }
  };
  const std::int64_t perStretch = FindStretchCandidate(index, 1);
  ASSERT_EQ(perStretch, 74899);
  std::vector<StretchCount> counts(20);
  counts[0] = {30, 0, 100};
  counts[19] = {70, 5, 70000};
  build(counts);
  EXPECT_EQ(FindIndexedFailure(index), 30);
  EXPECT_EQ(FindStretchOfRow(index, 29), 0);
  EXPECT_EQ(FindStretchOfRow(index, 30), 19);
  EXPECT_EQ(FindLastAcceptedBefore(index, 19), 100);
  EXPECT_EQ(FindLastAcceptedBefore(index, 0), -1);
  // Exactly at the limit: 1,000,000 rejections in a row fail the row,
  // 999,999 do not.
  counts.assign(14, StretchCount{});
  counts[0] = {1, 0, 0};
  const auto firstOfLast =
      static_cast<std::uint32_t>(1000001 - FindStretchCandidate(index, 13));
  counts[13] = {99, firstOfLast, firstOfLast + 98};
  build(counts);
  EXPECT_EQ(FindIndexedFailure(index), 1);
  counts[13] = {99, firstOfLast - 1, firstOfLast + 98};
  build(counts);
  EXPECT_EQ(FindIndexedFailure(index), -1);
  // A run of rejections reaching past the index's end fails once it is
  // long enough within the index.
  counts.assign(14, StretchCount{});
  counts[0] = {10, 0, 9};
  build(counts);
  EXPECT_EQ(FindIndexedFailure(index), 10);
  counts.resize(13);
  build(counts);
  EXPECT_EQ(FindIndexedFailure(index), -1);  // the part goes on to find out
}

TEST(CandidateIndexTest, WideCandidatesFailAtTheLimitOfDraws) {
  // A at Dimension 19999 takes 20012 draws a candidate: a row may try only
  // 2^34 / 20012 = 858,478 of them (CountMaxTries), fewer than
  // MaxCandidatesPerRow, as the candidate pass counts them.
  CandidateIndex index;
  index.Run = MakeCaseRun({'A', 19999, 3, 0.0f}, 1);
  const std::int64_t limit =
      CountMaxTries(index.Run.Distribution, index.Run.ValuesPerRow);
  ASSERT_EQ(limit, 858478);
  ASSERT_LT(limit, MaxCandidatesPerRow);
  // Row 0 at candidate 0, row 1 `gap` rejections later.
  const auto build = [&](std::int64_t gap) {
    const std::int64_t second = gap + 1;
    std::int64_t s = 0;
    while (FindStretchCandidate(index, s + 1) <= second) ++s;
    index.Stretches = s + 1;
    index.Counts.assign(static_cast<std::size_t>(s + 1), StretchCount{});
    index.Counts[0] = {1, 0, 0};
    const auto at =
        static_cast<std::uint32_t>(second - FindStretchCandidate(index, s));
    index.Counts[static_cast<std::size_t>(s)] = {1, at, at};
    index.RowsBefore = {0};
    for (const StretchCount& c : index.Counts) {
      index.RowsBefore.push_back(index.RowsBefore.back() + c.Accepted);
    }
  };
  const struct {
    std::int64_t Gap;
    std::int64_t Failed;
  } cases[] = {{limit - 1, -1}, {limit, 1}, {MaxCandidatesPerRow - 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Gap);
    build(c.Gap);
    EXPECT_EQ(FindIndexedFailure(index), c.Failed);
  }
}

TEST(CandidateIndexTest, ASliceFileRoundTrips) {
  const GroupRun run = MakeCaseRun({'A', 3, 90000, 0.5f}, 1);
  for (const IndexSlice& slice : EvaluateSlices(run, 3, 3)) {
    IndexSlice read;
    ASSERT_EQ(DecodeIndexSlice(EncodeIndexSlice(slice), read), "");
    EXPECT_TRUE(read.Run == slice.Run);
    EXPECT_EQ(read.Slice, slice.Slice);
    EXPECT_EQ(read.Stretches, slice.Stretches);
    EXPECT_EQ(read.FirstStretch, slice.FirstStretch);
    ASSERT_EQ(read.Counts.size(), slice.Counts.size());
    for (std::size_t i = 0; i < read.Counts.size(); ++i) {
      EXPECT_EQ(read.Counts[i].Accepted, slice.Counts[i].Accepted);
      EXPECT_EQ(read.Counts[i].Last, slice.Counts[i].Last);
    }
    ASSERT_EQ(read.Close.size(), slice.Close.size());
    EXPECT_EQ(EncodeIndexSlice(read), EncodeIndexSlice(slice));
  }
}

TEST(CandidateIndexTest, DamagedBytesAreRefused) {
  const GroupRun run = MakeCaseRun({'C', 4, 80000, 0.2f}, 2);
  const std::string bytes = EncodeIndexSlice(EvaluateSlices(run, 2, 2)[1]);
  IndexSlice slice;
  EXPECT_EQ(DecodeIndexSlice("", slice), "is not an index file");
  EXPECT_EQ(DecodeIndexSlice("group file\n1\t2.0\n", slice),
            "is not an index file");
  for (const std::size_t size :
       {std::size_t{8}, std::size_t{40}, std::size_t{100}, bytes.size() - 1}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(DecodeIndexSlice(bytes.substr(0, size), slice), "is truncated");
  }
  EXPECT_EQ(DecodeIndexSlice(bytes + "x", slice),
            "is damaged (bytes past its end)");
  // A flipped bit anywhere past the version is caught by the check value
  // (or, in a size field, by the sizes; in the marks, which stand last, by
  // the counts).
  for (const std::size_t at :
       {std::size_t{13}, std::size_t{30}, std::size_t{100}, bytes.size() / 2,
        bytes.size() - 9, bytes.size() - 1}) {
    SCOPED_TRACE(at);
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_NE(DecodeIndexSlice(damaged, slice), "");
  }
  // Another version is refused by its number; version 1 (Amount in 32 bits)
  // with what to do about it.
  std::string version = bytes;
  version[8] = 9;
  EXPECT_EQ(DecodeIndexSlice(version, slice), "has format version 9, not 3");
  version[8] = 1;
  EXPECT_EQ(DecodeIndexSlice(version, slice),
            "has the format of an older groupsynth (version 1, Amount in 32 "
            "bits; this build reads version 3): make the index again with "
            "groupsynth index");
  version[8] = 2;
  EXPECT_EQ(DecodeIndexSlice(version, slice),
            "has the format of an older groupsynth (version 2, without marks; "
            "this build reads version 3): make the index again with "
            "groupsynth index");
}

TEST(CandidateIndexTest, MismatchedOrIncompleteSlicesAreRefused) {
  const GroupRun run = MakeCaseRun({'A', 5, 70000, 0.1f}, 6);
  const std::vector<IndexSlice> three = EvaluateSlices(run, 3, 2);
  CandidateIndex index;
  std::string message;

  std::vector<IndexSlice> missing = {three[0], three[2]};
  message = JoinIndexSlices(missing, run, "dir", index).Message();
  EXPECT_EQ(message,
            "The index folder \"dir\" lacks slice 2 of 3 (slice-2-of-3.gsi)");

  std::vector<IndexSlice> mixed = three;
  mixed.push_back(EvaluateSlices(run, 2, 2)[0]);
  message = JoinIndexSlices(mixed, run, "dir", index).Message();
  EXPECT_EQ(message,
            "The index folder \"dir\" holds slices of two indexes (of 3 and "
            "of 2 slices); keep one index per folder");

  GroupRun other = run;
  other.Seed = 7;
  message = JoinIndexSlices(three, other, "dir", index).Message();
  EXPECT_EQ(message,
            "An index slice in \"dir\" is of another run (seed 6, 5 70000 0.1 "
            "A), not of this one (seed 7, 5 70000 0.1 A)");
  message = JoinIndexSlices({}, run, "dir", index).Message();
  EXPECT_EQ(message,
            "The index folder \"dir\" holds no index file (slice-K-of-M.gsi)");
}

TEST(CandidateIndexTest, AFolderOfSliceFilesIsLoaded) {
  const std::string folder = MakeScratchFolder();
  const GroupRun run = MakeCaseRun({'C', 2, 100000, 0.3f}, 12);
  std::string message;
  for (const IndexSlice& slice : EvaluateSlices(run, 4, 3)) {
    ASSERT_EQ(WriteIndexSlice(folder, slice).Message(), "");
  }
  WriteFile(folder + "/notes.txt", "other files are left alone\n");
  EXPECT_EQ(ListFolder(folder),
            (std::vector<std::string>{"notes.txt", "slice-1-of-4.gsi",
                                      "slice-2-of-4.gsi", "slice-3-of-4.gsi",
                                      "slice-4-of-4.gsi"}));
  CandidateIndex index;
  ASSERT_EQ(LoadCandidateIndex(folder, run, index).Message(), "");
  EXPECT_EQ(index.RowsBefore,
            JoinSlices(run, EvaluateSlices(run, 1, 1)).RowsBefore);

  GroupRun other = run;
  other.Amount = 100001;
  const Status refused = LoadCandidateIndex(folder, other, index);
  EXPECT_EQ(refused.Code(), StatusCode::InvalidData);
  message = refused.Message();
  EXPECT_NE(message.find("is of another run (seed 12, 2 100000 0.3 C), not of "
                         "this one (seed 12, 2 100001 0.3 C)"),
            std::string::npos)
      << message;

  std::rename((folder + "/slice-3-of-4.gsi").c_str(),
              (folder + "/slice-5-of-4.gsi").c_str());
  message = LoadCandidateIndex(folder, run, index).Message();
  EXPECT_NE(message.find("slice-5-of-4.gsi\" holds slice 3 of 4"),
            std::string::npos)
      << message;
  RemoveFolder(folder);
  const Status missing = LoadCandidateIndex(folder, run, index);
  EXPECT_EQ(missing.Message(), "Cannot read the index folder \"" + folder +
                                   "\": No such file or directory");
  EXPECT_EQ(missing.Code(), StatusCode::IoError);
  EXPECT_EQ(missing.ErrorNumber(), ENOENT);
}

}  // namespace

}  // namespace groupsynth
