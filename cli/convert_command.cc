/*
 * Runs the convert subcommand in two steps: a status from the option reader ends it, otherwise the
 * conversion's own status is returned.
 */
#include "cli/convert_command.h"

#include <optional>
#include <span>

#include "cli/convert_options.h"
#include "convert/convert_file.h"

namespace groupsynth {

int RunConvert(std::span<const char* const> arguments, Console& console) {
  ConvertRequest request;
  if (const std::optional<int> ended =
          ReadConvertOptions(arguments, console, request)) {
    return *ended;
  }
  return ConvertGroupFile(request, console);
}

}  // namespace groupsynth
