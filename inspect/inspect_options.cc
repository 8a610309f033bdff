/*
 * Turns the arguments after "inspect" into an InspectOptions, a request for help or a usage error.
 * One table pairs the texts of each option with the function that applies its value, so scanning
 * and the --help list work from the same entries. Those functions write into an
 * InspectCommandLine, which starts as a copy of the caller's options and also notes whether
 * --columns and --prefer were given. Checks that involve two options wait until the scan has
 * ended, because options may come in any order.
 */
#include "inspect/inspect_options.h"

#include <span>
#include <string_view>

#include "base/decimal.h"
#include "base/option_table.h"

namespace groupsynth {

namespace {

// Serves as the whole message when the command line does not hold exactly one file name.
constexpr const char* ShortUsage =
    "Usage: groupsynth inspect FILE [--svg OUT] [--columns I,J] "
    "[--format json] (groupsynth inspect --help for more)";

// Reads "I,J": two different column numbers from 1 to 2147483647.
bool ParseColumns(std::string_view text, std::int32_t& x, std::int32_t& y) {
  // Only the first comma splits the text: "2,5" gives "2" and "5", while "1,2,3" leaves "2,3" for
  // ParseDecimal to judge as one number.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const auto first =
      ParseDecimal<std::int32_t>(text.substr(0, comma), 1, INT32_MAX);
  const auto second =
      ParseDecimal<std::int32_t>(text.substr(comma + 1), 1, INT32_MAX);
  // Both numbers are checked before either is stored, so a refused text such as "3,3" leaves x and
  // y as they were.
  if (!first || !second || *first == *second) return false;
  x = *first;
  y = *second;
  return true;
}

// What the options of "inspect" leave behind.
struct InspectCommandLine {
  InspectOptions Options;
  // Needed because the columns have defaults: "--columns 1,2" leaves the same ColumnX and ColumnY
  // as no option at all, yet without --svg it must be refused.
  bool HaveColumns = false;
  // Likewise tells "--prefer min" from the default Min.
  bool HavePrefer = false;
};

using InspectOption = Option<InspectCommandLine>;

// Refuses an empty name, as in "--svg=", with a message of its own. The name "-" is stored like
// any other; nothing here treats it specially.
OptionAction ApplySvg(std::string_view value, InspectCommandLine& line,
                      std::string& message) {
  if (value.empty()) {
    message = "--svg needs a file name";
    return OptionAction::Refuse;
  }
  line.Options.WantSvg = true;
  // SvgName is a std::string, so this copies the characters and does not depend on how long the
  // view lives. A second --svg overwrites the first name.
  line.Options.SvgName = value;
  return OptionAction::Continue;
}

OptionAction ApplyColumns(std::string_view value, InspectCommandLine& line,
                          std::string&) {
  if (!ParseColumns(value, line.Options.ColumnX, line.Options.ColumnY)) {
    return OptionAction::Refuse;
  }
  // Set only after the numbers were accepted; a refusal changes nothing in the line.
  line.HaveColumns = true;
  return OptionAction::Continue;
}

// The match is exact, so "JSON" is refused. Accepting "text", although it is the default, lets a
// later "--format text" undo an earlier "--format json".
OptionAction ApplyFormat(std::string_view value, InspectCommandLine& line,
                         std::string&) {
  if (value == "text") {
    line.Options.Format = ReportFormat::Text;
  } else if (value == "json") {
    line.Options.Format = ReportFormat::Json;
  } else {
    return OptionAction::Refuse;
  }
  return OptionAction::Continue;
}

// Takes no value, and no option sets the flag back to false, so repeating it is harmless.
OptionAction ApplySkyline(std::string_view, InspectCommandLine& line,
                          std::string&) {
  line.Options.WantSkyline = true;
  return OptionAction::Continue;
}

OptionAction ApplyPrefer(std::string_view value, InspectCommandLine& line,
                         std::string&) {
  if (value == "min") {
    line.Options.Prefer = SkylinePreference::Min;
  } else if (value == "max") {
    line.Options.Prefer = SkylinePreference::Max;
  } else {
    return OptionAction::Refuse;
  }
  // Set for "min" as well as "max", so the check after the scan treats both alike.
  line.HavePrefer = true;
  return OptionAction::Continue;
}

OptionAction ApplySkylineOut(std::string_view value, InspectCommandLine& line,
                             std::string& message) {
  if (value.empty()) {
    message = "--skyline-out needs a file name";
    return OptionAction::Refuse;
  }
  // Setting WantSkyline here is what makes "--skyline-out OUT --prefer max" pass the later check
  // without --skyline.
  line.Options.WantSkyline = true;
  line.Options.WantSkylineOut = true;
  line.Options.SkylineOutName = value;
  return OptionAction::Continue;
}

// The one option function here that returns Stop; it leaves both the line and the message alone.
OptionAction ApplyHelp(std::string_view, InspectCommandLine&, std::string&) {
  return OptionAction::Stop;
}

// The options of "inspect", in the order --help lists them.
constexpr InspectOption InspectOptionTable[] = {
    {{"--svg", "", "OUT", "a file name",
      "also write a scatter plot of two columns to OUT, as SVG:\n"
      "a dot per plain row, a segment from low to high per range\n"
      "row; more than 20000 rows are thinned to every n-th row\n"
      "(a file read once: n a power of two). OUT \"-\" is standard\n"
      "output; the report then goes to standard error"},
     ApplySvg},
    {{"--columns", "", "I,J", "two different column numbers I,J from 1",
      "the columns on the x and y axes (default 1,2)"},
     ApplyColumns},
    {{"--format", "", "json", "text or json",
      "the report as JSON (default: --format text); a failure\n"
      "is then a JSON object {\"file\", \"line\", \"message\"}"},
     ApplyFormat},
    {{"--skyline", "", "", "",
      "also report the skyline: the rows that no other row\n"
      "dominates (at least as good in every column, better in\n"
      "one), and the size independent columns would give"},
     ApplySkyline},
    {{"--prefer", "", "max", "min or max",
      "larger values are better for --skyline (default: --prefer\n"
      "min, smaller is better)"},
     ApplyPrefer},
    {{"--skyline-out", "", "OUT", "a file name",
      "also write the skyline rows' lines, unchanged and in file\n"
      "order, to OUT (a list of lines, not a group file); implies\n"
      "--skyline. OUT \"-\" is standard output; the report then\n"
      "goes to standard error"},
     ApplySkylineOut},
    {{"--help", "-h", "", "", "show this text"}, ApplyHelp},
};

// Reads the arguments as ReadInspectOptions does; `message` says what is
// wrong for UsageError.
InspectRequest ReadInspectArguments(std::span<const char* const> arguments,
                                    InspectOptions& options,
                                    std::string& message) {
  InspectCommandLine line;
  // Starting from the caller's values keeps whatever the arguments do not mention.
  line.Options = options;
  const OptionScanResult scan = ScanOptions<InspectCommandLine>(
      InspectOptionTable, arguments, line, message);
  // Copied back before the outcome is looked at, so even after a usage error the caller sees the
  // options that were applied, for instance a --format json that decides how the error is to be
  // shown.
  options = line.Options;
  // Help returns before the checks below, so "--help" needs no file name and may stand beside a
  // --columns without --svg.
  switch (EndOptionScan(scan, message, "groupsynth inspect")) {
    case ScanEnding::GoOn:
      break;
    case ScanEnding::Help:
      return InspectRequest::Help;
    case ScanEnding::Fault:
      return InspectRequest::UsageError;
  }
  // Catches no file name as well as two or more.
  if (scan.Positional.size() != 1) {
    message = ShortUsage;
    return InspectRequest::UsageError;
  }
  // Tests what was typed, not the column values: "FILE --columns 2,3" is refused, "FILE --columns
  // 2,3 --svg OUT" goes on.
  if (line.HaveColumns && !options.WantSvg) {
    message =
        "--columns chooses the columns of the --svg plot; give --svg OUT "
        "as well";
    return InspectRequest::UsageError;
  }
  if (line.HavePrefer && !options.WantSkyline) {
    message =
        "--prefer chooses what is better for the skyline; give --skyline "
        "as well";
    return InspectRequest::UsageError;
  }
  // Stored last, so FileName is set only when the request is Inspect; after Help or UsageError it
  // keeps the caller's value.
  options.FileName = scan.Positional[0];
  return InspectRequest::Inspect;
}

}  // namespace

// The message becomes a Status only for UsageError. Inspect and Help carry a default Status, so
// callers should branch on Request first.
InspectReading ReadInspectOptions(std::span<const char* const> arguments,
                                  InspectOptions& options) {
  std::string message;
  const InspectRequest request =
      ReadInspectArguments(arguments, options, message);
  if (request != InspectRequest::UsageError) return {request, Status()};
  return {request, Status::Failure(StatusCode::InvalidArgument, message)};
}

// A new table entry shows up in this list without a change here.
std::string ListInspectOptions() {
  return FormatOptionList(
      ListOptionTexts<InspectCommandLine>(InspectOptionTable));
}

// The option list is joined in between two raw literals. The usage lines and the prose are written
// by hand, so a change to the table does not reach them. Inside the literals "\n" stays a visible
// backslash and n, and a closing parenthesis followed directly by a double quote would end the
// text early.
std::string DescribeInspectUsage() {
  return std::string(
             R"(Usage: groupsynth inspect FILE [--svg OUT] [--columns I,J] [--format json]
                          [--skyline] [--prefer max] [--skyline-out OUT]

Checks that FILE is a well-formed group file and reports on it: rows, value
columns, range rows, and for each column count, min, max, mean and standard
deviation (sample, divisor count - 1; for the range column also of the ranges'
low ends, high ends and widths), and the Pearson correlation matrix of the
columns (column 1 of a range row at its midpoint). FILE "-" is standard input.
A regular file is read twice when --svg is given (the second pass fails if the
file changed), once otherwise; standard input, pipes and FIFOs are read once.
A file compressed with zstd or gzip is recognised by its first bytes, whatever
its name, and decompressed as it is read. Memory does not grow with the file's size, except with --skyline.

With --skyline the report also gives the skyline's size and share of the
rows, and the size expected of as many rows with independent, continuous
columns (A(n, d) = sum over k = 1..n of A(k, d - 1) / k, A(n, 1) = 1). Column
1 of a range row counts at its midpoint. The skyline is found on every core
and needs the rows in memory: 16 x columns + 32 bytes a row (and the file's
size again with --skyline-out); a file whose rows do not fit is refused.
With --svg the plot then marks the skyline rows.

A malformed file gets one line, "FILE:LINE: what is wrong", and nothing else.
The checks: row numbers 1, 2, 3 ... in order; the same number of value
columns, each after one tab, on every line (1 MiB a line); values with digits,
"." and six decimals (no sign, no exponent); ranges "low-high", smaller value
first, only in column 1 and only in a block of lines at the top; a line end
after every line ("\n", or "\r\n").

Options:
)") + ListInspectOptions() +
         R"(
Exit status: 0 report written; 1 the file could not be read or is malformed,
OUT could not be written, or the skyline's rows do not fit in memory; 2 usage
error, or --columns beyond the file's columns.

Example:
  groupsynth --seed 1 2 2000 0.1 A anti.txt
  groupsynth inspect anti.txt --svg anti.svg
  groupsynth inspect anti.txt --skyline --skyline-out anti-skyline.txt
  groupsynth --seed 1 2 2000 0.1 A - | groupsynth inspect - --format json
)";
}

}  // namespace groupsynth
