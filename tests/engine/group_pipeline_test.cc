// The parallel generation and writing against the plain sequential order
// (GenerateData, then WriteGroupRow row by row from one RandomSource): the
// same bytes for every distribution, thread count and block size.
#include "engine/group_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/compression.h"
#include "generate/distributions.h"
#include "generate/jitter.h"
#include "output/group_row.h"
#include "output/row_block.h"
#include "random/draw_producer.h"
#include "random/random_source.h"
#include "testing/group_request.h"
#include "testing/reference_rows.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// The whole group file of run `c` as the sequential order writes it.
std::string WriteSequentially(const RunCase& c, std::uint32_t seed) {
  const std::int32_t Amount = c.Amount;
  const std::int32_t Dimensions = c.Dimension + 1;
  GroupTable table;
  EXPECT_TRUE(AllocateGroupTable(table, Amount, Dimensions));
  RandomSource source;
  SeedRandomSource(source, seed);
  std::int64_t failedRow = -1;
  EXPECT_EQ(
      GenerateData(table, Dimensions, c.Letter, Amount, source, failedRow),
      GenerateStatus::Generated);
  return WriteRowsInOrder(table.Values.get(), Amount, Dimensions,
                          c.RangePercentage, source);
}

const RunCase Cases[] = {
    {'E', 1, 4000, 0.5f}, {'E', 5, 3000, 0.3f},  {'E', 2, 2500, 1.0f},
    {'C', 1, 3000, 0.4f}, {'C', 4, 3000, 0.25f}, {'C', 9, 2000, 1.5f},
    {'A', 1, 3000, 0.5f}, {'A', 3, 3000, 0.2f},  {'A', 8, 2000, 0.7f},
    {'E', 3, 1000, 0.0f}, {'C', 3, 1000, -0.3f},
};

TEST(GroupPipelineTest, SameBytesAsTheSequentialOrderForEveryThreadCount) {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  for (const RunCase& c : Cases) {
    const std::uint32_t seed = 1000u + static_cast<std::uint32_t>(c.Amount);
    const std::string expected = WriteSequentially(c, seed);
    GroupRequest request = MakeRequest(c, seed);
    for (const bool parallelDraws : {false, true}) {
      request.Tuning.ParallelDraws = parallelDraws;
      for (const int threads : {1, 2, 3, hardware > 0 ? hardware : 4}) {
        // The chosen block sizes (one block for these sizes) and small ones
        // that make many blocks, with rows and candidates split at odd places.
        for (const std::int64_t rows : {0, 1, 7, 128}) {
          // Parallel draws change only the candidate pass of C and A, whose
          // blocks are then a fixed stretch of draws; a few combinations
          // suffice there.
          if (parallelDraws &&
              (request.Run.Distribution == Distribution::Equally ||
               threads == 2 || rows == 1 || rows == 128)) {
            continue;
          }
          SCOPED_TRACE(std::string(1, c.Letter) + " Dimension " +
                       std::to_string(c.Dimension) + ", threads " +
                       std::to_string(threads) + ", rows per block " +
                       std::to_string(rows) +
                       (parallelDraws ? ", parallel draws" : ""));
          request.Tuning.Threads = threads;
          request.Tuning.RowsPerBlock = rows;
          request.Tuning.CandidatesPerBlock = rows == 0 ? 0 : rows + 3;
          EXPECT_EQ(GenerateText(request), expected);
        }
      }
    }
  }
}

// The whole of a compressed stream (base/compression.h), decompressed.
std::string DecompressWhole(Compression method, const std::string& stream) {
  StreamDecompressor decompressor(method);
  std::string text;
  std::vector<char> out(1 << 16);
  std::size_t at = 0;
  for (;;) {
    std::size_t used = 0;
    std::size_t produced = 0;
    const std::string error =
        decompressor
            .Decompress(stream.data() + at, stream.size() - at, out.data(),
                        out.size(), used, produced)
            .Message();
    EXPECT_EQ(error, "");
    text.append(out.data(), produced);
    at += used;
    if (error.size() > 0 || (at == stream.size() && produced < out.size())) {
      break;
    }
  }
  EXPECT_TRUE(decompressor.AtBoundary());
  return text;
}

// Compressed, every block a frame of its own: the stream decompresses to the
// same bytes, with many blocks on several threads.
TEST(GroupPipelineTest, CompressedBlocksDecompressToTheSameBytes) {
  for (const Compression method : {Compression::Zstd, Compression::Gzip}) {
    if (!CompressionBuiltIn(method) || !DecompressionBuiltIn(method)) continue;
    for (const RunCase& c : Cases) {
      const std::uint32_t seed = 1000u + static_cast<std::uint32_t>(c.Amount);
      const std::string expected = WriteSequentially(c, seed);
      GroupRequest request = MakeRequest(c, seed);
      request.Compress = {method, 1};
      for (const int threads : {1, 3}) {
        for (const std::int64_t rows : {0, 7}) {
          SCOPED_TRACE(std::string(NameCompression(method)) + " " +
                       std::string(1, c.Letter) + " Dimension " +
                       std::to_string(c.Dimension) + ", threads " +
                       std::to_string(threads) + ", rows per block " +
                       std::to_string(rows));
          request.Tuning.Threads = threads;
          request.Tuning.RowsPerBlock = rows;
          const std::string stream = GenerateText(request);
          EXPECT_LT(stream.size(), expected.size());
          EXPECT_TRUE(DecompressWhole(method, stream) == expected);
        }
      }
    }
  }
}

