#include "engine/range_retries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "generate/draws.h"
#include "generate/jitter.h"
#include "random/draw_cursor.h"

namespace groupsynth {

namespace {

// Rows a block reads, and rows its values are produced for at a time.
constexpr std::int64_t BlockRows = std::int64_t{1} << 20;
constexpr std::int64_t ChunkRows = 4096;
// The draws of a window: the first try's pair and one pair per retry.
constexpr std::size_t WindowDraws = 2 * (MaxWindowRetries + 1);

// A row that can tie, its values and the jitter draws from its first try on
// (as if no row of its batch before it had retried).
struct CloseWindow {
  CloseRange Row;
  std::array<std::uint16_t, WindowDraws> Draws{};
};

// One block of a batch: rows [First, End), and what reading them found.
struct RetryBlock {
  std::int64_t First = 0;
  std::int64_t End = 0;
  std::vector<CloseWindow> Close;
  bool Failed = false;  // its thread failed: read again on the calling one
};

// Produces the window of jitter draws that begins `at` draws past the
// block's first, from `producer` standing `produced` draws past it; `last`
// is the previous window, which a close neighbour's window may overlap.
void TakeWindow(DrawProducer& producer, std::uint64_t& produced,
                std::uint64_t at, const CloseWindow* last, CloseWindow& into) {
  std::size_t have = 0;
  if (last != nullptr && at < produced) {
    have = static_cast<std::size_t>(produced - at);
    std::memcpy(into.Draws.data(), last->Draws.data() + (WindowDraws - have),
                have * sizeof(std::uint16_t));
  } else {
    SkipDraws(producer, at - produced);
  }
  ProduceDraws(producer, into.Draws.data() + have, WindowDraws - have);
  produced = at + WindowDraws;
}

// Reads the block's rows' first two values and keeps a window for each row
// that can tie. `rows` stands at row First's values, `jitter` where row
// First's first try would begin with no retry in the batch before it.
void ReadBlock(RetryBlock& block, DrawProducer rows, DrawProducer jitter,
               std::int32_t D) {
  std::vector<std::uint16_t> draws(static_cast<std::size_t>(ChunkRows * D));
  std::uint64_t produced = 0;
  for (std::int64_t first = block.First; first < block.End;
       first += ChunkRows) {
    const std::int64_t count = std::min(ChunkRows, block.End - first);
    ProduceDraws(rows, draws.data(), static_cast<std::size_t>(count * D));
    for (std::int64_t i = 0; i < count; ++i) {
      // Values 99 / 32767 apart per draw: only draws within 33 of each
      // other give values within 0.1 + 1e-9 (40 leaves room for rounding).
      const int r0 = draws[static_cast<std::size_t>(i * D)];
      const int r1 = draws[static_cast<std::size_t>(i * D + 1)];
      if (r0 - r1 > 40 || r1 - r0 > 40) continue;
      DrawCursor cursor{draws.data() + i * D};
      const double x0 = DrawEqually(cursor, 1.0, 100.0);
      const double x1 = DrawEqually(cursor, 1.0, 100.0);
      if (!CanRangeEndsTie(x0, x1)) continue;
      const std::int64_t row = first + i;
      CloseWindow window;
      window.Row = {row, x0, x1};
      TakeWindow(jitter, produced,
                 static_cast<std::uint64_t>(row - block.First) *
                     static_cast<std::uint64_t>(D),
                 block.Close.empty() ? nullptr : &block.Close.back(), window);
      block.Close.push_back(window);
    }
  }
}

// The retries of the batch's blocks added up in order, or -1 when they are
// more than the windows hold.
std::int64_t AddWindowRetries(const std::vector<RetryBlock>& blocks) {
  std::int64_t retries = 0;
  for (const RetryBlock& block : blocks) {
    for (const CloseWindow& window : block.Close) {
      for (;;) {
        if (retries > MaxWindowRetries) return -1;
        DrawCursor cursor{window.Draws.data() + 2 * retries};
        double a;
        double b;
        if (TryRangeEnds(cursor, window.Row.X0, window.Row.X1, a, b)) break;
        ++retries;
      }
    }
  }
  return retries;
}

// The batch's retries the plain way: the close rows' tries in order, the
// rest skipped by arithmetic. `jitter` stands where the batch's first row's
// jitter draws begin.
std::int64_t CountPlainRetries(const std::vector<RetryBlock>& blocks,
                               DrawProducer jitter, std::int32_t D) {
  std::vector<CloseRange> close;
  for (const RetryBlock& block : blocks) {
    for (const CloseWindow& window : block.Close) close.push_back(window.Row);
  }
  const std::int64_t first = blocks.front().First;
  const std::int64_t end = blocks.back().End;
  const std::uint64_t start = jitter.Position;
  SkipJitterDrawsPastClose(jitter, first, end, end, D, close);
  const std::uint64_t plain =
      static_cast<std::uint64_t>(end - first) * static_cast<std::uint64_t>(D);
  return static_cast<std::int64_t>((jitter.Position - start - plain) / 2);
}

// Reads the block, the producers moved from the run's first draw and from
// the batch's first row's jitter draws (the batch begins at `batchFirst`).
void ReadBlockAt(RetryBlock& block, DrawProducer rows, DrawProducer jitter,
                 std::int64_t batchFirst, std::int32_t D) {
  const auto d = static_cast<std::uint64_t>(D);
  SkipDraws(rows, static_cast<std::uint64_t>(block.First) * d);
  SkipDraws(jitter, static_cast<std::uint64_t>(block.First - batchFirst) * d);
  block.Close.clear();
  ReadBlock(block, rows, jitter, D);
}

// Reads every block, one thread each and the first on the calling thread;
// blocks whose thread cannot be started, or whose thread failed, are read
// on the calling thread.
void ReadBlocks(std::vector<RetryBlock>& blocks, const DrawProducer& rows,
                const DrawProducer& jitter, std::int32_t D) {
  const std::int64_t batchFirst = blocks.front().First;
  {
    std::vector<std::jthread> workers;
    std::size_t started = 1;
    for (; started < blocks.size(); ++started) {
      RetryBlock& block = blocks[started];
      try {
        workers.emplace_back([&block, &rows, &jitter, batchFirst, D] {
          try {
            ReadBlockAt(block, rows, jitter, batchFirst, D);
          } catch (...) {
            block.Failed = true;
          }
        });
      } catch (const std::exception&) {
        break;
      }
    }
    ReadBlockAt(blocks[0], rows, jitter, batchFirst, D);
    for (std::size_t b = started; b < blocks.size(); ++b) {
      ReadBlockAt(blocks[b], rows, jitter, batchFirst, D);
    }
  }  // the workers are joined here
  for (RetryBlock& block : blocks) {
    if (!block.Failed) continue;
    block.Failed = false;
    ReadBlockAt(block, rows, jitter, batchFirst, D);
  }
}

}  // namespace

std::int64_t CountRangeRetries(const DrawProducer& rows,
                               const DrawProducer& jitter, std::int64_t count,
                               std::int32_t valuesPerRow, int threads) {
  std::int64_t retries = 0;
  const std::int64_t batchRows = BlockRows * threads;
  for (std::int64_t first = 0; first < count; first += batchRows) {
    std::vector<RetryBlock> blocks;
    const std::int64_t end = std::min(count, first + batchRows);
    for (std::int64_t b = first; b < end; b += BlockRows) {
      blocks.push_back({b, std::min(end, b + BlockRows), {}, false});
    }
    // The batch's first row's jitter draws, after the retries before it.
    DrawProducer batchJitter = jitter;
    SkipDraws(batchJitter, static_cast<std::uint64_t>(first) *
                                   static_cast<std::uint64_t>(valuesPerRow) +
                               2 * static_cast<std::uint64_t>(retries));
    ReadBlocks(blocks, rows, batchJitter, valuesPerRow);
    const std::int64_t found = AddWindowRetries(blocks);
    retries += found >= 0
                   ? found
                   : CountPlainRetries(blocks, batchJitter, valuesPerRow);
  }
  return retries;
}

}  // namespace groupsynth
