// Parts of C and A written with the run's index: every part has the bytes of
// the same part without it, for any number of slices and threads, with range
// rows before and inside the part, with windows of rows, and when the index
// covers too few candidates (the part then evaluates the rest itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/candidate_index.h"
#include "engine/group_pipeline.h"
#include "engine/index_stage.h"
#include "generate/distributions.h"
#include "testing/group_request.h"

namespace groupsynth {

namespace {

// Runs of several stretches of candidates each (a stretch holds 2^20
// draws), so that parts begin in different stretches; range rows over a few
// stretches, and all rows range rows; C at Dimension 1 has many close pairs.
const RunCase Cases[] = {
    {'C', 3, 120000, 0.3f},
    {'A', 8, 60000, 0.5f},
    {'C', 1, 150000, 1.0f},
    {'A', 2, 5, 0.4f},
};

// The request of case `c`, from its own seed, on `threads` threads.
GroupRequest RequestFor(const RunCase& c, int threads) {
  return MakeRequest(c, 1234u + static_cast<std::uint32_t>(c.Amount), threads);
}

// The index of the request's run in `slices` slices; cover >= 0 cuts it
// short to that many stretches, and coverRange the close pairs.
CandidateIndex MakeIndex(const GroupRequest& request, int slices,
                         std::int64_t cover = -1,
                         std::int64_t coverRange = -1) {
  const GroupRun run = request.Run;
  return JoinSlices(run, EvaluateSlices(run, slices, 3, cover, coverRange));
}

RunOutcome GenerateInto(const GroupRequest& request, std::string& text) {
  GroupSink sink(text);
  return GenerateGroupRows(request, sink);
}

// Parts 1 to n of the run, each with and without the index: equal bytes,
// and joined, the whole run.
void ExpectPartsMatch(const GroupRequest& whole, const CandidateIndex& index,
                      int n, const std::string& expected) {
  std::string joined;
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE("part " + std::to_string(k) + " of " + std::to_string(n));
    GroupRequest part = whole;
    part.Part.FirstRow = std::int64_t{k - 1} * whole.Run.Amount / n;
    part.Part.EndRow = std::int64_t{k} * whole.Run.Amount / n;
    const std::string plain = GenerateText(part);
    part.Index = &index;
    const std::string indexed = GenerateText(part);
    EXPECT_TRUE(indexed == plain);
    joined += indexed;
  }
  EXPECT_TRUE(joined == expected);
}

TEST(IndexedPartTest, PartsWithTheIndexHaveTheBytesOfPartsWithout) {
  for (const RunCase& c : Cases) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(DescribeRunCase(c) + " threads " + std::to_string(threads));
      const GroupRequest whole = RequestFor(c, threads);
      const std::string expected = GenerateText(whole);
      for (const int slices : {1, 3}) {
        const CandidateIndex index = MakeIndex(whole, slices);
        for (const int n : {1, 4, 7})
          ExpectPartsMatch(whole, index, n, expected);
      }
    }
  }
}

TEST(IndexedPartTest, WindowsOfRowsAndBlocksMadeByTheProducerGiveTheSameBytes) {
  for (const RunCase& c : Cases) {
    SCOPED_TRACE(DescribeRunCase(c));
    GroupRequest whole = RequestFor(c, 3);
    const std::string expected = GenerateText(whole);
    const CandidateIndex index = MakeIndex(whole, 2);
    // Windows of a few thousand rows; the index makes its passes by
    // stretches even when the request asks the producer for the draws.
    whole.Tuning.MemoryBudget = 0;
    whole.Tuning.MinWindowBytes = 100000;
    whole.Tuning.ParallelDraws = false;
    ExpectPartsMatch(whole, index, 3, expected);
  }
}

TEST(IndexedPartTest, PartsPastTheIndexEvaluateTheRestThemselves) {
  for (const RunCase& c : Cases) {
    if (c.Amount < 1000) continue;
    SCOPED_TRACE(DescribeRunCase(c));
    const GroupRequest whole = RequestFor(c, 4);
    const std::string expected = GenerateText(whole);
    const CandidateIndex full = MakeIndex(whole, 1);
    ASSERT_GE(full.Stretches, 4);
    // Too few stretches for the rows; too few for the range rows' close
    // pairs; no stretch at all.
    const std::int64_t covers[][2] = {
        {full.Stretches / 2, -1}, {full.Stretches, 1}, {2, 1}, {0, 0}};
    for (const auto& cover : covers) {
      SCOPED_TRACE(std::to_string(cover[0]) + " " + std::to_string(cover[1]));
      const CandidateIndex index = MakeIndex(whole, 3, cover[0], cover[1]);
      if (cover[0] < full.Stretches) {
        EXPECT_LT(index.RowsBefore.back(), whole.Run.Amount);
      }
      ExpectPartsMatch(whole, index, 5, expected);
    }
  }
}

