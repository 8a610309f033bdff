// One row of the csv format: the group file's values as comma-separated
// text that loaders read without help.
//
// The file starts with the header line "row,c1_low,c1_high,c2,...,cD" (D the
// run's Dimension), then one line per row, each ended by "\n": the row
// number, the low and the high end of column 1, and columns 2 to D. A plain
// row's column 1 is a range of width 0: its value stands twice. Every value
// is the six-decimal text that the group file has for it, so a csv line
// draws the same jitters in the same order as the group line.
#ifndef GROUPSYNTH_OUTPUT_CSV_ROW_H_
#define GROUPSYNTH_OUTPUT_CSV_ROW_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "output/fixed_format.h"
#include "output/row_values.h"

namespace groupsynth {

// The header line, with its "\n", for rows of valuesPerRow generated values
// (row_values.h).
// REQUIRES: valuesPerRow >= 2
std::string FormatCsvHeader(std::int32_t valuesPerRow);

// The csv way of writing a row's values: each after a comma, column 1 as its
// two ends, a plain row's one value twice, the line end.
struct CsvRowEmitter : TextValueEmitter<','> {
  static char* Range(char* out, double low, double high) {
    return Value(Value(out, low), high);
  }
  static char* Single(char* out, double value) {
    *out++ = ',';
    char* text = out;
    out = FormatFixed6(out, value);
    const auto length = static_cast<std::size_t>(out - text);
    *out++ = ',';
    std::memcpy(out, text, length);
    return out + length;
  }
};

// Writes the value columns and line end of one row, each value after a
// comma, and returns the end. The caller has written the row number. Draws
// exactly the jitters that FormatGroupRow draws for the row.
// REQUIRES: room for MeasureLongestLine(valuesPerRow) bytes (group_row.h),
//           valuesPerRow >= 2, the values of a generated row (in [1, 100])
template <class Source>
inline char* FormatCsvRow(char* out, bool rangeRow, const double* row,
                          std::int32_t valuesPerRow, Source& source) {
  return VisitRowValues<CsvRowEmitter>(out, rangeRow, row, valuesPerRow,
                                       source);
}

// Appends the csv line, with its "\n", of one group file line `line` (given
// without its line end): the same texts, the row number first, column 1 as
// its two ends, commas between.
// REQUIRES: `line` is a well-formed group file line
void AppendCsvLineOfGroupLine(std::string& out, std::string_view line);

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_CSV_ROW_H_
