// The reference writer over a whole table of rows: every row's line in order,
// its number first, as WriteGroupRow (output/group_row.h) writes it from one
// source of draws. The oracle the block writers and the engine are held to.
// Only tests that link the output layer include it.
#ifndef GROUPSYNTH_TESTS_TESTING_REFERENCE_ROWS_H_
#define GROUPSYNTH_TESTS_TESTING_REFERENCE_ROWS_H_

#include <cstdint>
#include <string>

#include "output/group_row.h"

namespace groupsynth {

// The lines of rows 0 to Amount - 1 of `rows` (valuesPerRow values each, row
// after row) of a run of Amount rows with the range share `share`, the
// jitters drawn from `source` line by line.
// REQUIRES: rows holds Amount * valuesPerRow values, valuesPerRow >= 2
template <class Source>
std::string WriteRowsInOrder(const double* rows, std::int32_t Amount,
                             std::int32_t valuesPerRow, float share,
                             Source& source) {
  std::string text;
  for (std::int32_t i = 0; i < Amount; ++i) {
    AppendRowNumber(text, std::int64_t{i} + 1);
    WriteGroupRow(text, share, i, Amount, rows + std::int64_t{i} * valuesPerRow,
                  valuesPerRow, source);
  }
  return text;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_REFERENCE_ROWS_H_
