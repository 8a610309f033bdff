// One run of the program, from the command line to the finished group file.
//
// Exit statuses:
//   0  the group file is complete
//   1  the run failed: the group file could not be written, the table does
//      not fit in memory, a row could not be generated, or the console could
//      not be written
//   2  usage error, or parameters refused before anything was touched
#ifndef GROUPSYNTH_CLI_RUN_DRIVER_H_
#define GROUPSYNTH_CLI_RUN_DRIVER_H_

#include <istream>
#include <string>
#include <string_view>

#include "base/option_table.h"
#include "cli/console.h"

namespace groupsynth {

inline constexpr int ExitComplete = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// Not an exit status: what FinishOptionScan returns when the command goes on.
inline constexpr int ExitGoOn = -1;

// Ends a command (`command` as it is called: "groupsynth index") whose
// option scan stopped at --help, by writing help(), or at a fault, by
// reporting it (`message` from the scan for a refused value); returns that
// exit status, or ExitGoOn when the scan read every argument.
int FinishOptionScan(const OptionScanResult& scan, const std::string& message,
                     std::string_view command, std::string (*help)(),
                     Console& console);

// Runs the program with its command line; the dialogue, when there is one,
// reads `in`. Returns the exit status. Messages go to `console`.
int RunGroupSynth(int argc, const char* const* argv, std::istream& in,
                  Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_RUN_DRIVER_H_
