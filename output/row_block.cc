#include "output/row_block.h"

#include <algorithm>

#include "output/csv_row.h"
#include "output/npy_row.h"
#include "output/value_batch.h"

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

// The formats' rows, each with a row number before it or not.
struct GroupRowWriter {
  static constexpr bool Numbered = true;
  template <class Source>
  static char* Write(char* out, bool rangeRow, const double* row,
                     std::int32_t Dimensions, Source& source) {
    return FormatGroupRow(out, rangeRow, row, Dimensions, source);
  }
};

struct CsvRowWriter {
  static constexpr bool Numbered = true;
  template <class Source>
  static char* Write(char* out, bool rangeRow, const double* row,
                     std::int32_t Dimensions, Source& source) {
    return FormatCsvRow(out, rangeRow, row, Dimensions, source);
  }
};

struct NpyRowWriter {
  static constexpr bool Numbered = false;
  template <class Source>
  static char* Write(char* out, bool rangeRow, const double* row,
                     std::int32_t Dimensions, Source& source) {
    return FormatNpyRow(out, rangeRow, row, Dimensions, source);
  }
};

// Calls `formatRows` with the writer of `format`: one choice per block, so
// that the rows' loop is compiled for each format.
template <class FormatRows>
void WithRowWriter(RowFormat format, FormatRows formatRows) {
  switch (format) {
    case RowFormat::Group:
      formatRows(GroupRowWriter{});
      return;
    case RowFormat::Csv:
      formatRows(CsvRowWriter{});
      return;
    case RowFormat::Npy:
      formatRows(NpyRowWriter{});
      return;
  }
}

// Appends rows [first, first + count); rowAt(k, rangeRow) gives the values
// of row first + k.
template <class Writer, class RowAt>
void FormatRowsWith(TextBuffer& text, std::int64_t first, std::int64_t count,
                    std::int64_t rangeRows, std::int32_t Dimensions,
                    DrawCursor& jitter, RowAt rowAt) {
  const auto room = static_cast<std::size_t>(MeasureLineRoom(Dimensions));
  RowNumberText number;
  if constexpr (Writer::Numbered) SetRowNumber(number, first + 1);
  for (std::int64_t k = 0; k < count; ++k) {
    const bool rangeRow = first + k < rangeRows;
    const double* row = rowAt(k, rangeRow);
    ReserveText(text, room);
    char* out = text.Data.get() + text.Size;
    if constexpr (Writer::Numbered) {
      std::memcpy(out, number.Text, sizeof number.Text);
      out += number.Length;
    }
    out = Writer::Write(out, rangeRow, row, Dimensions, jitter);
    text.Size = static_cast<std::size_t>(out - text.Data.get());
    if constexpr (Writer::Numbered) AdvanceRowNumber(number);
  }
}

// The widest path of the batches that this processor runs, found once.
EnginePath BatchPath() {
  static const EnginePath path = FindBestEnginePath();
  return path;
}

// Appends one line of the rows in the batch: its row number, the texts of
// `codes` (Dimensions - 1 of them) and the line end.
void WriteSpelledLine(TextBuffer& text, std::size_t room, RowNumberText& number,
                      const std::uint64_t* codes, std::int32_t Dimensions) {
  ReserveText(text, room);
  char* out = text.Data.get() + text.Size;
  std::memcpy(out, number.Text, sizeof number.Text);
  out += number.Length;
  for (std::int32_t d = 1; d < Dimensions; ++d) {
    out = WriteSpelledValue(out, *codes++);
  }
  *out++ = '\n';
  text.Size = static_cast<std::size_t>(out - text.Data.get());
  AdvanceRowNumber(number);
}

// Appends `count` plain rows, a batch of rows at a time: fill(k, rows, x)
// stores the written values (x[1] ... x[D-1]) of rows k ... k + rows - 1 of
// the `count`, one after the other, and plain(k) formats row k the plain
// way, for a batch with a value that the batch cannot spell.
template <class Fill, class Plain>
void FormatPlainRows(TextBuffer& text, std::size_t room, RowNumberText& number,
                     std::int64_t count, std::int32_t Dimensions,
                     DrawCursor& cursor, Fill fill, Plain plain) {
  const EnginePath path = BatchPath();
  const auto written = static_cast<std::size_t>(Dimensions - 1);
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
      WriteSpelledLine(text, room, number, codes + r * written, Dimensions);
    }
  }
}

