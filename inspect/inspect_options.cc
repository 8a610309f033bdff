#include "inspect/inspect_options.h"

#include <string_view>
#include <vector>

namespace groupsynth {

namespace {

constexpr const char* ShortUsage =
    "Usage: groupsynth inspect FILE [--svg OUT] [--columns I,J] "
    "[--format json] (groupsynth inspect --help for more)";

bool IsOption(std::string_view argument) {
  return (argument.size() > 2 && argument.substr(0, 2) == "--") ||
         argument == "-h";
}

std::string Quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// Reads a column number: decimal digits, no sign, from 1 to 2147483647.
bool ParseColumn(std::string_view text, std::int32_t& column) {
  if (text.empty()) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
  }
  if (value < 1) return false;
  column = static_cast<std::int32_t>(value);
  return true;
}

bool ParseColumns(std::string_view text, std::int32_t& x, std::int32_t& y) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  return ParseColumn(text.substr(0, comma), x) &&
         ParseColumn(text.substr(comma + 1), y) && x != y;
}

}  // namespace

InspectRequest ReadInspectOptions(int argc, const char* const* argv,
                                  InspectOptions& options,
                                  std::string& message) {
  std::vector<std::string_view> files;
  bool optionsEnded = false;
  bool haveColumns = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !IsOption(argument)) {
      files.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    if (name == "--help" || name == "-h") return InspectRequest::Help;
    if (name != "--svg" && name != "--columns" && name != "--format") {
      message = "Unknown option " + Quote(name) +
                " (groupsynth inspect --help lists the options)";
      return InspectRequest::UsageError;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      message = std::string(name) + " needs a value (groupsynth inspect " +
                "--help lists the options)";
      return InspectRequest::UsageError;
    }
    if (name == "--svg") {
      if (value.empty()) {
        message = "--svg needs a file name";
        return InspectRequest::UsageError;
      }
      options.WantSvg = true;
      options.SvgName = value;
    } else if (name == "--columns") {
      if (!ParseColumns(value, options.ColumnX, options.ColumnY)) {
        message =
            "--columns needs two different column numbers I,J from 1, "
            "not " +
            Quote(value);
        return InspectRequest::UsageError;
      }
      haveColumns = true;
    } else if (value == "text") {
      options.Format = ReportFormat::Text;
    } else if (value == "json") {
      options.Format = ReportFormat::Json;
    } else {
      message = "--format needs text or json, not " + Quote(value);
      return InspectRequest::UsageError;
    }
  }
  if (files.size() != 1) {
    message = ShortUsage;
    return InspectRequest::UsageError;
  }
  if (haveColumns && !options.WantSvg) {
    message =
        "--columns chooses the columns of the --svg plot; give --svg OUT "
        "as well";
    return InspectRequest::UsageError;
  }
  options.FileName = files[0];
  return InspectRequest::Inspect;
}

const char* DescribeInspectUsage() {
  return R"(Usage: groupsynth inspect FILE [--svg OUT] [--columns I,J] [--format json]

Checks that FILE is a well-formed group file and reports on it: rows, value
columns, range rows, and for each column count, min, max, mean and standard
deviation (sample, divisor count - 1; for the range column also of the ranges'
low ends, high ends and widths), and the Pearson correlation matrix of the
columns (column 1 of a range row at its midpoint). FILE "-" is standard input.
A regular file is read twice when --svg is given (the second pass fails if the
file changed), once otherwise; standard input, pipes and FIFOs are read once.
Memory does not grow with the file's size.

A malformed file gets one line, "FILE:LINE: what is wrong", and nothing else.
The checks: row numbers 1, 2, 3 ... in order; the same number of value
columns, each after one tab, on every line (at most 1000); values with digits,
"." and six decimals (no sign, no exponent); ranges "low-high", smaller value
first, only in column 1 and only in a block of lines at the top; a line end
after every line ("\n", or "\r\n").

Options:
  --svg OUT        also write a scatter plot of two columns to OUT, as SVG:
                   a dot per plain row, a segment from low to high per range
                   row; more than 20000 rows are thinned to every n-th row
                   (a file read once: n a power of two). OUT "-" is standard
                   output; the report then goes to standard error
  --columns I,J    the columns on the x and y axes (default 1,2)
  --format json    the report as JSON (default: --format text); a failure
                   is then a JSON object {"file", "line", "message"}
  --help, -h       show this text

Exit status: 0 report written; 1 the file could not be read or is malformed,
or OUT could not be written; 2 usage error, or --columns beyond the file's
columns.

Example:
  groupsynth --seed 1 2 2000 0.1 A anti.txt
  groupsynth inspect anti.txt --svg anti.svg
  groupsynth --seed 1 2 2000 0.1 A - | groupsynth inspect - --format json
)";
}

}  // namespace groupsynth
