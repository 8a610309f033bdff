/*
 * Turns format names into enum values and back, and works out the bytes before the first row and a
 * ceiling on the output's size. Lookup and ceiling call the name and header functions here, so
 * they cannot disagree with them.
 */
#include "output/row_format.h"

#include <limits>

#include "output/csv_row.h"
#include "output/group_row.h"
#include "output/npy_row.h"

namespace groupsynth {

bool FindRowFormat(std::string_view name, RowFormat& format) {
  // A new format must join this list too, or its name is not found; without a match `format` keeps
  // its old value.
  for (const RowFormat candidate :
       {RowFormat::Group, RowFormat::Csv, RowFormat::Npy}) {
    if (name == NameRowFormat(candidate)) {
      format = candidate;
      return true;
    }
  }
  return false;
}

std::string_view NameRowFormat(RowFormat format) {
  switch (format) {
    case RowFormat::Group:
      break;
    case RowFormat::Csv:
      return "csv";
    case RowFormat::Npy:
      return "npy";
  }
  return "group";
}

std::string FormatFileStart(RowFormat format, std::int64_t rows, bool firstPart,
                            std::int32_t valuesPerRow) {
  switch (format) {
    case RowFormat::Group:
      break;
    case RowFormat::Csv:
      return firstPart ? FormatCsvHeader(valuesPerRow) : std::string();
    case RowFormat::Npy:
      return FormatNpyHeader(rows, valuesPerRow);
  }
  return std::string();
}

std::int64_t MeasureLargestOutput(RowFormat format, std::int64_t first,
                                  std::int64_t end, bool firstPart,
                                  std::int32_t valuesPerRow) {
  // 128 bits, since the product can pass 2^63 before the clamp: 2^62 npy rows of 2 values take
  // 2^66 bytes.
  __extension__ using Wide = __int128;
  Wide line = 0;
  if (format == RowFormat::Npy) {
    line = static_cast<Wide>(MeasureNpyRow(valuesPerRow));
  } else {
    // The last row's number is `end`, the one with the most digits.
    line = MeasureLongestLine(valuesPerRow, end);
  }
  // For npy, 10 rows of 3 values give 128 + 24 * 10 = 368.
  const Wide bytes = static_cast<Wide>(FormatFileStart(format, end - first,
                                                       firstPart, valuesPerRow)
                                           .size()) +
                     line * (end - first);
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  return bytes > most ? most : static_cast<std::int64_t>(bytes);
}

}  // namespace groupsynth
