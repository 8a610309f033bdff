#include "output/row_format.h"

#include "output/csv_row.h"
#include "output/npy_row.h"

namespace groupsynth {

bool FindRowFormat(std::string_view name, RowFormat& format) {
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

}  // namespace groupsynth
