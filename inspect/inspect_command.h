// "groupsynth inspect": checks a group file and reports on it, and draws a
// scatter plot of it on request (see inspect_options.h for the command line).
//
// The file is FILE, or standard input for "-". A regular file is read once
// for the report and, with --svg, a second time for the plot, because the
// thinning stride needs the row count before the first row is drawn; the
// second pass checks every line again and hashes every byte, and fails if
// the file changed in between. A file that can be read only once (standard
// input, a pipe, a FIFO) is read once, for the report and the plot together
// (plot_pass.h). Either way a pass holds one line at a time, and the plot at
// most MaxPlotRows marks, so memory does not grow with the file.
//
// Nothing is written until the file has been read to its end: the output is
// either the report (and the SVG) or one line saying what went wrong (with
// --format json, one JSON object). "--svg -" writes the SVG to standard
// output; the report, or the line saying what went wrong, then goes to
// standard error. "--skyline-out -" does the same with the skyline's lines.
//
// With --skyline the same pass also keeps every row in memory for the
// skyline (skyline_command.h), which is found once the file is read.
#ifndef GROUPSYNTH_INSPECT_INSPECT_COMMAND_H_
#define GROUPSYNTH_INSPECT_INSPECT_COMMAND_H_

#include <span>

#include "base/console.h"

namespace groupsynth {

// Runs the subcommand with the arguments after "inspect" and writes the
// report, the usage text or the line saying what went wrong to `console`,
// which moves to standard error when standard output holds the SVG or the
// skyline's lines. Returns the exit status (base/exit_status.h): 0 reported
// (or --help), 1 the file could not be read or is malformed, or an output
// could not be written, 2 a bad command line, or columns the file lacks.
int RunInspect(std::span<const char* const> arguments, Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_INSPECT_COMMAND_H_
