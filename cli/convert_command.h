// "groupsynth convert IN OUT --format csv|npy": turns a group file into the
// csv or npy file that a run with that format writes (output/row_format.h).
//
// IN is read twice. The first pass checks every line exactly as "groupsynth
// inspect" does, with its messages, and counts the rows (the npy header needs
// them); a malformed or unreadable file ends the command there, before OUT is
// touched. The second pass converts line by line into OUT, written as a run
// writes its file: through a temporary file that takes OUT's name only when
// complete, or directly to standard output for "-" and to devices. When the
// second pass does not read what the first did (the file changed, or is a
// pipe, which cannot be read twice), OUT is abandoned. Memory does not grow
// with the file.
#ifndef GROUPSYNTH_CLI_CONVERT_COMMAND_H_
#define GROUPSYNTH_CLI_CONVERT_COMMAND_H_

#include "cli/console.h"

namespace groupsynth {

// Runs the subcommand with the arguments after "convert"; messages go to
// `console` (to standard error when OUT is "-"). Returns the exit status:
// 0 converted (or --help), 1 IN could not be read, is malformed or changed,
// or OUT could not be written, 2 usage error.
int RunConvert(int argc, const char* const* argv, Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_CONVERT_COMMAND_H_
