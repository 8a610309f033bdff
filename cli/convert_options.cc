/*
 * Turns the arguments after "convert" into a filled ConvertRequest or an exit status. The scan
 * applies the option table to a ConvertCommandLine, one Apply function per option, and leaves IN
 * and OUT as positionals. Checks that involve more than one argument wait until the scan has
 * ended, because options may come in any order. The same table supplies the option list of the
 * help text, so a new option needs a row there and an Apply function.
 */
#include "cli/convert_options.h"

#include <string>
#include <string_view>

#include "base/descriptor_name.h"
#include "base/exit_status.h"
#include "base/option_table.h"
#include "base/stream_identity.h"
#include "cli/run_parameters.h"

namespace groupsynth {

namespace {

constexpr std::string_view ShortUsage =
    "Usage: groupsynth convert IN OUT --format csv|npy (groupsynth convert "
    "--help for more)";

struct ConvertCommandLine {
  // Tells a given --format from the Csv that Format starts with; without this flag a missing
  // --format would silently convert to csv.
  bool HaveFormat = false;
  RowFormat Format = RowFormat::Csv;
  CompressionChoice Compress;
  bool Help = false;
};

using ConvertOption = Option<ConvertCommandLine>;

OptionAction ApplyFormat(std::string_view value, ConvertCommandLine& line,
                         std::string&) {
  // A group file is what convert reads: converting it to itself is refused.
  if (!FindRowFormat(value, line.Format) || line.Format == RowFormat::Group) {
    return OptionAction::Refuse;
  }
  // Set only once the name is accepted, so a refused value never counts as a given format.
  line.HaveFormat = true;
  return OptionAction::Continue;
}

OptionAction ApplyCompress(std::string_view value, ConvertCommandLine& line,
                           std::string& message) {
  // A refused value carries its own explanation, which is passed on through message.
  const CompressionReading reading = ParseCompression(value, line.Compress);
  if (!reading.Accepted()) {
    message = reading.Level.Message();
    return OptionAction::Refuse;
  }
  // A method can be well formed and still be absent from this build, so it gets a message of its
  // own here instead of failing during the conversion.
  if (!CompressionBuiltIn(line.Compress.Method)) {
    message = DescribeMissingCompression(line.Compress.Method);
    return OptionAction::Refuse;
  }
  return OptionAction::Continue;
}

OptionAction ApplyHelp(std::string_view, ConvertCommandLine& line,
                       std::string&) {
  line.Help = true;
  return OptionAction::Stop;
}

constexpr ConvertOption ConvertOptionTable[] = {
    {{"--format", "", "NAME", "csv or npy",
      "the format to write: csv or npy, as a run with --format\n"
      "NAME writes it (required)"},
     ApplyFormat},
    {{"--compress", "", "METHOD[:LEVEL]", CompressionValues,
      "compress the csv as it is written: zstd (levels 1 to 19,\n"
      "default 1) or gzip (1 to 9, default 1), as a run's\n"
      "--compress does. Not for npy."},
     ApplyCompress},
    {{"--help", "-h", "", "", "show this text"}, ApplyHelp},
};

}  // namespace

std::string DescribeConvertUsage() {
  return std::string(
             R"(Usage: groupsynth convert IN OUT --format csv|npy

Converts the group file IN into OUT, the csv or npy file that a run with
--format csv or --format npy writes for the same rows. IN is checked line by
line as "groupsynth inspect" checks it, with the same messages; a file that is
malformed or cannot be read gets one line, "IN:LINE: what is wrong", and OUT
is not touched. A file is read twice (checked whole first); a pipe or FIFO
("-" for standard input) is read once, converted as it is read. IN may be
compressed with zstd or gzip, recognised by its first bytes. OUT replaces
an earlier file of that name only when it is complete; "-" writes to
standard output.

Options:
)") +
         FormatOptionList(
             ListOptionTexts<ConvertCommandLine>(ConvertOptionTable)) +
         R"(
Exit status: 0 converted; 1 IN could not be read, is malformed or changed
while it was read, or OUT could not be written; 2 usage error.

Example:
  groupsynth convert groups.txt groups.csv --format csv
)";
}

std::optional<int> ReadConvertOptions(std::span<const char* const> arguments,
                                      Console& console,
                                      ConvertRequest& command) {
  ConvertCommandLine line;
  std::string message;
  const OptionScanResult scan = ScanOptions<ConvertCommandLine>(
      ConvertOptionTable, arguments, line, message);
  if (const std::optional<int> finished = FinishOptionScan(
          scan, message, "groupsynth convert", DescribeConvertUsage, console)) {
    return finished;
  }
  // Exactly two names are needed: "convert a.txt --format csv" leaves one positional and gets the
  // short usage line.
  if (scan.Positional.size() != 2) {
    ReportLine(console, ShortUsage);
    return ExitUsage;
  }
  command.In = std::string(scan.Positional[0]);
  command.Out = std::string(scan.Positional[1]);
  const std::string& in = command.In;
  const std::string& out = command.Out;
  // OUT's bytes would be mixed with messages if both went to standard output, so the console moves
  // before the checks below can report anything.
  if (WritesToStandardOutput(out)) MoveConsoleToStandardError(console);
  if (!line.HaveFormat) {
    ReportLine(console, "convert needs --format csv or --format npy");
    return ExitUsage;
  }
  const CommandStream streams[] = {{in, false, "", "the input file"},
                                   {out, true, "OUT", ""}};
  if (Status collision = FindStreamCollision(streams); !collision.IsOk()) {
    ReportLine(console, collision.Message());
    return ExitUsage;
  }
  // Checked after the scan so that "--compress zstd --format npy" and the reverse order are
  // refused alike. Without --compress the method is None and npy passes.
  if (line.Format == RowFormat::Npy &&
      line.Compress.Method != Compression::None) {
    ReportLine(console, DescribeNpyCompression());
    return ExitUsage;
  }
  // In and Out were stored before the checks, these two only after them, so a request that comes
  // back with an exit status is partly filled and must not be converted.
  command.Format = line.Format;
  command.Compress = line.Compress;
  return std::nullopt;
}

}  // namespace groupsynth
