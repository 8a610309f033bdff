// A table of doubles laid out as the npy file of a run is: Rows rows of
// Columns values each, row by row (C order). A run's table has
// Columns = Dimension + 1: column 1's low and high end (a plain row's value
// twice), then columns 2 to Dimension, each the double that the value's
// six-decimal text in the group file denotes.
//
// This header uses only the standard library.
#ifndef GROUPSYNTH_TABLE_H_
#define GROUPSYNTH_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace groupsynth {

struct DoubleTable {
  std::int64_t Rows = 0;
  std::int32_t Columns = 0;
  // Rows * Columns values; null for a table of no values.
  std::unique_ptr<double[]> Values;

  std::size_t Size() const {
    return static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Columns);
  }
};

// A table that someone else owns, for reading.
struct DoubleTableView {
  std::int64_t Rows = 0;
  std::int32_t Columns = 0;
  const double* Values = nullptr;  // Rows * Columns values, row by row
};

inline DoubleTableView ViewTable(const DoubleTable& table) {
  return {table.Rows, table.Columns, table.Values.get()};
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TABLE_H_
