#include "engine/equal_rows.h"

#include <algorithm>
#include <vector>

#include "engine/range_retries.h"
#include "generate/candidate_block.h"
#include "generate/jitter.h"
#include "output/row_block.h"
#include "random/draw_cursor.h"

namespace groupsynth {

namespace {

// x[0] and x[1] of an E row from its own draws.
void DrawFirstTwo(const std::uint16_t* rowDraws, double* x) {
  DrawCursor cursor{rowDraws};
  x[0] = DrawEqually(cursor, 1.0, 100.0);
  x[1] = DrawEqually(cursor, 1.0, 100.0);
}

// Moves `rows` and `jitter` from row 0 to row `begin`: both by one jump,
// once the retries of the range rows before it are counted on `threads`
// threads (engine/range_retries.h).
void SkipEqualRows(DrawProducer& rows, DrawProducer& jitter, std::int64_t begin,
                   std::int64_t rangeRows, std::int32_t D, int threads) {
  const std::int64_t ranges = std::min(begin, rangeRows);
  const std::int64_t retries =
      CountRangeRetries(rows, jitter, ranges, D, threads);
  const auto d = static_cast<std::uint64_t>(D);
  SkipDraws(jitter, static_cast<std::uint64_t>(ranges) * d +
                        2 * static_cast<std::uint64_t>(retries) +
                        static_cast<std::uint64_t>(begin - ranges) * (d - 1));
  SkipDraws(rows, static_cast<std::uint64_t>(begin) * d);
}

// Puts the block's own draws and its jitter stretch in the slot.
void FillEqualBlock(RowSlot& slot, DrawProducer& rows, DrawProducer& jitter,
                    std::int64_t rangeRows, std::int32_t D) {
  const auto values = static_cast<std::size_t>(slot.Count * D);
  if (slot.RowDraws.size() < values) slot.RowDraws.resize(values);
  ProduceDraws(rows, slot.RowDraws.data(), values);
  const std::uint16_t* own = slot.RowDraws.data();
  const std::int64_t first = slot.First;
  FillJitterDraws(
      jitter, slot.First, slot.Count, rangeRows, D,
      [&](std::int64_t i, double* x) {
        DrawFirstTwo(own + (i - first) * D, x);
      },
      slot.JitterDraws);
}

// Generates and formats the block's rows: narrow rows on the way, without
// storing them; wide ones into the slot first.
void FormatEqualBlock(RowFormat format, RowSlot& slot, std::int64_t rangeRows,
                      std::int32_t D) {
  DrawCursor cursor{slot.JitterDraws.data()};
  if (D <= MaxRowOnTheWay) {
    FormatEqualRows(format, {slot.First, slot.Count, rangeRows, D},
                    slot.RowDraws.data(), cursor, slot.Text);
    return;
  }
  const auto count = static_cast<std::size_t>(slot.Count * D);
  if (slot.Rows.size() < count) slot.Rows.resize(count);
  GenerateRowsEqually(slot.RowDraws.data(),
                      static_cast<std::size_t>(slot.Count), D,
                      slot.Rows.data());
  FormatGroupRows(format, {slot.First, slot.Count, rangeRows, D},
                  slot.Rows.data(), cursor, slot.Text);
}

}  // namespace

bool WriteEqualRows(RowWriter& writer) {
  const GroupRequest& request = writer.Request();
  const std::int32_t D = request.Run.ValuesPerRow;
  const std::int64_t begin = request.Part.FirstRow;
  const std::int64_t end =
      request.Part.EndRow < 0 ? request.Run.Amount : request.Part.EndRow;
  const std::int64_t rangeRows = writer.RangeRows();
  DrawProducer rows;
  SeedDrawProducer(rows, request.Run.Seed);
  DrawProducer jitter = rows;
  SkipDraws(jitter, static_cast<std::uint64_t>(request.Run.Amount) *
                        static_cast<std::uint64_t>(D));
  if (begin > 0) {
    SkipEqualRows(rows, jitter, begin, rangeRows, D, request.Tuning.Threads);
  }
  return writer.WriteBlocks(
      begin, end,
      [&](RowSlot& slot) { FillEqualBlock(slot, rows, jitter, rangeRows, D); },
      [&](RowSlot& slot) {
        FormatEqualBlock(request.Format, slot, rangeRows, D);
      });
}

}  // namespace groupsynth