// Into a regular file, written through its temporary file, on every thread
// count: the file holds the blocks in order.
TEST(GroupPipelineTest, BlocksWrittenIntoAFileGiveTheSameFile) {
  const std::string folder = MakeScratchFolder();
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  for (const RunCase& c : {Cases[1], Cases[5], Cases[8]}) {
    const std::string expected = WriteSequentially(c, 7);
    GroupRequest request = MakeRequest(c, 7);
    for (const int threads : {1, 3, hardware > 0 ? hardware : 4}) {
      for (const std::int64_t rows : {0, 5}) {
        SCOPED_TRACE(std::string(1, c.Letter) + ", threads " +
                     std::to_string(threads) + ", rows per block " +
                     std::to_string(rows));
        request.Tuning.Threads = threads;
        request.Tuning.RowsPerBlock = rows;
        AtomicFile file;
        ASSERT_EQ(OpenAtomicFile(folder + "/groups.txt", file).Message(), "");
        ASSERT_TRUE(IsAtomicFileSeekable(file));
        GroupSink sink(file);
        ASSERT_EQ(GenerateGroupRows(request, sink).Result.Message(), "");
        ASSERT_EQ(CommitAtomicFile(file).Message(), "");
        EXPECT_TRUE(ReadFile(folder + "/groups.txt") == expected);
      }
    }
  }
  RemoveFolder(folder);
}

// Rows whose x[0] and x[1] are equal draw equal jitters whenever two draws
// are equal (about once in 32768 tries), so their ranges are drawn again:
// the stretch of each block must grow by exactly the redrawn draws.
TEST(GroupPipelineTest, RedrawnRangesShiftTheFollowingBlocks) {
  const std::int32_t Dimensions = 3;
  const std::int64_t Amount = 200000;
  const std::int64_t rangeRows = 150000;
  std::vector<double> rows(static_cast<std::size_t>(Amount * Dimensions), 50.0);
  for (std::size_t v = 2; v < rows.size(); v += Dimensions) rows[v] = 20.0;

  RandomSource source;
  SeedRandomSource(source, 99);
  const float share =
      static_cast<float>(rangeRows) / static_cast<float>(Amount);
  ASSERT_EQ(CountRangeRows(static_cast<std::int32_t>(Amount), share),
            rangeRows);
  const std::string expected =
      WriteRowsInOrder(rows.data(), static_cast<std::int32_t>(Amount),
                       Dimensions, share, source);

  DrawProducer producer;
  SeedDrawProducer(producer, 99);
  std::vector<std::uint16_t> draws;
  TextBuffer text;
  std::size_t used = 0;
  const std::int64_t perBlock = 4999;  // blocks straddle the last range row
  for (std::int64_t first = 0; first < Amount; first += perBlock) {
    const std::int64_t count = std::min(perBlock, Amount - first);
    used += FillJitterDraws(
        producer, first, count, rangeRows, Dimensions,
        [&](std::int64_t i, double* x) {
          x[0] = rows[static_cast<std::size_t>(i * Dimensions)];
          x[1] = rows[static_cast<std::size_t>(i * Dimensions + 1)];
        },
        draws);
    DrawCursor cursor{draws.data()};
    FormatGroupRows(RowFormat::Group, {first, count, rangeRows, Dimensions},
                    rows.data() + first * Dimensions, cursor, text);
  }
  EXPECT_EQ(std::string(text.Data.get(), text.Size), expected);
  const std::size_t withoutRedraws = static_cast<std::size_t>(
      rangeRows * Dimensions + (Amount - rangeRows) * (Dimensions - 1));
  EXPECT_GT(used, withoutRedraws) << "no range was drawn again";
  EXPECT_EQ((used - withoutRedraws) % 2, 0u);
}

// A row without an accepted candidate: the row and its tries, and the draws
// of each when the limit of draws cut the tries short.
TEST(GroupPipelineTest, ARowWithoutAcceptedCandidateSaysWhatItTried) {
  GroupRequest request = MakeRequest({'A', 100, 5, 0.0f}, 0, 3);
  std::string text;
  GroupSink sink(text);
  const RunOutcome outcome = GenerateGroupRows(request, sink);
  ASSERT_TRUE(RetriesExhausted(outcome));
  EXPECT_EQ(outcome.Result.Code(), StatusCode::RunFailed);
  EXPECT_EQ(outcome.Result.Message(),
            DescribeRetriesExhausted(request, outcome));
  EXPECT_EQ(outcome.FailedRow, 0);
  EXPECT_EQ(outcome.Tries, MaxCandidatesPerRow);
  EXPECT_EQ(DescribeRetriesExhausted(request, outcome),
            "Row 1 found no accepted candidate in 1000000 tries; use a lower "
            "dimension");

  RunOutcome cut = outcome;
  cut.FailedRow = 6;
  cut.Tries = 1321;
  request.Run.ValuesPerRow = 1000001;
  request.Run.Distribution = Distribution::Correlated;
  EXPECT_EQ(DescribeRetriesExhausted(request, cut),
            "Row 7 found no accepted candidate in 1321 tries of 13000013 "
            "draws each; use a lower dimension");
}

}  // namespace

}  // namespace groupsynth
