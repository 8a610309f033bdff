#include "cli/convert_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/option_table.h"
#include "cli/run_driver.h"
#include "inspect/group_scan.h"
#include "output/csv_row.h"
#include "output/npy_row.h"
#include "output/row_format.h"

namespace groupsynth {

namespace {

constexpr std::string_view ShortUsage =
    "Usage: groupsynth convert IN OUT --format csv|npy (groupsynth convert "
    "--help for more)";

// Output is handed to the file in pieces of about this size.
constexpr std::size_t FlushBytes = std::size_t{1} << 20;

struct ConvertCommandLine {
  bool HaveFormat = false;
  RowFormat Format = RowFormat::Csv;
  bool Help = false;
};

using ConvertOption = Option<ConvertCommandLine>;

OptionAction ApplyFormat(std::string_view value, ConvertCommandLine& line,
                         std::string&) {
  // A group file is what convert reads: converting it to itself is refused.
  if (!FindRowFormat(value, line.Format) || line.Format == RowFormat::Group) {
    return OptionAction::Refuse;
  }
  line.HaveFormat = true;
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
    {{"--help", "-h", "", "", "show this text"}, ApplyHelp},
};

std::string DescribeExitUsage() {
  return std::string(
             R"(Usage: groupsynth convert IN OUT --format csv|npy

Converts the group file IN into OUT, the csv or npy file that a run with
--format csv or --format npy writes for the same rows. IN is checked line by
line as "groupsynth inspect" checks it, with the same messages; a file that is
malformed or cannot be read gets one line, "IN:LINE: what is wrong", and OUT
is not touched. IN is read twice (the npy header needs the row count), so it
must be a file, not a pipe. OUT replaces an earlier file of that name only
when it is complete; "-" writes to standard output.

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

// Whether `a` and `b` name the same existing file.
bool NameSameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// What the first pass found.
struct GroupShape {
  std::int64_t Rows = 0;
  std::int32_t Columns = 0;
  std::int64_t RangeRows = 0;
};

bool MeasureGroupFile(const std::string& name, GroupShape& shape,
                      std::string& message) {
  GroupScan scan;
  if (!OpenGroupScan(name, scan, message)) return false;
  for (;;) {
    switch (ScanNextLine(scan, message)) {
      case ScanStep::Line:
        break;
      case ScanStep::End:
        shape = {scan.Check.Lines, scan.Check.Columns, scan.Check.RangeLines};
        return true;
      case ScanStep::Failed:
        return false;
    }
  }
}

// Appends the converted line last read by `scan`.
void AppendConvertedLine(RowFormat format, const GroupScan& scan,
                         std::string& out) {
  if (format == RowFormat::Csv) {
    std::string_view text = scan.Text;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    AppendCsvLineOfGroupLine(out, text);
    return;
  }
  const GroupLine& line = scan.Line;
  const std::size_t start = out.size();
  out.resize(start + 8 * (line.Values.size() + 1));
  char* bytes = out.data() + start;
  bytes = StoreNpyDouble(bytes, line.IsRange ? line.Low : line.Values[0]);
  bytes = StoreNpyDouble(bytes, line.IsRange ? line.High : line.Values[0]);
  for (std::size_t c = 1; c < line.Values.size(); ++c) {
    bytes = StoreNpyDouble(bytes, line.Values[c]);
  }
}

// The second pass: converts `in`, shaped as `shape`, into the open `file`.
// On failure the file is abandoned and `message` says why.
bool ConvertGroupFile(const std::string& in, const GroupShape& shape,
                      RowFormat format, AtomicFile& file,
                      std::string& message) {
  const std::string changed =
      QuoteForMessage(in) + " changed while it was being read";
  GroupScan scan;
  if (!OpenGroupScan(in, scan, message)) {
    AbandonAtomicFile(file);
    return false;
  }
  std::string out = FormatFileStart(format, shape.Rows, 0, shape.Columns + 1);
  for (;;) {
    const ScanStep step = ScanNextLine(scan, message);
    if (step == ScanStep::Failed) {
      message = changed + ": " + message;
      AbandonAtomicFile(file);
      return false;
    }
    if (step == ScanStep::End) break;
    if (scan.Check.Lines > shape.Rows || scan.Check.Columns != shape.Columns ||
        scan.Line.IsRange != (scan.Check.Lines <= shape.RangeRows)) {
      message = changed;
      AbandonAtomicFile(file);
      return false;
    }
    AppendConvertedLine(format, scan, out);
    if (out.size() >= FlushBytes) {
      if (!WriteAtomicFile(file, out.data(), out.size(), message)) return false;
      out.clear();
    }
  }
  if (scan.Check.Lines != shape.Rows) {
    message = changed;
    AbandonAtomicFile(file);
    return false;
  }
  return WriteAtomicFile(file, out.data(), out.size(), message) &&
         CommitAtomicFile(file, message);
}

}  // namespace

int RunConvert(int argc, const char* const* argv, Console& console) {
  ConvertCommandLine line;
  std::string message;
  const std::span<const char* const> arguments(
      argv, static_cast<std::size_t>(argc > 0 ? argc : 0));
  const OptionScanResult scan = ScanOptions<ConvertCommandLine>(
      ConvertOptionTable, arguments, line, message);
  switch (scan.Outcome) {
    case OptionScan::Done:
      break;
    case OptionScan::Stopped:
      WriteConsole(console, DescribeExitUsage());
      return console.Failed ? ExitFailed : ExitComplete;
    case OptionScan::Refused:
      ReportLine(console, message);
      return ExitUsage;
    case OptionScan::UnknownOption:
      ReportLine(console, "Unknown option " + QuoteForMessage(scan.Name) +
                              " (groupsynth convert --help lists the options)");
      return ExitUsage;
    case OptionScan::MissingValue:
      ReportLine(console, std::string(scan.Name) + " needs a value: " +
                              std::string(scan.Text->Accepts));
      return ExitUsage;
  }
  if (scan.Positional.size() != 2) {
    ReportLine(console, ShortUsage);
    return ExitUsage;
  }
  const std::string in(scan.Positional[0]);
  const std::string out(scan.Positional[1]);
  if (WritesToStandardOutput(out)) MoveConsoleToStandardError(console);
  if (!line.HaveFormat) {
    ReportLine(console, "convert needs --format csv or --format npy");
    return ExitUsage;
  }
  if (NameSameFile(in, out)) {
    ReportLine(console, "OUT " + QuoteForMessage(out) +
                            " names the input file; choose another name");
    return ExitUsage;
  }

  GroupShape shape;
  if (!MeasureGroupFile(in, shape, message)) {
    ReportLine(console, message);
    return ExitFailed;
  }
  AtomicFile file;
  AtomicFileOptions fileOptions;
  fileOptions.Kind = std::string(NameRowFormat(line.Format)) + " file";
  if (!OpenAtomicFile(out, file, message, fileOptions)) {
    ReportLine(console, message);
    return ExitFailed;
  }
  if (!ConvertGroupFile(in, shape, line.Format, file, message)) {
    // A reader of standard output that stops early ends the command quietly.
    if (file.ErrorNumber() != EPIPE || !file.WritesStandardOutput()) {
      ReportLine(console, message);
    }
    return ExitFailed;
  }
  return console.Failed ? ExitFailed : ExitComplete;
}

}  // namespace groupsynth
