// One row of the npy format: the group file's values as the doubles their
// texts denote, in a NumPy .npy file that numpy.load reads as it is.
//
// The file is format version 1.0: the magic "\x93NUMPY", the version bytes
// 1 and 0, the header's length (2 bytes, little-endian) and the header, a
// Python dict literal padded with blanks and ended by "\n" so that the data
// begin at a multiple of 64 bytes (128 for every row count a run can have):
//   {'descr': '<f8', 'fortran_order': False, 'shape': (ROWS, COLUMNS), }
// Then ROWS rows of COLUMNS = Dimension + 1 little-endian doubles each, in C
// order: c1_low, c1_high, c2 ... cD, a plain row's value standing twice in
// column 1 as in csv. Each double is RoundToFixed6 of the value: exactly the
// number that the value's six-decimal text in the group file denotes, so the
// array equals, bit for bit, what a loader that parses the csv reads.
#ifndef GROUPSYNTH_OUTPUT_NPY_ROW_H_
#define GROUPSYNTH_OUTPUT_NPY_ROW_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "output/fixed_format.h"
#include "output/row_values.h"

namespace groupsynth {

// The header, magic and padding included, of an array of `rows` rows of
// `columns` doubles. It is 128 bytes for every such shape: 68 bytes and the
// digits of both numbers (at most 19 + 19), padded to a multiple of 64, so
// a writer that learns the row count last may reserve the header's place
// with the header of 0 rows and write the real one over it.
// REQUIRES: rows >= 0, columns >= 1
std::string FormatNpyHeader(std::int64_t rows, std::int64_t columns);

// Stores `value` as a little-endian double and returns the end.
inline char* StoreNpyDouble(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int byte = 0; byte < 8; ++byte) {
      swapped = (swapped << 8) | ((bits >> (8 * byte)) & 0xFF);
    }
    bits = swapped;
  }
  std::memcpy(out, &bits, sizeof bits);
  return out + sizeof bits;
}

// The bytes of one row of valuesPerRow generated values (row_values.h):
// valuesPerRow doubles.
inline std::size_t MeasureNpyRow(std::int32_t valuesPerRow) {
  return 8 * static_cast<std::size_t>(valuesPerRow);
}

// The npy way of writing a row's values: each as the double of its
// six-decimal text, column 1 as its two ends, a plain row's one value twice;
// nothing at the row's end.
struct NpyRowEmitter {
  static char* Range(char* out, double low, double high) {
    return Value(Value(out, low), high);
  }
  static char* Single(char* out, double value) {
    const double rounded = RoundToFixed6(value);
    return StoreNpyDouble(StoreNpyDouble(out, rounded), rounded);
  }
  static char* Value(char* out, double value) {
    return StoreNpyDouble(out, RoundToFixed6(value));
  }
  static char* End(char* out) { return out; }
};

// Writes one row's valuesPerRow doubles and returns the end. Draws exactly
// the jitters that FormatGroupRow draws for the row.
// REQUIRES: room for MeasureNpyRow(valuesPerRow) bytes, valuesPerRow >= 2
template <class Source>
inline char* FormatNpyRow(char* out, bool rangeRow, const double* row,
                          std::int32_t valuesPerRow, Source& source) {
  return VisitRowValues<NpyRowEmitter>(out, rangeRow, row, valuesPerRow,
                                       source);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_NPY_ROW_H_
