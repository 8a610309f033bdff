#include "output/row_block.h"

#include "output/csv_row.h"
#include "output/npy_row.h"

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

}  // namespace

void FormatGroupRows(RowFormat format, TextBuffer& text, std::int64_t first,
                     std::int64_t count, std::int64_t rangeRows,
                     const double* rows, std::int32_t Dimensions,
                     DrawCursor& jitter) {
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
