#include "output/row_block.h"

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

}  // namespace

void FormatGroupRows(TextBuffer& text, std::int64_t first, std::int64_t count,
                     std::int64_t rangeRows, const double* rows,
                     std::int32_t Dimensions, DrawCursor& jitter) {
  const auto room = static_cast<std::size_t>(MeasureLineRoom(Dimensions));
  RowNumberText number;
  SetRowNumber(number, first + 1);
  for (std::int64_t k = 0; k < count; ++k) {
    ReserveText(text, room);
    char* out = text.Data.get() + text.Size;
    std::memcpy(out, number.Text, sizeof number.Text);
    out += number.Length;
    out = FormatGroupRow(out, first + k < rangeRows, rows + k * Dimensions,
                         Dimensions, jitter);
    text.Size = static_cast<std::size_t>(out - text.Data.get());
    AdvanceRowNumber(number);
  }
}

void FormatEqualRows(TextBuffer& text, std::int64_t first, std::int64_t count,
                     std::int64_t rangeRows, const std::uint16_t* rowDraws,
                     std::int32_t Dimensions, DrawCursor& jitter) {
  const auto room = static_cast<std::size_t>(MeasureLineRoom(Dimensions));
  RowNumberText number;
  SetRowNumber(number, first + 1);
  double x[MaxRowOnTheWay];
  for (std::int64_t k = 0; k < count; ++k) {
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
    ReserveText(text, room);
    char* out = text.Data.get() + text.Size;
    std::memcpy(out, number.Text, sizeof number.Text);
    out += number.Length;
    out = FormatGroupRow(out, rangeRow, x, Dimensions, jitter);
    text.Size = static_cast<std::size_t>(out - text.Data.get());
    AdvanceRowNumber(number);
  }
}

}  // namespace groupsynth
