#include "output/row_block.h"

#include <algorithm>
#include <type_traits>

#include "output/csv_row.h"
#include "output/npy_row.h"
#include "output/value_batch.h"
#include "random/vector_code.h"

namespace groupsynth {

namespace {

// The decimal text of a row number, counted up in place: cheaper than
// converting each number afresh. The digits stand at the start of Text, so
// that a line can copy all of Text at once (a copy of fixed size, without a
// call) and keep the first Length bytes.
struct RowNumberText {
  char Text[24];
  int Length = 0;
};

void SetRowNumber(RowNumberText& number, std::int64_t value) {
  std::memset(number.Text, 0, sizeof number.Text);
  number.Length = static_cast<int>(
      FormatUnsigned(number.Text, static_cast<std::uint64_t>(value)) -
      number.Text);
}

void AdvanceRowNumber(RowNumberText& number) {
  int i = number.Length - 1;
  while (i >= 0 && number.Text[i] == '9') number.Text[i--] = '0';
  if (i >= 0) {
    ++number.Text[i];
    return;
  }
  // 99...9 + 1: one digit more.
  std::memmove(number.Text + 1, number.Text,
               static_cast<std::size_t>(number.Length));
  number.Text[0] = '1';
  ++number.Length;
}

// Calls `formatRows` with the emitter of `format`: one choice per block, so
// that the rows' loop is compiled for each format.
template <class FormatRows>
void WithRowEmitter(RowFormat format, FormatRows formatRows) {
  switch (format) {
    case RowFormat::Group:
      formatRows(GroupRowEmitter{});
      return;
    case RowFormat::Csv:
      formatRows(CsvRowEmitter{});
      return;
    case RowFormat::Npy:
      formatRows(NpyRowEmitter{});
      return;
  }
}

// Appends the rows of `block` one by one; rowAt(k, rangeRow) gives the
// values of row First + k.
template <class Emitter, class RowAt>
void FormatRowsWith(TextBuffer& text, const RowBlock& block, DrawCursor& jitter,
                    RowAt rowAt) {
  // Every format but npy starts a row with its number.
  constexpr bool numbered = !std::is_same_v<Emitter, NpyRowEmitter>;
  const std::int32_t valuesPerRow = block.ValuesPerRow;
  const auto room = static_cast<std::size_t>(
      MeasureLineRoom(valuesPerRow, block.First + block.Count));
  RowNumberText number;
  if constexpr (numbered) SetRowNumber(number, block.First + 1);
  for (std::int64_t k = 0; k < block.Count; ++k) {
    const bool rangeRow = block.First + k < block.RangeRows;
    const double* row = rowAt(k, rangeRow);
    ReserveText(text, room);
    char* out = text.Data.get() + text.Size;
    if constexpr (numbered) {
      std::memcpy(out, number.Text, sizeof number.Text);
      out += number.Length;
    }
    out = VisitRowValues<Emitter>(out, rangeRow, row, valuesPerRow, jitter);
    text.Size = static_cast<std::size_t>(out - text.Data.get());
    if constexpr (numbered) AdvanceRowNumber(number);
  }
}

// The widest path of the batches that this processor runs.
EnginePath BatchPath() { return FindBestEnginePath(); }

// The numbered lines a block appends to its text: the room asked for before
// each line, and the number of the next line.
struct BlockLines {
  TextBuffer& Text;
  std::size_t Room;
  RowNumberText Number;
};

BlockLines StartBlockLines(TextBuffer& text, const RowBlock& block) {
  BlockLines lines{text,
                   static_cast<std::size_t>(MeasureLineRoom(
                       block.ValuesPerRow, block.First + block.Count)),
                   {}};
  SetRowNumber(lines.Number, block.First + 1);
  return lines;
}

// Makes the room of a line and writes its row number; returns where its
// values go.
GROUPSYNTH_INLINE char* StartLine(BlockLines& lines) {
  ReserveText(lines.Text, lines.Room);
  char* out = lines.Text.Data.get() + lines.Text.Size;
  std::memcpy(out, lines.Number.Text, sizeof lines.Number.Text);
  return out + lines.Number.Length;
}

// Ends the line whose text ends at `out`.
GROUPSYNTH_INLINE void EndLine(BlockLines& lines, char* out) {
  lines.Text.Size = static_cast<std::size_t>(out - lines.Text.Data.get());
  AdvanceRowNumber(lines.Number);
}

// Appends one line of the rows in the batch: its row number, the texts of
// `codes` (valuesPerRow - 1 of them) and the line end.
void WriteSpelledLine(BlockLines& lines, const std::uint64_t* codes,
                      std::int32_t valuesPerRow) {
  char* out = StartLine(lines);
  for (std::int32_t d = 1; d < valuesPerRow; ++d) {
    out = WriteSpelledValue(out, *codes++);
  }
  *out++ = '\n';
  EndLine(lines, out);
}

// Appends `count` plain rows, a batch of rows at a time: fill(k, rows, x)
// stores the written values (x[1] ... x[D]) of rows k ... k + rows - 1 of
// the `count`, one after the other, and plain(k) formats row k the plain
// way, for a batch with a value that the batch cannot spell.
template <class Fill, class Plain>
void FormatPlainRows(BlockLines& lines, std::int64_t count,
                     std::int32_t valuesPerRow, DrawCursor& cursor, Fill fill,
                     Plain plain) {
  const EnginePath path = BatchPath();
  const auto written = static_cast<std::size_t>(valuesPerRow - 1);
  const auto perBatch =
      static_cast<std::int64_t>(MaxBatchValues / written);  // >= 1
  double x[MaxBatchValues];
  std::uint64_t codes[MaxBatchValues];
  for (std::int64_t k = 0; k < count; k += perBatch) {
    const std::int64_t rows = std::min(perBatch, count - k);
    const std::size_t values = static_cast<std::size_t>(rows) * written;
    fill(k, rows, x);
    if (!JitterAndSpellValues(path, x, cursor.Next, values, codes)) {
      for (std::int64_t r = k; r < k + rows; ++r) plain(r);
      continue;
    }
    cursor.Next += values;
    for (std::int64_t r = 0; r < rows; ++r) {
      WriteSpelledLine(lines, codes + r * written, valuesPerRow);
    }
  }
}

// Appends `count` range rows (their values `rows`), a batch at a time: the
// ends of each range are drawn one row after the other, since a range is
// drawn again while its two jitters are equal, and then spelled with the
// jitters of the other columns. plain(k) formats row k the plain way, for a
// batch with a value that the batch cannot spell.
template <class Plain>
void FormatRangeRows(BlockLines& lines, const double* rows, std::int64_t count,
                     std::int32_t valuesPerRow, DrawCursor& cursor,
                     Plain plain) {
  const EnginePath path = BatchPath();
  const auto others = static_cast<std::size_t>(valuesPerRow - 2);
  const auto perBatch = static_cast<std::int64_t>(
      MaxBatchValues / static_cast<std::size_t>(valuesPerRow));  // >= 1
  double ends[MaxBatchValues];
  double x[MaxBatchValues];
  std::uint16_t draws[MaxBatchValues];
  std::uint64_t endCodes[MaxBatchValues];
  std::uint64_t codes[MaxBatchValues];
  for (std::int64_t k = 0; k < count; k += perBatch) {
    const std::int64_t batch = std::min(perBatch, count - k);
    const DrawCursor start = cursor;
    for (std::int64_t b = 0; b < batch; ++b) {
      const double* row = rows + (k + b) * valuesPerRow;
      DrawRangeEnds(cursor, row[0], row[1], ends[2 * b], ends[2 * b + 1]);
      for (std::size_t d = 0; d < others; ++d) {
        x[static_cast<std::size_t>(b) * others + d] = row[2 + d];
        draws[static_cast<std::size_t>(b) * others + d] = *cursor.Next++;
      }
    }
    const auto values = static_cast<std::size_t>(batch) * others;
    if (!SpellValues(path, ends, static_cast<std::size_t>(2 * batch),
                     endCodes) ||
        !JitterAndSpellValues(path, x, draws, values, codes)) {
      cursor = start;
      for (std::int64_t r = k; r < k + batch; ++r) plain(r);
      continue;
    }
    for (std::int64_t b = 0; b < batch; ++b) {
      char* out = StartLine(lines);
      out = WriteSpelledValue(out, endCodes[2 * b]);
      char* dash = out;
      out = WriteSpelledValue(out, endCodes[2 * b + 1]);
      *dash = '-';
      const std::uint64_t* own = codes + static_cast<std::size_t>(b) * others;
      for (std::size_t d = 0; d < others; ++d) {
        out = WriteSpelledValue(out, own[d]);
      }
      *out++ = '\n';
      EndLine(lines, out);
    }
  }
}

// Appends one row the plain way: the reference for the batches above.
void FormatOneRow(BlockLines& lines, bool rangeRow, const double* row,
                  std::int32_t valuesPerRow, DrawCursor& cursor) {
  char* out = StartLine(lines);
  EndLine(lines, FormatGroupRow(out, rangeRow, row, valuesPerRow, cursor));
}

// The rows of `block` before its RangeRows (the range rows among them).
std::int64_t CountRangeRowsOf(const RowBlock& block) {
  return std::clamp<std::int64_t>(block.RangeRows - block.First, 0,
                                  block.Count);
}

// The values of one row of E generated from its own draws into x, as
// GenerateRowsEqually does: all of it for a range row, all but the unwritten
// x[0] for a plain one, whose draw is skipped.
GROUPSYNTH_INLINE void GenerateEqualRow(const std::uint16_t* rowDraws,
                                        bool rangeRow,
                                        std::int32_t valuesPerRow, double* x) {
  DrawCursor own{rowDraws};
  if (rangeRow) {
    x[0] = DrawEqually(own, 1.0, 100.0);
  } else {
    ++own.Next;
  }
  for (std::int32_t d = 1; d < valuesPerRow; ++d) {
    x[d] = DrawEqually(own, 1.0, 100.0);
  }
}

// The group file's rows of FormatGroupRows, in batches.
void FormatGroupFileRows(const RowBlock& block, const double* rows,
                         DrawCursor& jitter, TextBuffer& text) {
  const std::int32_t valuesPerRow = block.ValuesPerRow;
  BlockLines lines = StartBlockLines(text, block);
  // A copy of the cursor in a local, which the character stores cannot
  // alias: otherwise it is stored and loaded again around every value.
  DrawCursor cursor = jitter;
  const auto plain = [&](std::int64_t k) {
    FormatOneRow(lines, block.First + k < block.RangeRows,
                 rows + k * valuesPerRow, valuesPerRow, cursor);
  };
  if (static_cast<std::size_t>(valuesPerRow) > MaxBatchValues) {
    for (std::int64_t k = 0; k < block.Count; ++k) plain(k);
    jitter = cursor;
    return;
  }
  const std::int64_t ranges = CountRangeRowsOf(block);
  FormatRangeRows(lines, rows, ranges, valuesPerRow, cursor, plain);
  const auto written = static_cast<std::size_t>(valuesPerRow - 1);
  const double* plainRows = rows + ranges * valuesPerRow;
  FormatPlainRows(
      lines, block.Count - ranges, valuesPerRow, cursor,
      [&](std::int64_t k, std::int64_t batch, double* x) {
        // Plain loops: a copy of a length unknown at compile time would be
        // a call per row.
        for (std::int64_t b = 0; b < batch; ++b) {
          const double* row = plainRows + (k + b) * valuesPerRow + 1;
          for (std::size_t d = 0; d < written; ++d) *x++ = row[d];
        }
      },
      [&](std::int64_t k) { plain(ranges + k); });
  jitter = cursor;
}

// The group file's rows of FormatEqualRows, in batches.
void FormatEqualFileRows(const RowBlock& block, const std::uint16_t* rowDraws,
                         DrawCursor& jitter, TextBuffer& text) {
  const std::int32_t valuesPerRow = block.ValuesPerRow;
  BlockLines lines = StartBlockLines(text, block);
  double x[MaxRowOnTheWay];
  DrawCursor cursor = jitter;  // a local, as in FormatGroupFileRows
  // Row k generated into x the plain way and formatted.
  const auto plain = [&](std::int64_t k) {
    const bool rangeRow = block.First + k < block.RangeRows;
    GenerateEqualRow(rowDraws + k * valuesPerRow, rangeRow, valuesPerRow, x);
    FormatOneRow(lines, rangeRow, x, valuesPerRow, cursor);
  };
  const std::int64_t ranges = CountRangeRowsOf(block);
  // The range rows, generated whole a batch at a time.
  const auto perBatch = static_cast<std::int64_t>(
      MaxBatchValues / static_cast<std::size_t>(valuesPerRow));  // >= 1
  double rangeValues[MaxBatchValues];
  for (std::int64_t k = 0; k < ranges; k += perBatch) {
    const std::int64_t batch = std::min(perBatch, ranges - k);
    DrawEquallyValues(BatchPath(), rowDraws + k * valuesPerRow,
                      static_cast<std::size_t>(batch * valuesPerRow),
                      rangeValues);
    FormatRangeRows(lines, rangeValues, batch, valuesPerRow, cursor,
                    [&](std::int64_t r) { plain(k + r); });
  }
  const auto written = static_cast<std::size_t>(valuesPerRow - 1);
  const std::uint16_t* plainDraws = rowDraws + ranges * valuesPerRow;
  std::uint16_t draws[MaxBatchValues];
  FormatPlainRows(
      lines, block.Count - ranges, valuesPerRow, cursor,
      [&](std::int64_t r, std::int64_t batch, double* values) {
        std::uint16_t* to = draws;
        for (std::int64_t b = 0; b < batch; ++b) {
          const std::uint16_t* row = plainDraws + (r + b) * valuesPerRow + 1;
          for (std::size_t d = 0; d < written; ++d) *to++ = row[d];
        }
        DrawEquallyValues(BatchPath(), draws,
                          static_cast<std::size_t>(batch) * written, values);
      },
      [&](std::int64_t r) { plain(ranges + r); });
  jitter = cursor;
}

}  // namespace

void FormatGroupRows(RowFormat format, const RowBlock& block,
                     const double* rows, DrawCursor& jitter, TextBuffer& text) {
  if (format == RowFormat::Group) {
    FormatGroupFileRows(block, rows, jitter, text);
    return;
  }
  const std::int32_t valuesPerRow = block.ValuesPerRow;
  WithRowEmitter(format, [&](auto emitter) {
    FormatRowsWith<decltype(emitter)>(
        text, block, jitter,
        [&](std::int64_t k, bool) { return rows + k * valuesPerRow; });
  });
}

void FormatEqualRows(RowFormat format, const RowBlock& block,
                     const std::uint16_t* rowDraws, DrawCursor& jitter,
                     TextBuffer& text) {
  if (format == RowFormat::Group) {
    FormatEqualFileRows(block, rowDraws, jitter, text);
    return;
  }
  const std::int32_t valuesPerRow = block.ValuesPerRow;
  double x[MaxRowOnTheWay];
  WithRowEmitter(format, [&](auto emitter) {
    FormatRowsWith<decltype(emitter)>(
        text, block, jitter,
        [&](std::int64_t k, bool rangeRow) -> const double* {
          GenerateEqualRow(rowDraws + k * valuesPerRow, rangeRow, valuesPerRow,
                           x);
          return x;
        });
  });
}

}  // namespace groupsynth
