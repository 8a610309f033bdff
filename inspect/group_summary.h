// The figures of a group file's report, gathered in one pass over the file:
// counts, per-column statistics and the co-moments behind the correlation
// matrix. The co-moments take memory, and time per line, in the square of
// the column count, so they are kept of the first MaxCorrelationColumns
// columns only; the memory never grows with the number of rows.
//
// Column 1 of a range row counts at the range's midpoint in the column's
// statistics and in the correlations; the ranges themselves get statistics
// of their low ends, high ends and widths (high - low).
#ifndef GROUPSYNTH_INSPECT_GROUP_SUMMARY_H_
#define GROUPSYNTH_INSPECT_GROUP_SUMMARY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/running_stats.h"
#include "read/group_line.h"
#include "read/group_scan.h"

namespace groupsynth {

// The most columns whose correlations are worked out: the matrix of a wider
// file is left out of the report, and only these columns' pairs are plotted
// with their correlation.
inline constexpr std::int32_t MaxCorrelationColumns = 1000;

struct GroupSummary {
  std::int64_t Rows = 0;
  std::int32_t Columns = 0;          // value columns per row
  std::int64_t RangeRows = 0;        // rows 1 .. RangeRows have a range
  std::vector<RunningStats> Values;  // one per column
  RunningStats RangeLow;             // of the range rows' column 1
  RunningStats RangeHigh;
  RunningStats RangeWidth;
  CoMoments Moments;  // of the first MaxCorrelationColumns columns
  // The hash of every byte of the file when its reader hashed them
  // (line_reader.h), so that a second pass can tell whether it read the
  // same bytes.
  std::uint64_t BytesHash = 0;
};

// Adds one checked line. The first line sets the column count.
// REQUIRES: every line has the column count of the first
void AddToSummary(GroupSummary& summary, const GroupLine& line);

// Called with every checked line and its text (without "\n"), for figures
// gathered in the same pass (the skyline's rows).
using LineObserver =
    std::function<void(const GroupLine& line, std::string_view text)>;

// Reads and checks every line of `scan` (see group_scan.h) into `summary`,
// showing every line to `observe`, when it is set, once `summary` has taken
// it. A fault ends it with scan.Failure.
// REQUIRES: scan open, at its first line
Status SummarizeGroupScan(GroupScan& scan, GroupSummary& summary,
                          const LineObserver& observe = nullptr);

// Opens the file `name`, hashing its bytes, and summarizes it as
// SummarizeGroupScan does.
Status SummarizeGroupFile(const std::string& name, GroupSummary& summary,
                          const LineObserver& observe = nullptr);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_GROUP_SUMMARY_H_
