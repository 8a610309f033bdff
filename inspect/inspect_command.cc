#include "inspect/inspect_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/message_quote.h"
#include "inspect/group_scan.h"
#include "inspect/group_summary.h"
#include "inspect/inspect_options.h"
#include "inspect/inspect_report.h"
#include "inspect/plot_pass.h"
#include "inspect/scatter_svg.h"

namespace groupsynth {

namespace {

// The state of one inspection, step after step.
struct Inspection {
  InspectOptions Options;
  GroupScan Scan;
  GroupSummary Summary;
  ScatterPlot Plot;
  std::string Message;    // what went wrong, once a step fails
  std::int64_t Line = 0;  // the line at fault, 0 when it is not a line's
};

bool WritesSvgToStandardOutput(const InspectOptions& options) {
  return options.WantSvg && options.SvgName == SvgStandardOutputName;
}

InspectOutcome Fail(InspectOutcome outcome, const Inspection& inspection,
                    InspectOutput& output) {
  output.Text = inspection.Options.Format == ReportFormat::Json
                    ? FormatJsonFailure(inspection.Options.FileName,
                                        inspection.Line, inspection.Message)
                    : inspection.Message + "\n";
  return outcome;
}

// Whether the SVG would go to the file being inspected.
bool SvgOverwritesInput(const InspectOptions& options,
                        const LineReader& reader) {
  struct stat target {};
  const bool found = WritesSvgToStandardOutput(options)
                         ? fstat(STDOUT_FILENO, &target) == 0
                         : stat(options.SvgName.c_str(), &target) == 0;
  return found && target.st_dev == reader.Identity().st_dev &&
         target.st_ino == reader.Identity().st_ino;
}

std::string DescribeSvgOverwrite(const InspectOptions& options) {
  if (WritesSvgToStandardOutput(options)) {
    return "--svg -: standard output is the inspected file; send it "
           "elsewhere";
  }
  return "--svg " + QuoteForMessage(options.SvgName) +
         " names the inspected file; choose another name";
}

// Whether the file has the columns --columns asks to plot.
bool HasPlotColumns(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  const std::int32_t columns = inspection.Summary.Columns;
  if (options.ColumnX <= columns && options.ColumnY <= columns) return true;
  inspection.Message = "--columns " + std::to_string(options.ColumnX) + "," +
                       std::to_string(options.ColumnY) + ": " +
                       QuoteForMessage(options.FileName) + " has " +
                       std::to_string(columns) + " value column" +
                       (columns == 1 ? "" : "s");
  return false;
}

// Reads the open file for the report and, with --svg, for the plot: once,
// or twice when the file can be read again.
InspectOutcome ReadGroupFile(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  GroupScan& scan = inspection.Scan;
  const bool ok =
      options.WantSvg && !scan.Reader.CanRewind()
          ? SummarizeAndDrawGroupScan(scan, options.ColumnX, options.ColumnY,
                                      inspection.Summary, inspection.Plot,
                                      inspection.Message)
          : SummarizeGroupScan(scan, inspection.Summary, inspection.Message);
  if (!ok) {
    inspection.Line = scan.FailedLine;
    return InspectOutcome::Failed;
  }
  if (!options.WantSvg) return InspectOutcome::Reported;
  if (!HasPlotColumns(inspection)) return InspectOutcome::UsageError;
  if (!scan.Reader.CanRewind()) return InspectOutcome::Reported;
  if (!RewindGroupScan(scan, inspection.Message) ||
      !DrawGroupScan(scan, inspection.Summary, options.ColumnX, options.ColumnY,
                     inspection.Plot, inspection.Message)) {
    inspection.Line = scan.FailedLine;
    return InspectOutcome::Failed;
  }
  return InspectOutcome::Reported;
}

// Writes `content` to the file `name`. A failed write leaves no partial
// regular file behind.
bool WriteSvgFile(const std::string& name, const std::string& content,
                  std::string& message) {
  errno = 0;
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) {
    message = "Cannot create SVG file " + QuoteForMessage(name) + ": " +
              std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  const bool written =
      std::fwrite(content.data(), 1, content.size(), file) == content.size() &&
      std::fflush(file) == 0;
  int reason = written ? 0 : errno;
  const bool closed = std::fclose(file) == 0;
  if (!closed && written) reason = errno;
  if (written && closed) return true;
  struct stat info {};
  if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    unlink(name.c_str());
  }
  message = "Cannot write SVG file " + QuoteForMessage(name) + ": " +
            std::strerror(reason != 0 ? reason : EIO);
  return false;
}

// Writes `content` to standard output. On failure sets `errorNumber`.
bool WriteToStandardOutput(const std::string& content, int& errorNumber) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote =
        write(STDOUT_FILENO, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      errorNumber = wrote < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Draws the SVG and writes it where --svg says. A reader of standard output
// that stops early (a closed pipe) ends the inspection without a message.
bool WriteSvg(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  double correlation = 0.0;
  const bool haveCorrelation =
      ComputeCorrelation(inspection.Summary.Moments, options.ColumnX - 1,
                         options.ColumnY - 1, correlation);
  const std::string svg =
      FinishScatterPlot(inspection.Plot, options.FileName,
                        inspection.Summary.Rows, haveCorrelation, correlation);
  if (!WritesSvgToStandardOutput(options)) {
    return WriteSvgFile(options.SvgName, svg, inspection.Message);
  }
  int errorNumber = 0;
  if (WriteToStandardOutput(svg, errorNumber)) return true;
  if (errorNumber != EPIPE) {
    inspection.Message = std::string("Cannot write SVG to standard output: ") +
                         std::strerror(errorNumber);
  }
  return false;
}

// The steps after the command line: open, read, draw, report.
InspectOutcome Inspect(Inspection& inspection, InspectOutput& output) {
  const InspectOptions& options = inspection.Options;
  if (!OpenGroupScan(options.FileName, inspection.Scan, inspection.Message)) {
    return Fail(InspectOutcome::Failed, inspection, output);
  }
  LineReader& reader = inspection.Scan.Reader;
  if (options.WantSvg && SvgOverwritesInput(options, reader)) {
    inspection.Message = DescribeSvgOverwrite(options);
    return Fail(InspectOutcome::UsageError, inspection, output);
  }
  // A second pass will compare the bytes it reads with the first's.
  if (options.WantSvg && reader.CanRewind()) reader.HashBytes();
  const InspectOutcome read = ReadGroupFile(inspection);
  if (read != InspectOutcome::Reported) return Fail(read, inspection, output);
  if (options.WantSvg && !WriteSvg(inspection)) {
    if (inspection.Message.empty()) return InspectOutcome::Failed;
    return Fail(InspectOutcome::Failed, inspection, output);
  }
  output.Text = options.Format == ReportFormat::Json
                    ? FormatJsonReport(options.FileName, inspection.Summary)
                    : FormatTextReport(options.FileName, inspection.Summary);
  return InspectOutcome::Reported;
}

}  // namespace

InspectOutcome RunInspect(int argc, const char* const* argv,
                          InspectOutput& output) {
  Inspection inspection;
  switch (
      ReadInspectOptions(argc, argv, inspection.Options, inspection.Message)) {
    case InspectRequest::Inspect:
      break;
    case InspectRequest::Help:
      output.Text = DescribeInspectUsage();
      return InspectOutcome::Reported;
    case InspectRequest::UsageError:
      output.OnStandardError = WritesSvgToStandardOutput(inspection.Options);
      return Fail(InspectOutcome::UsageError, inspection, output);
  }
  output.OnStandardError = WritesSvgToStandardOutput(inspection.Options);
  return Inspect(inspection, output);
}

}  // namespace groupsynth
