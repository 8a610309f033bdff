/*
 * Appends numbers to a line as text, through snprintf for values and digit by digit for row
 * numbers.
 */
#include "output/group_row.h"

#include <cstdio>

namespace groupsynth {

void AppendFixed6(std::string& out, double value) {
  char text[352];  // room for the longest double in %.6f
  const int length = std::snprintf(text, sizeof text, "%.6f", value);
  out.append(text, static_cast<std::size_t>(length));
}

void AppendRowNumber(std::string& out, std::int64_t number) {
  char digits[20];
  int length = 0;
  // Digits come out lowest first and are appended in reverse; testing at the end lets 0 yield one
  // digit.
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (length > 0) out.push_back(digits[--length]);
}

}  // namespace groupsynth
