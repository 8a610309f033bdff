// Runs that write only part of their rows, or keep only a window of them in
// memory: the parts of a run concatenated in order, and a run that generates
// its rows twice, give exactly the bytes of the whole run with every row kept.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/group_pipeline.h"
#include "generate/distributions.h"
#include "testing/group_request.h"

namespace groupsynth {

namespace {

// Range rows in every case, some of them all range rows; a few rows so that
// seven parts leave some empty, and enough for many blocks and windows.
const RunCase Cases[] = {
    {'E', 4, 5, 0.4f},    {'C', 3, 5, 0.6f},    {'A', 2, 5, 1.0f},
    {'E', 5, 3000, 0.3f}, {'E', 1, 2000, 1.0f}, {'C', 4, 3000, 0.25f},
    {'C', 1, 2000, 0.7f}, {'A', 3, 3000, 0.5f}, {'A', 8, 1500, 0.1f},
};

// The request of case `c`, from its own seed, on `threads` threads.
GroupRequest RequestFor(const RunCase& c, int threads) {
  GroupRequest request =
      MakeRequest(c, 77u + static_cast<std::uint32_t>(c.Amount), threads);
  // Small blocks: many of them, and parts that begin inside them.
  request.Tuning.RowsPerBlock = 97;
  request.Tuning.CandidatesPerBlock = 113;
  return request;
}

int CountThreads() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return hardware > 1 ? hardware : 4;
}

TEST(PartitionedRunTest, PartsConcatenatedGiveTheWholeRun) {
  for (const RunCase& c : Cases) {
    for (const int threads : {1, CountThreads()}) {
      const GroupRequest whole = RequestFor(c, threads);
      const std::string expected = GenerateText(whole);
      for (const std::int64_t n : {1, 2, 3, 7}) {
        for (const bool keep : {true, false}) {
          SCOPED_TRACE(std::string(1, c.Letter) + " Amount " +
                       std::to_string(c.Amount) + " threads " +
                       std::to_string(threads) + " N " + std::to_string(n) +
                       (keep ? " kept" : " generated twice"));
          std::string joined;
          for (std::int64_t k = 1; k <= n; ++k) {
            GroupRequest part = whole;
            part.Part.FirstRow = (k - 1) * c.Amount / n;
            part.Part.EndRow = k * c.Amount / n;
            if (!keep) {
              part.Tuning.MemoryBudget = 0;
              part.Tuning.MinWindowBytes =
                  8000;  // windows of a few hundred rows
              // Every window is a pass of its own: small blocks keep the
              // blocks evaluated past its end few.
              part.Tuning.ParallelDraws = false;
            }
            if (part.Part.EndRow > 0) {
              EXPECT_EQ(KeepsGroupRows(part), keep);
            }
            const std::string text = GenerateText(part);
            if (part.Part.FirstRow == part.Part.EndRow) {
              EXPECT_EQ(text, "");
            }
            joined += text;
          }
          EXPECT_EQ(joined, expected);
        }
      }
    }
  }
}

TEST(PartitionedRunTest, RowsGeneratedTwiceGiveTheKeptRowsBytes) {
  for (const RunCase& c : Cases) {
    if (c.Letter == 'E') continue;
    for (const int threads : {1, 3}) {
      for (const bool parallelDraws : {false, true}) {
        SCOPED_TRACE(std::string(1, c.Letter) + " Amount " +
                     std::to_string(c.Amount) + " threads " +
                     std::to_string(threads));
        GroupRequest request = RequestFor(c, threads);
        request.Tuning.ParallelDraws = parallelDraws;
        ASSERT_TRUE(KeepsGroupRows(request));
        const std::string expected = GenerateText(request);
        // Windows of one row, of a few rows, of many blocks; with the
        // stride of ParallelDraws, each window evaluates a few long blocks.
        for (const std::int64_t windowBytes : {1, 500, 40000}) {
          if (parallelDraws && windowBytes < 40000) continue;
          if (windowBytes == 1 && c.Amount > 1000) continue;
          request.Tuning.MemoryBudget = 100;
          request.Tuning.MinWindowBytes = windowBytes;
          ASSERT_FALSE(KeepsGroupRows(request));
          EXPECT_EQ(GenerateText(request), expected) << windowBytes;
        }
      }
    }
  }
}

TEST(PartitionedRunTest, KeepsTheRowsWhenTheyFitTheBudget) {
  GroupRequest request = RequestFor(Cases[5], 1);
  request.Tuning.MemoryBudget =
      MeasureGroupTable(request.Run.Amount, request.Run.ValuesPerRow);
  EXPECT_TRUE(KeepsGroupRows(request));
  request.Tuning.MemoryBudget -= 1;
  EXPECT_FALSE(KeepsGroupRows(request));
  // A part needs the rows up to its end only.
  request.Part.EndRow = request.Run.Amount / 2;
  EXPECT_TRUE(KeepsGroupRows(request));
}

}  // namespace

}  // namespace groupsynth
