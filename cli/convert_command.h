// "groupsynth convert IN OUT --format csv|npy": turns a group file into the
// csv or npy file that a run with that format writes (output/row_format.h).
//
// IN is checked line by line exactly as "groupsynth inspect" checks it, with
// its messages. OUT is written as a run writes its file (base/atomic_file.h):
// through a temporary file that takes OUT's name only when complete, or
// directly to standard output for "-", to other descriptors' names and to
// devices.
//
// A file that can be read again (a regular file, also on standard input) is
// read twice: the first pass checks every line and counts the rows (the npy
// header needs them), and a malformed file ends the command there, before
// OUT is touched; the second pass converts, and OUT is abandoned when it
// does not read the bytes the first pass read (the file changed). A file
// that gives its bytes once (a pipe, a FIFO) is read once and converted as
// it is read; a fault found on the way abandons OUT (what already went down
// a pipe cannot be taken back). npy from such a file into a pipe keeps its
// rows in an anonymous temporary file until their count is known. Memory
// does not grow with the file.
#ifndef GROUPSYNTH_CLI_CONVERT_COMMAND_H_
#define GROUPSYNTH_CLI_CONVERT_COMMAND_H_

#include <span>

#include "base/console.h"

namespace groupsynth {

// Runs the subcommand with the arguments after "convert"; messages go to
// `console` (to standard error when OUT is "-"). Returns the exit status
// (base/exit_status.h): 0 converted (or --help), 1 IN could not be read, is
// malformed or changed, or OUT could not be written, 2 usage error.
int RunConvert(std::span<const char* const> arguments, Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_CONVERT_COMMAND_H_
