/*
 * Loads a scanned group file into a row-major table and counts its skyline rows in one filtering
 * pass over sorted row indices. Sorting leaves the table untouched and lets the window only grow,
 * since no later row can dominate one already kept.
 */
#include "skyline_baseline.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "read/group_scan.h"
#include "skyline/skyline_rows.h"

namespace groupsynth {

std::int64_t CountSkylineBySortFilter(const SkylineTable& table) {
  const std::int32_t d = table.Columns;
  const double* values = table.Values.data();
  std::vector<double> sums(static_cast<std::size_t>(table.Rows), 0.0);
  for (std::int64_t r = 0; r < table.Rows; ++r) {
    for (std::int32_t k = 0; k < d; ++k) sums[r] += values[r * d + k];
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(table.Rows));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    // Rounding can hide a difference: (1e16, 0) and (1e16, 1) both sum to 1e16, so the column
    // comparison must put the dominator first.
    if (sums[a] != sums[b]) return sums[a] < sums[b];
    return std::lexicographical_compare(values + a * d, values + a * d + d,
                                        values + b * d, values + b * d + d);
  });
  std::vector<double> window;  // the skyline rows so far, row after row
  for (std::int64_t r : order) {
    const double* p = values + r * d;
    bool dominated = false;
    for (std::size_t w = 0; w < window.size() && !dominated; w += d) {
      const double* q = window.data() + w;
      bool atLeast = true;
      bool better = false;
      for (std::int32_t k = 0; k < d && atLeast; ++k) {
        atLeast = q[k] <= p[k];
        better = better || q[k] < p[k];
      }
      // Equal rows do not dominate each other, so duplicates are all kept and counted. For q = (1,
      // 3) and p = (2, 2), the second column clears atLeast and p survives q.
      dominated = atLeast && better;
    }
    if (!dominated) window.insert(window.end(), p, p + d);
  }
  return static_cast<std::int64_t>(window.size()) / d;
}

Status LoadSkylineTable(const std::string& name, SkylineTable& table) {
  GroupScan scan;
  Status opened = OpenGroupScan(name, scan);
  if (!opened.IsOk()) return opened;
  SkylineRows rows;
  StartSkylineRows(rows, false, false, FindMemoryLimit());
  for (;;) {
    switch (ScanNextLine(scan)) {
      case ScanStep::Line:
        AddToSkylineRows(rows, scan.Line, scan.Text);
        break;
      case ScanStep::End:
        // Checked only at the end, so a fault in a later line is reported in preference to the
        // shortage. The caller's table is assigned only on success.
        if (rows.TooLarge) {
          return Status::Failure(StatusCode::OutOfMemory,
                                 DescribeSkylineShortage(name, rows));
        }
        table = std::move(rows.Table);
        return Status::Success();
      case ScanStep::Failed:
        return scan.Failure;
    }
  }
}

}  // namespace groupsynth
