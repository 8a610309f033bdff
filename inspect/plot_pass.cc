/*
 * Feeds the lines of a group scan to a scatter plot, either in a pass after the summary or in the
 * summary's own pass. The later pass takes its stride from summary.Rows and gives the first pass's
 * figures to ScanLineAgain with each line. The single pass draws from the per-line callback of
 * SummarizeGroupScan, with a stride that widens as marks pile up.
 */
#include "inspect/plot_pass.h"

#include <algorithm>

namespace groupsynth {

Status DrawGroupScan(GroupScan& scan, const GroupSummary& summary,
                     std::int32_t columnX, std::int32_t columnY,
                     ScatterPlot& plot) {
  StartScatterPlot(plot, columnX, columnY, ChooseStride(summary.Rows));
  const FirstPass first{summary.Rows, summary.Columns, summary.RangeRows,
                        summary.BytesHash};
  for (;;) {
    switch (ScanLineAgain(scan, first)) {
      case ScanStep::Line:
        AddToScatterPlot(plot, scan.Line);
        break;
      case ScanStep::End:
        return Status::Success();
      case ScanStep::Failed:
        return scan.Failure;
    }
  }
}

Status DrawGroupFile(const std::string& name, const GroupSummary& summary,
                     std::int32_t columnX, std::int32_t columnY,
                     ScatterPlot& plot) {
  GroupScan scan;
  Status opened = OpenGroupScan(name, scan);
  if (!opened.IsOk()) return opened;
  // Turned on before the first line is read, since ReadLine hashes bytes only as they enter its
  // buffer.
  scan.Reader.HashBytes();
  return DrawGroupScan(scan, summary, columnX, columnY, plot);
}

Status SummarizeAndDrawGroupScan(GroupScan& scan, std::int32_t columnX,
                                 std::int32_t columnY, GroupSummary& summary,
                                 ScatterPlot& plot,
                                 const LineObserver& observe) {
  StartWideningScatterPlot(plot, columnX, columnY);
  const std::int32_t needed = std::max(columnX, columnY);
  // The summary has taken the line when the observer sees it.
  return SummarizeGroupScan(scan, summary,
                            [&](const GroupLine& line, std::string_view text) {
                              // Drawing looks up both columns in the line's values, so the larger
                              // one must exist: for columns 2 and 5 of a 4-column file nothing is
                              // drawn, yet the observer still gets the line.
                              if (summary.Columns >= needed)
                                AddToScatterPlot(plot, line);
                              if (observe) observe(line, text);
                            });
}

}  // namespace groupsynth
