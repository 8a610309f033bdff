// The command line of "groupsynth inspect": one file name ("-" for standard
// input) and the options
// --svg OUT, --columns I,J, --format text|json, --skyline, --prefer min|max,
// --skyline-out OUT and --help (or -h). An option
// takes its value as "--svg=OUT" or as the next argument; options may stand
// before or after the file name, "--" ends them, and a later option of the
// same name replaces an earlier one (the rules of base/option_table.h).
#ifndef GROUPSYNTH_INSPECT_INSPECT_OPTIONS_H_
#define GROUPSYNTH_INSPECT_INSPECT_OPTIONS_H_

#include <cstdint>
#include <span>
#include <string>

#include "groupsynth/status.h"
#include "skyline/skyline.h"

namespace groupsynth {

// The --svg name that stands for standard output.
inline constexpr const char* SvgStandardOutputName = "-";

enum class ReportFormat { Text, Json };

struct InspectOptions {
  std::string FileName;      // the group file to inspect
  bool WantSvg = false;      // --svg given
  std::string SvgName;       // where the scatter plot goes
  std::int32_t ColumnX = 1;  // --columns I,J: the plotted value columns
  std::int32_t ColumnY = 2;
  ReportFormat Format = ReportFormat::Text;
  bool WantSkyline = false;  // --skyline, or implied by --skyline-out
  SkylinePreference Prefer = SkylinePreference::Min;
  bool WantSkylineOut = false;  // --skyline-out given
  std::string SkylineOutName;   // where the skyline rows' lines go
};

enum class InspectRequest {
  Inspect,     // options read
  Help,        // --help
  UsageError,  // Failure says what is wrong
};

// What ReadInspectOptions read: the request, and for UsageError an
// InvalidArgument Failure whose line says what is wrong (exit status 2).
struct InspectReading {
  InspectRequest Request = InspectRequest::Inspect;
  Status Failure;
};

// Reads the arguments that follow "inspect".
InspectReading ReadInspectOptions(std::span<const char* const> arguments,
                                  InspectOptions& options);

// The text of "groupsynth inspect --help"; its option list is
// ListInspectOptions().
std::string DescribeInspectUsage();

// The option list of "inspect --help", made from the table the options are
// read by.
std::string ListInspectOptions();

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_INSPECT_OPTIONS_H_
