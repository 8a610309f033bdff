// The skyline's part of the report of "groupsynth inspect --skyline".
//
// Text:
//   skyline (smaller is better; column 1 of a range row at its midpoint)
//     size                      1234 of 20000 rows (6.17 %)
//     independent columns       1015.72 expected (this file: 1.21 times that)
// the range note only when the file has range rows.
//
// JSON: the member
//   "skyline": {"size": N, "share": N / rows, "prefer": "min" or "max",
//               "expected_independent": A(rows, columns)}
// numbers in the shortest form that reads back as the same double.
#ifndef GROUPSYNTH_INSPECT_SKYLINE_REPORT_H_
#define GROUPSYNTH_INSPECT_SKYLINE_REPORT_H_

#include <cstdint>
#include <string>

#include "skyline/skyline.h"

namespace groupsynth {

struct SkylineFigures {
  std::int64_t Size = 0;  // skyline rows
  std::int64_t Rows = 0;  // rows of the file
  bool HasRangeRows = false;
  SkylinePreference Prefer = SkylinePreference::Min;
  double ExpectedIndependent = 0.0;  // ExpectSkyline(Rows, columns)
};

// REQUIRES: figures.Rows > 0
void AppendSkylineText(std::string& out, const SkylineFigures& figures);
// Appends `"skyline": {...}`, without a separator before or after it.
void AppendSkylineJson(std::string& out, const SkylineFigures& figures);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_SKYLINE_REPORT_H_
