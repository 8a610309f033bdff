#include "inspect/group_summary.h"

#include <algorithm>

namespace groupsynth {

void AddToSummary(GroupSummary& summary, const GroupLine& line) {
  const auto columns = static_cast<std::int32_t>(line.Values.size());
  if (summary.Rows == 0) {
    summary.Columns = columns;
    summary.Values.assign(line.Values.size(), RunningStats{});
    StartCoMoments(summary.Moments, std::min(columns, MaxCorrelationColumns));
  }
  ++summary.Rows;
  for (std::size_t c = 0; c < line.Values.size(); ++c) {
    AddValue(summary.Values[c], line.Values[c]);
  }
  AddRow(summary.Moments, line.Values.data());
  if (line.IsRange) {
    ++summary.RangeRows;
    AddValue(summary.RangeLow, line.Low);
    AddValue(summary.RangeHigh, line.High);
    AddValue(summary.RangeWidth, line.High - line.Low);
  }
}

bool SummarizeGroupScan(GroupScan& scan, GroupSummary& summary,
                        std::string& message, const LineObserver& observe) {
  summary = GroupSummary{};
  for (;;) {
    switch (ScanNextLine(scan, message)) {
      case ScanStep::Line:
        AddToSummary(summary, scan.Line);
        if (observe) observe(scan.Line, scan.Text);
        break;
      case ScanStep::End:
        summary.BytesHash = scan.Reader.HashRead();
        return true;
      case ScanStep::Failed:
        return false;
    }
  }
}

bool SummarizeGroupFile(const std::string& name, GroupSummary& summary,
                        std::string& message, const LineObserver& observe) {
  GroupScan scan;
  if (!OpenGroupScan(name, scan, message)) return false;
  scan.Reader.HashBytes();
  return SummarizeGroupScan(scan, summary, message, observe);
}

}  // namespace groupsynth
