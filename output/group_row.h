// One line of the group file: the row number, then Dimension value columns,
// each introduced by a tab, then "\n". Each written value is a jitter of a
// generated value: a draw uniform within 0.05 of it.
//
// The first CountRangeRows(Amount, RangePercentage) lines are range rows,
// whose first column is "low-high", made from jitters of x[0] and x[1]; plain
// rows do not write x[0]. A row of valuesPerRow values x[0] ... x[D] (the
// row's width, Dimension + 1: row_values.h) thus always gives D columns:
//   range row: range(x[0], x[1]), x[2] ... x[D]
//   plain row: x[1], x[2] ... x[D]
// Values are written in fixed-point notation with six decimals, the same
// characters as printf("%.6f").
#ifndef GROUPSYNTH_OUTPUT_GROUP_ROW_H_
#define GROUPSYNTH_OUTPUT_GROUP_ROW_H_

#include <cstdint>
#include <string>

#include "generate/jitter.h"

namespace groupsynth {

// The lengths of the lines of rows of valuesPerRow values (the row's width,
// Dimension + 1), the one home of these estimates. The values written are
// jitters of generated values in [1, 100], so they lie within [0.95, 100.05]:
// at most 10 characters ("100.050000").
//
// The digits of the row numbers up to `lastRow`, counted as at least 10 (so
// that every row of a run of up to 2^31 rows is counted alike): at most 19.
inline std::int64_t CountRowNumberDigits(std::int64_t lastRow) {
  std::int64_t digits = 1;
  for (std::int64_t n = lastRow; n >= 10; n /= 10) ++digits;
  return digits < 10 ? 10 : digits;
}

// The most bytes one line can take: a row number of CountRowNumberDigits
// (lastRow) digits, at most valuesPerRow columns of at most 11 bytes each (a
// tab or the range's "-", then a value), and the line end. A line is built
// whole before it is written, so a run needs this much memory beside its
// table.
// REQUIRES: valuesPerRow >= 0, the line's row number <= max(lastRow, 2^31)
inline std::int64_t MeasureLongestLine(std::int32_t valuesPerRow,
                                       std::int64_t lastRow = 0) {
  return CountRowNumberDigits(lastRow) +
         11 * static_cast<std::int64_t>(valuesPerRow) + 1;
}

// The room the fast formatter (FormatGroupRows, output/row_block.h) asks for
// before each line: the longest line and the bytes it may store past the
// line's end, since it copies the row number as 24 bytes at once and then
// moves on by its length.
// REQUIRES: valuesPerRow >= 0, as MeasureLongestLine
inline std::int64_t MeasureLineRoom(std::int32_t valuesPerRow,
                                    std::int64_t lastRow = 0) {
  return MeasureLongestLine(valuesPerRow, lastRow) + 14;
}

// A typical line, for sizing blocks of lines (not a bound): a row number of a
// few digits and the line end in 12 bytes, and valuesPerRow - 1 plain columns
// of a tab and a value such as "57.123456".
// REQUIRES: valuesPerRow >= 2
inline std::int64_t MeasureTypicalLine(std::int32_t valuesPerRow) {
  return 12 + std::int64_t{10} * (valuesPerRow - 1);
}

// Appends `value` in fixed-point notation with six decimals, exactly as
// printf("%.6f") writes it.
void AppendFixed6(std::string& out, double value);

// Appends a row number: a decimal integer without sign or leading zeros.
void AppendRowNumber(std::string& out, std::int64_t number);

// Appends the value columns of one row and the line end; the caller has
// already appended the row number. Draws one jitter per written value, in
// column order; a range takes two, drawn again (both, the first first) for as
// long as they are exactly equal.
// This is the plain sequential form, printf included: the fast writer
// (FormatGroupRow in output/row_block.h) is tested byte for byte against it.
// REQUIRES: valuesPerRow >= 2, 0 <= rowIndex < Amount
template <class Source>
void WriteGroupRow(std::string& out, float RangePercentage,
                   std::int64_t rowIndex, std::int64_t Amount,
                   const double* row, std::int32_t valuesPerRow,
                   Source& source) {
  std::int32_t first = 1;
  if (rowIndex < CountRangeRows(Amount, RangePercentage)) {
    double low;
    double high;
    DrawRangeEnds(source, row[0], row[1], low, high);
    out.push_back('\t');
    AppendFixed6(out, low);
    out.push_back('-');
    AppendFixed6(out, high);
    first = 2;
  }
  for (std::int32_t d = first; d < valuesPerRow; ++d) {
    out.push_back('\t');
    AppendFixed6(out, DrawJitter(source, row[d]));
  }
  out.push_back('\n');
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_GROUP_ROW_H_