// Appends `count` range rows (their values `rows`), a batch at a time: the
// ends of each range are drawn one row after the other, since a range is
// drawn again while its two jitters are equal, and then spelled with the
// jitters of the other columns. plain(k) formats row k the plain way, for a
// batch with a value that the batch cannot spell.
template <class Plain>
void FormatRangeRows(TextBuffer& text, std::size_t room, RowNumberText& number,
                     const double* rows, std::int64_t count,
                     std::int32_t Dimensions, DrawCursor& cursor, Plain plain) {
  const EnginePath path = BatchPath();
  const auto others = static_cast<std::size_t>(Dimensions - 2);
  const auto perBatch = static_cast<std::int64_t>(
      MaxBatchValues / static_cast<std::size_t>(Dimensions));  // >= 1
  double ends[MaxBatchValues];
  double x[MaxBatchValues];
  std::uint16_t draws[MaxBatchValues];
  std::uint64_t endCodes[MaxBatchValues];
  std::uint64_t codes[MaxBatchValues];
  for (std::int64_t k = 0; k < count; k += perBatch) {
    const std::int64_t batch = std::min(perBatch, count - k);
    const DrawCursor start = cursor;
    for (std::int64_t b = 0; b < batch; ++b) {
      const double* row = rows + (k + b) * Dimensions;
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
      ReserveText(text, room);
      char* out = text.Data.get() + text.Size;
      std::memcpy(out, number.Text, sizeof number.Text);
      out += number.Length;
      out = WriteSpelledValue(out, endCodes[2 * b]);
      char* dash = out;
      out = WriteSpelledValue(out, endCodes[2 * b + 1]);
      *dash = '-';
      const std::uint64_t* own = codes + static_cast<std::size_t>(b) * others;
      for (std::size_t d = 0; d < others; ++d) {
        out = WriteSpelledValue(out, own[d]);
      }
      *out++ = '\n';
      text.Size = static_cast<std::size_t>(out - text.Data.get());
      AdvanceRowNumber(number);
    }
  }
}

// Appends row k the plain way: the reference for the batches above.
void FormatOneRow(TextBuffer& text, std::size_t room, RowNumberText& number,
                  bool rangeRow, const double* row, std::int32_t Dimensions,
                  DrawCursor& cursor) {
  ReserveText(text, room);
  char* out = text.Data.get() + text.Size;
  std::memcpy(out, number.Text, sizeof number.Text);
  out += number.Length;
  out = FormatGroupRow(out, rangeRow, row, Dimensions, cursor);
  text.Size = static_cast<std::size_t>(out - text.Data.get());
  AdvanceRowNumber(number);
}

// The rows of a block before `rangeRows` (the range rows among them).
std::int64_t CountRangeRowsOf(std::int64_t first, std::int64_t count,
                              std::int64_t rangeRows) {
  return std::clamp<std::int64_t>(rangeRows - first, 0, count);
}

// The group file's rows of FormatGroupRows, in batches.
void FormatGroupFileRows(TextBuffer& text, std::int64_t first,
                         std::int64_t count, std::int64_t rangeRows,
                         const double* rows, std::int32_t Dimensions,
                         DrawCursor& jitter) {
  const auto room = static_cast<std::size_t>(MeasureLineRoom(Dimensions));
  RowNumberText number;
  SetRowNumber(number, first + 1);
  // A copy of the cursor in a local, which the character stores cannot
  // alias: otherwise it is stored and loaded again around every value.
  DrawCursor cursor = jitter;
  const auto plain = [&](std::int64_t k) {
    FormatOneRow(text, room, number, first + k < rangeRows,
                 rows + k * Dimensions, Dimensions, cursor);
  };
  if (static_cast<std::size_t>(Dimensions) > MaxBatchValues) {
    for (std::int64_t k = 0; k < count; ++k) plain(k);
    jitter = cursor;
    return;
  }
  const std::int64_t ranges = CountRangeRowsOf(first, count, rangeRows);
  FormatRangeRows(text, room, number, rows, ranges, Dimensions, cursor, plain);
  const auto written = static_cast<std::size_t>(Dimensions - 1);
  const double* plainRows = rows + ranges * Dimensions;
  FormatPlainRows(
      text, room, number, count - ranges, Dimensions, cursor,
      [&](std::int64_t k, std::int64_t batch, double* x) {
        // Plain loops: a copy of a length unknown at compile time would be
        // a call per row.
        for (std::int64_t b = 0; b < batch; ++b) {
          const double* row = plainRows + (k + b) * Dimensions + 1;
          for (std::size_t d = 0; d < written; ++d) *x++ = row[d];
        }
      },
      [&](std::int64_t k) { plain(ranges + k); });
  jitter = cursor;
}

