// The formats a run can write its rows in, and what stands before the rows.
//
//   group  the group file: tab-separated text, no header (group_row.h)
//   csv    comma-separated text with a header line (csv_row.h)
//   npy    a NumPy .npy array of doubles (npy_row.h)
//
// Every format writes the same values: the six-decimal text of the group
// file, or, in npy, the doubles those texts denote. A part of a run
// (--part K/N) starts as follows: csv writes its header in part 1 only,
// whether or not part 1 holds rows, so that the parts joined in order are
// the whole file (a part after it may begin at row 0 too, when part 1 is
// empty); npy gives every part a header of its own rows, so that every part
// is an array of its own.
#ifndef GROUPSYNTH_OUTPUT_ROW_FORMAT_H_
#define GROUPSYNTH_OUTPUT_ROW_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace groupsynth {

enum class RowFormat { Group, Csv, Npy };

// The names as the command line takes them, for messages.
inline constexpr std::string_view RowFormatNames = "group, csv or npy";

// Finds the format called `name` ("group", "csv", "npy"). Returns false for
// any other name.
[[nodiscard]] bool FindRowFormat(std::string_view name, RowFormat& format);

// The name of `format`, as FindRowFormat takes it.
std::string_view NameRowFormat(RowFormat format);

// The bytes before the first row of a file or part that holds `rows` rows of
// valuesPerRow generated values (the row's width, Dimension + 1): the header
// of csv (only when `firstPart`: the whole file, or part 1 of a run's parts)
// or of npy; nothing for group.
// REQUIRES: valuesPerRow >= 2, rows >= 0
std::string FormatFileStart(RowFormat format, std::int64_t rows, bool firstPart,
                            std::int32_t valuesPerRow);

// The most bytes a file or part of the rows [first, end) can take in
// `format`, uncompressed: npy's exactly; text's as if every line were as
// long as a line can be (MeasureLongestLine(valuesPerRow, end),
// output/group_row.h). A size past 2^63 - 1 gives 2^63 - 1.
// REQUIRES: valuesPerRow >= 2, 0 <= first <= end
std::int64_t MeasureLargestOutput(RowFormat format, std::int64_t first,
                                  std::int64_t end, bool firstPart,
                                  std::int32_t valuesPerRow);

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_ROW_FORMAT_H_
