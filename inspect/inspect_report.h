// The report on a group file, as text for people or as JSON for scripts.
//
// Text: a line with the counts; a table with count, min, max, mean and
// stddev of every column (and, when there are range rows, of the ranges' low
// ends, high ends and widths); the correlation matrix with four decimals;
// a note on the kind of standard deviation. Figures that are not defined
// (a standard deviation of one value, a correlation with a constant column)
// show as "-".
//
// JSON: one object:
//   {"file": NAME, "rows": N, "value_columns": K, "range_rows": R,
//    "stddev": "sample",
//    "columns": [{"column": 1,
//                 "values": {"count": .., "min": .., "max": .., "mean": ..,
//                            "stddev": ..},
//                 "range": {"low": {..}, "high": {..}, "width": {..}}},
//                ...],
//    "correlation": [[..], ...],
//    "skyline": {..}}
// with "range" only in column 1 and only when R > 0, numbers written in the
// shortest form that reads back as the same double, and null for what is not
// defined.
//
// With --skyline, the text ends in the skyline's lines and the JSON object
// has the member "skyline" (skyline_report.h).
//
// A failure in JSON is one object on one line:
//   {"file": NAME, "line": N, "message": TEXT}
// where TEXT is the one line the text form prints, and "file" and "line" are
// there only when the fault has them.
#ifndef GROUPSYNTH_INSPECT_INSPECT_REPORT_H_
#define GROUPSYNTH_INSPECT_INSPECT_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/group_summary.h"
#include "inspect/skyline_report.h"

namespace groupsynth {

// REQUIRES: summary.Rows > 0
// `skyline` is null when the skyline was not asked for.
std::string FormatTextReport(std::string_view fileName,
                             const GroupSummary& summary,
                             const SkylineFigures* skyline = nullptr);
std::string FormatJsonReport(std::string_view fileName,
                             const GroupSummary& summary,
                             const SkylineFigures* skyline = nullptr);

// `line` 0 stands for no line, `fileName` "" for no file.
std::string FormatJsonFailure(std::string_view fileName, std::int64_t line,
                              std::string_view message);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_INSPECT_REPORT_H_
