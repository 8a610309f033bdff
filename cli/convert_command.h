// "groupsynth convert IN OUT --format csv|npy": convert_options.h reads the
// command line, and ConvertGroupFile (convert/convert_file.h) converts: IN
// read and checked as "groupsynth inspect" checks it, OUT written as a run
// writes its file, once or in two passes.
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
