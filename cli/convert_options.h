// The command line of "groupsynth convert": IN, OUT and the options
// --format csv|npy (required), --compress METHOD[:LEVEL] and --help (or -h),
// read by the rules of base/option_table.h (options before, between or after
// IN and OUT, "--" ends them). OUT may not be IN (base/stream_identity.h),
// and npy takes no --compress.
#ifndef GROUPSYNTH_CLI_CONVERT_OPTIONS_H_
#define GROUPSYNTH_CLI_CONVERT_OPTIONS_H_

#include <optional>
#include <span>
#include <string>

#include "base/console.h"
#include "convert/convert_file.h"

namespace groupsynth {

// Reads the arguments after "convert" into `request` (Compress's Method is
// None without --compress). Returns nothing when the command goes on, or the
// exit status (base/exit_status.h) of what it reported on `console`: the help,
// or a usage error. Moves the console to standard error when OUT is standard
// output, before any message about the options that follow IN and OUT.
std::optional<int> ReadConvertOptions(std::span<const char* const> arguments,
                                      Console& console,
                                      ConvertRequest& request);

// The text of "groupsynth convert --help".
std::string DescribeConvertUsage();

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_CONVERT_OPTIONS_H_
