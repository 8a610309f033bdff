#include "output/row_block.h"

namespace {

// The decimal text of a row number, counted up in place: cheaper than
// converting each number afresh.
struct RowNumberText {
  char Digits[24];
  int Start = 24;  // first digit; the text ends at the end of Digits
};

void SetRowNumber(RowNumberText& number, std::int64_t value) {
  char* end = number.Digits + sizeof number.Digits;
  char scratch[24];
  char* last = FormatUnsigned(scratch, static_cast<std::uint64_t>(value));
  const auto length = static_cast<int>(last - scratch);
  number.Start = static_cast<int>(sizeof number.Digits) - length;
  std::memcpy(end - length, scratch, static_cast<std::size_t>(length));
}

void AdvanceRowNumber(RowNumberText& number) {
  int i = static_cast<int>(sizeof number.Digits) - 1;
  while (i >= number.Start && number.Digits[i] == '9') number.Digits[i--] = '0';
  if (i >= number.Start) {
    ++number.Digits[i];
  } else {
    number.Digits[--number.Start] = '1';
  }
}

}  // namespace

void FormatGroupRows(TextBuffer& text, std::int64_t first, std::int64_t count,
                     std::int64_t rangeRows, const double* rows,
                     std::int32_t Dimensions, DrawCursor& jitter) {
  const std::size_t longest = MeasureLongestRowLength(Dimensions);
  RowNumberText number;
  SetRowNumber(number, first + 1);
  for (std::int64_t k = 0; k < count; ++k) {
    ReserveText(text, longest);
    char* out = text.Data.get() + text.Size;
    const auto digits = sizeof number.Digits - static_cast<std::size_t>(number.Start);
    std::memcpy(out, number.Digits + number.Start, digits);
    out += digits;
    out = FormatGroupRow(out, first + k < rangeRows, rows + k * Dimensions,
                         Dimensions, jitter);
    text.Size = static_cast<std::size_t>(out - text.Data.get());
    AdvanceRowNumber(number);
  }
}
