#include "inspect/plot_pass.h"

#include <algorithm>

#include "base/message_quote.h"

namespace groupsynth {

namespace {

std::string DescribeChange(const std::string& name) {
  return QuoteForMessage(name) + " changed while it was being read";
}

// Whether the line just read in the second pass is one the first pass saw:
// within the row count, with the columns, and a range exactly where the
// first pass had one.
bool MatchesSummary(const GroupScan& scan, const GroupSummary& summary) {
  return scan.Check.Lines <= summary.Rows &&
         scan.Check.Columns == summary.Columns &&
         scan.Line.IsRange == (scan.Check.Lines <= summary.RangeRows);
}

}  // namespace

bool DrawGroupScan(GroupScan& scan, const GroupSummary& summary,
                   std::int32_t columnX, std::int32_t columnY,
                   ScatterPlot& plot, std::string& message) {
  StartScatterPlot(plot, columnX, columnY, ChooseStride(summary.Rows));
  for (;;) {
    switch (ScanNextLine(scan, message)) {
      case ScanStep::Line:
        if (!MatchesSummary(scan, summary)) {
          message = DescribeChange(scan.Name);
          return false;
        }
        AddToScatterPlot(plot, scan.Line);
        break;
      case ScanStep::End:
        if (scan.Check.Lines != summary.Rows ||
            scan.Reader.HashRead() != summary.BytesHash) {
          message = DescribeChange(scan.Name);
          return false;
        }
        return true;
      case ScanStep::Failed:
        message = DescribeChange(scan.Name) + ": " + message;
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
