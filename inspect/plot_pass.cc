#include "inspect/plot_pass.h"

#include <algorithm>

namespace groupsynth {

bool DrawGroupScan(GroupScan& scan, const GroupSummary& summary,
                   std::int32_t columnX, std::int32_t columnY,
                   ScatterPlot& plot, std::string& message) {
  StartScatterPlot(plot, columnX, columnY, ChooseStride(summary.Rows));
  const FirstPass first{summary.Rows, summary.Columns, summary.RangeRows,
                        summary.BytesHash};
  for (;;) {
    switch (ScanLineAgain(scan, first, message)) {
      case ScanStep::Line:
        AddToScatterPlot(plot, scan.Line);
        break;
      case ScanStep::End:
        return true;
      case ScanStep::Failed:
        return false;
    }
  }
}

bool DrawGroupFile(const std::string& name, const GroupSummary& summary,
                   std::int32_t columnX, std::int32_t columnY,
                   ScatterPlot& plot, std::string& message) {
  GroupScan scan;
  if (!OpenGroupScan(name, scan, message)) return false;
  scan.Reader.HashBytes();
  return DrawGroupScan(scan, summary, columnX, columnY, plot, message);
}

bool SummarizeAndDrawGroupScan(GroupScan& scan, std::int32_t columnX,
                               std::int32_t columnY, GroupSummary& summary,
                               ScatterPlot& plot, std::string& message,
                               const LineObserver& observe) {
  StartWideningScatterPlot(plot, columnX, columnY);
  const std::int32_t needed = std::max(columnX, columnY);
  // The summary has taken the line when the observer sees it.
  return SummarizeGroupScan(scan, summary, message,
                            [&](const GroupLine& line, std::string_view text) {
                              if (summary.Columns >= needed)
                                AddToScatterPlot(plot, line);
                              if (observe) observe(line, text);
                            });
}

}  // namespace groupsynth
