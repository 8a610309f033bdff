/*
 * Builds the csv header from a row's width and turns finished group lines into csv lines by
 * copying their characters, so no value is parsed or rounded again.
 */
#include "output/csv_row.h"

namespace groupsynth {

std::string FormatCsvHeader(std::int32_t valuesPerRow) {
  std::string header = "row,c1_low,c1_high";
  // A width of 4 means Dimension 3, hence c2 and c3.
  for (std::int32_t column = 2; column < valuesPerRow; ++column) {
    header += ",c" + std::to_string(column);
  }
  header += '\n';
  return header;
}

void AppendCsvLineOfGroupLine(std::string& out, std::string_view line) {
  const std::size_t first = line.find('\t');
  const std::size_t second = line.find('\t', first + 1);
  const std::string_view column1 = line.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos
                                                  : second - first - 1);
  out.append(line.substr(0, first));
  out += ',';
  // Written values are positive, so a dash can only separate the two ends of a range.
  const std::size_t dash = column1.find('-');
  if (dash == std::string_view::npos) {
    out.append(column1);
    out += ',';
    out.append(column1);
  } else {
    out.append(column1.substr(0, dash));
    out += ',';
    out.append(column1.substr(dash + 1));
  }
  if (second != std::string_view::npos) {
    // Earlier content of out stays untouched; the tab at second becomes the comma before column 2.
    const std::size_t rest = out.size();
    out.append(line.substr(second));
    for (std::size_t i = rest; i < out.size(); ++i) {
      if (out[i] == '\t') out[i] = ',';
    }
  }
  out += '\n';
}

}  // namespace groupsynth
