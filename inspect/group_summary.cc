/*
 * Feeds each checked line of a scan into running figures, so no row is kept. SummarizeGroupFile
 * opens the scan, SummarizeGroupScan pulls lines until the end or a fault, and AddToSummary
 * updates the figures, sizing them on the first row.
 */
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

Status SummarizeGroupScan(GroupScan& scan, GroupSummary& summary,
                          const LineObserver& observe) {
  // Also clears Rows, whose zero makes AddToSummary size the columns afresh.
  summary = GroupSummary{};
  for (;;) {
    switch (ScanNextLine(scan)) {
      case ScanStep::Line:
        AddToSummary(summary, scan.Line);
        if (observe) observe(scan.Line, scan.Text);
        break;
      case ScanStep::End:
        // Taken only at the end, when the hash covers the whole file; after a fault BytesHash
        // stays 0.
        summary.BytesHash = scan.Reader.HashRead();
        return Status::Success();
      case ScanStep::Failed:
        return scan.Failure;
    }
  }
}

Status SummarizeGroupFile(const std::string& name, GroupSummary& summary,
                          const LineObserver& observe) {
  GroupScan scan;
  Status opened = OpenGroupScan(name, scan);
  if (!opened.IsOk()) return opened;
  // Must precede the first line scanned, or the hash would miss bytes.
  scan.Reader.HashBytes();
  return SummarizeGroupScan(scan, summary, observe);
}

}  // namespace groupsynth
