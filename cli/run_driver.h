// One run of the program, from the command line to the finished group file.
//
// Exit statuses (base/exit_status.h):
//   0  the group file is complete
//   1  the run failed: the group file could not be written, the table does
//      not fit in memory, a row could not be generated, or the console could
//      not be written
//   2  usage error, or parameters refused before anything was touched
#ifndef GROUPSYNTH_CLI_RUN_DRIVER_H_
#define GROUPSYNTH_CLI_RUN_DRIVER_H_

#include <istream>

#include "base/console.h"
#include "base/exit_status.h"

namespace groupsynth {

// Runs the program with its command line (not a subcommand's: main hands
// those to their commands); the dialogue, when there is one, reads `in`.
// Returns the exit status. Messages go to `console`.
int RunGroupSynth(int argc, const char* const* argv, std::istream& in,
                  Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_RUN_DRIVER_H_