TEST(IndexedPartTest, TheIndexIsWhatPlacesThePartsRows) {
  // An index of another seed, given against its precondition, moves the
  // rows: the part does read it.
  const GroupRequest whole = RequestFor(Cases[0], 2);
  GroupRequest other = whole;
  other.Run.Seed += 1;
  const CandidateIndex index = MakeIndex(other, 1);
  GroupRequest part = whole;
  part.Part.FirstRow = whole.Run.Amount / 2;
  const std::string plain = GenerateText(part);
  part.Index = &index;
  EXPECT_FALSE(GenerateText(part) == plain);
}

TEST(IndexedPartTest, ARowWithoutAcceptedCandidateFailsAsWithoutTheIndex) {
  // A at Dimension 60 accepts almost no candidate, at 100 none (the index's
  // sample finds no accepted one either): the run stops at a row that finds
  // none in the retry limit's tries, with or without the index, with the
  // same row, tries and message.
  for (const std::int32_t dimension : {60, 100}) {
    SCOPED_TRACE(dimension);
    GroupRequest request = RequestFor({'A', dimension, 50, 0.0f}, 4);
    std::string text;
    const RunOutcome plain = GenerateInto(request, text);
    ASSERT_TRUE(RetriesExhausted(plain));
    EXPECT_EQ(plain.Tries, CountMaxTries(request.Run.Distribution,
                                         request.Run.ValuesPerRow));
    // An index cut short (3 stretches) leaves the failure to the part's own
    // pass; at 100 the whole index reaches it (FindIndexedFailure).
    const std::vector<std::int64_t> covers =
        dimension == 60 ? std::vector<std::int64_t>{-1, 3}
                        : std::vector<std::int64_t>{-1};
    for (const std::int64_t cover : covers) {
      const CandidateIndex index = MakeIndex(request, 1, cover);
      for (const std::int64_t first : {0, 30}) {
        SCOPED_TRACE(std::to_string(cover) + " " + std::to_string(first));
        GroupRequest part = request;
        part.Part.FirstRow = first;
        part.Part.EndRow = first + 10;
        part.Index = &index;
        const RunOutcome indexed = GenerateInto(part, text);
        EXPECT_TRUE(RetriesExhausted(indexed));
        EXPECT_EQ(indexed.Result.Message(), plain.Result.Message());
        EXPECT_EQ(indexed.FailedRow, plain.FailedRow);
        EXPECT_EQ(indexed.Tries, plain.Tries);
        EXPECT_EQ(DescribeRetriesExhausted(part, indexed),
                  DescribeRetriesExhausted(request, plain));
      }
    }
  }
}

// Marks that pass the check against their stretch's count but are not its
// accepted candidates (an accepted one moved onto a rejected one): the
// block is evaluated whole, and the part keeps its bytes. Without marks
// (none loaded), a part evaluates every candidate, with the same bytes.
TEST(IndexedPartTest, MarksThatAreNotTheAcceptedCandidatesAreNotTrusted) {
  for (const RunCase& c : {Cases[0], Cases[1]}) {
    SCOPED_TRACE(DescribeRunCase(c));
    const GroupRequest whole = RequestFor(c, 2);
    const std::string expected = GenerateText(whole);
    CandidateIndex moved = MakeIndex(whole, 2);
    ASSERT_EQ(moved.MarksEnd, moved.Stretches);
    const auto bit = [&](std::int64_t s, std::int64_t p) -> std::uint8_t& {
      return moved.Marks[static_cast<std::size_t>(s * moved.MarkBytes + p / 8)];
    };
    const auto isSet = [&](std::int64_t s, std::int64_t p) {
      return ((bit(s, p) >> (p % 8)) & 1) != 0;
    };
    for (std::int64_t s = 0; s < moved.Stretches; ++s) {
      const StretchCount& count = moved.Counts[static_cast<std::size_t>(s)];
      std::int64_t set = -1;
      std::int64_t clear = -1;
      for (std::int64_t p = count.First + 1; p < count.Last; ++p) {
        (isSet(s, p) ? set : clear) = p;
      }
      ASSERT_GE(set, 0);
      if (clear < 0) continue;  // every candidate accepted: none to move to
      bit(s, set) = static_cast<std::uint8_t>(bit(s, set) ^ (1 << (set % 8)));
      bit(s, clear) =
          static_cast<std::uint8_t>(bit(s, clear) ^ (1 << (clear % 8)));
    }
    CandidateIndex none = MakeIndex(whole, 2);
    none.Marks.clear();
    none.MarksEnd = 0;
    for (const CandidateIndex* index : {&moved, &none}) {
      ExpectPartsMatch(whole, *index, 3, expected);
    }
  }
}

}  // namespace

}  // namespace groupsynth
