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

#include "base/compression.h"
#include "base/console.h"
#include "output/row_format.h"

namespace groupsynth {

struct ConvertOptions {
  std::string In;
  std::string Out;
  RowFormat Format = RowFormat::Csv;  // csv or npy
  CompressionChoice Compress;         // Method None without --compress
};

// Reads the arguments after "convert". Returns nothing when the command
// goes on, or the exit status (base/exit_status.h) of what it reported on
// `console`: the help, or a usage error. Moves the console to standard
// error when OUT is standard output, before any message about the options
// that follow IN and OUT.
std::optional<int> ReadConvertOptions(std::span<const char* const> arguments,
                                      Console& console,
                                      ConvertOptions& options);

// The text of "groupsynth convert --help".
std::string DescribeConvertUsage();

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_CONVERT_OPTIONS_H_
