// Drawing a group file for --svg, in one of two ways:
//
// - A file that can be read again (a regular file) is drawn in a second
//   pass, after the report's pass has counted its rows, with the stride
//   ChooseStride(rows). The second pass checks every line again and hashes
//   every byte; it fails if the file no longer reads as the first pass read
//   it, so that the picture and the report always come from the same bytes.
// - A file that gives its bytes once (standard input, a pipe, a FIFO) is
//   summarized and drawn in the same pass, with a widening stride (see
//   scatter_svg.h).
#ifndef GROUPSYNTH_INSPECT_PLOT_PASS_H_
#define GROUPSYNTH_INSPECT_PLOT_PASS_H_

#include <cstdint>
#include <string>

#include "inspect/group_summary.h"
#include "inspect/scatter_svg.h"
#include "read/group_scan.h"

namespace groupsynth {

// The second pass: reads and checks `scan` again and draws columns columnX
// and columnY into `plot`, thinned for summary.Rows rows. Fails with
// "\"NAME\" changed while it was being read" when the bytes differ from
// those `summary` was made from; a line fault found now is added to that
// message.
// REQUIRES: scan at its first line, hashing as it did when summarized;
//           summary from the same file, both columns within it
Status DrawGroupScan(GroupScan& scan, const GroupSummary& summary,
                     std::int32_t columnX, std::int32_t columnY,
                     ScatterPlot& plot);

// Opens the file `name`, hashing its bytes, and draws it as DrawGroupScan
// does.
Status DrawGroupFile(const std::string& name, const GroupSummary& summary,
                     std::int32_t columnX, std::int32_t columnY,
                     ScatterPlot& plot);

// The one pass: summarizes `scan` as SummarizeGroupScan does and draws
// columns columnX and columnY into `plot` with a widening stride. When the
// file has fewer columns than the plot needs, nothing is drawn; the caller
// sees that in summary.Columns.
// REQUIRES: scan open, at its first line; columnX != columnY, both >= 1
// Every line is shown to `observe` too, when it is set.
Status SummarizeAndDrawGroupScan(GroupScan& scan, std::int32_t columnX,
                                 std::int32_t columnY, GroupSummary& summary,
                                 ScatterPlot& plot,
                                 const LineObserver& observe = nullptr);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_PLOT_PASS_H_
