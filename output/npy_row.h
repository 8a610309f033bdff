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

#include "generate/jitter.h"
#include "output/fixed_format.h"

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

// The bytes of one row of Dimensions generated values: Dimensions doubles.
inline std::size_t MeasureNpyRow(std::int32_t Dimensions) {
  return 8 * static_cast<std::size_t>(Dimensions);
}

// Writes one row's Dimensions doubles and returns the end. Draws exactly the
// jitters that FormatGroupRow draws for the row.
// REQUIRES: room for MeasureNpyRow(Dimensions) bytes, Dimensions >= 2
template <class Source>
inline char* FormatNpyRow(char* out, bool rangeRow, const double* row,
                          std::int32_t Dimensions, Source& source) {
  if (rangeRow) {
    double low;
    double high;
    DrawRangeEnds(source, row[0], row[1], low, high);
    out = StoreNpyDouble(out, RoundToFixed6(low));
    out = StoreNpyDouble(out, RoundToFixed6(high));
  } else {
    const double value = RoundToFixed6(DrawJitter(source, row[1]));
    out = StoreNpyDouble(out, value);
    out = StoreNpyDouble(out, value);
  }
  for (std::int32_t d = 2; d < Dimensions; ++d) {
    out = StoreNpyDouble(out, RoundToFixed6(DrawJitter(source, row[d])));
  }
  return out;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_NPY_ROW_H_