// The group file's rows of FormatEqualRows, in batches.
void FormatEqualFileRows(TextBuffer& text, std::int64_t first,
                         std::int64_t count, std::int64_t rangeRows,
                         const std::uint16_t* rowDraws, std::int32_t Dimensions,
                         DrawCursor& jitter) {
  const auto room = static_cast<std::size_t>(MeasureLineRoom(Dimensions));
  RowNumberText number;
  SetRowNumber(number, first + 1);
  double x[MaxRowOnTheWay];
  DrawCursor cursor = jitter;  // a local, as in FormatGroupRows
  // Row k generated into x the plain way (all of it for a range row, all
  // but the unwritten x[0] for a plain one) and formatted.
  const auto plain = [&](std::int64_t k) {
    const bool rangeRow = first + k < rangeRows;
    DrawCursor own{rowDraws + k * Dimensions};
    if (rangeRow) {
      x[0] = DrawEqually(own, 1.0, 100.0);
    } else {
      ++own.Next;
    }
    for (std::int32_t d = 1; d < Dimensions; ++d) {
      x[d] = DrawEqually(own, 1.0, 100.0);
    }
    FormatOneRow(text, room, number, rangeRow, x, Dimensions, cursor);
  };
  const std::int64_t ranges = CountRangeRowsOf(first, count, rangeRows);
  // The range rows, generated whole a batch at a time.
  const auto perBatch = static_cast<std::int64_t>(
      MaxBatchValues / static_cast<std::size_t>(Dimensions));  // >= 1
  double rangeValues[MaxBatchValues];
  for (std::int64_t k = 0; k < ranges; k += perBatch) {
    const std::int64_t batch = std::min(perBatch, ranges - k);
    DrawEquallyValues(BatchPath(), rowDraws + k * Dimensions,
                      static_cast<std::size_t>(batch * Dimensions),
                      rangeValues);
    FormatRangeRows(text, room, number, rangeValues, batch, Dimensions, cursor,
                    [&](std::int64_t r) { plain(k + r); });
  }
  const auto written = static_cast<std::size_t>(Dimensions - 1);
  const std::uint16_t* plainDraws = rowDraws + ranges * Dimensions;
  std::uint16_t draws[MaxBatchValues];
  FormatPlainRows(
      text, room, number, count - ranges, Dimensions, cursor,
      [&](std::int64_t r, std::int64_t batch, double* values) {
        std::uint16_t* to = draws;
        for (std::int64_t b = 0; b < batch; ++b) {
          const std::uint16_t* row = plainDraws + (r + b) * Dimensions + 1;
          for (std::size_t d = 0; d < written; ++d) *to++ = row[d];
        }
        DrawEquallyValues(BatchPath(), draws,
                          static_cast<std::size_t>(batch) * written, values);
      },
      [&](std::int64_t r) { plain(ranges + r); });
  jitter = cursor;
}

}  // namespace

void FormatGroupRows(RowFormat format, TextBuffer& text, std::int64_t first,
                     std::int64_t count, std::int64_t rangeRows,
                     const double* rows, std::int32_t Dimensions,
                     DrawCursor& jitter) {
  if (format == RowFormat::Group) {
    FormatGroupFileRows(text, first, count, rangeRows, rows, Dimensions,
                        jitter);
    return;
  }
  WithRowWriter(format, [&](auto writer) {
    FormatRowsWith<decltype(writer)>(
        text, first, count, rangeRows, Dimensions, jitter,
        [&](std::int64_t k, bool) { return rows + k * Dimensions; });
  });
}

void FormatEqualRows(RowFormat format, TextBuffer& text, std::int64_t first,
                     std::int64_t count, std::int64_t rangeRows,
                     const std::uint16_t* rowDraws, std::int32_t Dimensions,
                     DrawCursor& jitter) {
  if (format == RowFormat::Group) {
    FormatEqualFileRows(text, first, count, rangeRows, rowDraws, Dimensions,
                        jitter);
    return;
  }
  double x[MaxRowOnTheWay];
  WithRowWriter(format, [&](auto writer) {
    FormatRowsWith<decltype(writer)>(
        text, first, count, rangeRows, Dimensions, jitter,
        [&](std::int64_t k, bool rangeRow) -> const double* {
          DrawCursor own{rowDraws + k * Dimensions};
          if (rangeRow) {
            x[0] = DrawEqually(own, 1.0, 100.0);
          } else {
            ++own.Next;
          }
          for (std::int32_t d = 1; d < Dimensions; ++d) {
            x[d] = DrawEqually(own, 1.0, 100.0);
          }
          return x;
        });
  });
}

}  // namespace groupsynth
