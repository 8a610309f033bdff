// "groupsynth inspect": checks a group file and reports on it, and draws a
// scatter plot of it on request (see inspect_options.h for the command line).
//
// The file is read once for the report. With --svg it is read a second time
// for the plot, because the thinning stride needs the row count before the
// first row is drawn; the second pass checks every line again and fails if
// the file changed in between. Both passes hold one line at a time, and the
// plot at most MaxPlotRows marks, so memory does not grow with the file.
//
// Nothing is written until both passes are done: the output is either the
// report (and the SVG file) or one line saying what went wrong.
#ifndef GROUPSYNTH_INSPECT_INSPECT_COMMAND_H_
#define GROUPSYNTH_INSPECT_INSPECT_COMMAND_H_

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/group_summary.h"
#include "inspect/scatter_svg.h"

namespace groupsynth {

enum class InspectOutcome {
  Reported,    // the report (or the usage text) is in `output`
  Failed,      // the file could not be read, is malformed, or the SVG could
               // not be written; `output` holds the one line saying so
  UsageError,  // a bad command line, or columns the file lacks
};

// Runs the subcommand with the arguments after "inspect". `output` receives
// the text for standard output.
InspectOutcome RunInspect(int argc, const char* const* argv,
                          std::string& output);

// The second pass: reads and checks the file `name` again and draws columns
// columnX and columnY into `plot`, thinned for summary.Rows rows. Fails with
// "\"NAME\" changed while it was being read" when the file no longer reads
// as `summary` says (a file rewritten in between, or a pipe, which cannot be
// read twice); a line fault found now is added to that message.
// `skyline`, when set, marks the skyline rows (see scatter_svg.h).
// REQUIRES: summary from SummarizeGroupFile(name), both columns within it
[[nodiscard]] bool DrawGroupFile(
    const std::string& name, const GroupSummary& summary, std::int32_t columnX,
    std::int32_t columnY, ScatterPlot& plot, std::string& message,
    const std::vector<std::int64_t>* skyline = nullptr);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_INSPECT_COMMAND_H_
