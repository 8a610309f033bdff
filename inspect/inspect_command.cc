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
#include "inspect/skyline_command.h"

namespace groupsynth {

namespace {

// The state of one inspection, step after step.
struct Inspection {
  InspectOptions Options;
  GroupScan Scan;
  GroupSummary Summary;
  ScatterPlot Plot;
  SkylineRun Skyline;     // with --skyline
  std::string Message;    // what went wrong, once a step fails
  std::int64_t Line = 0;  // the line at fault, 0 when it is not a line's
};

bool WritesSvgToStandardOutput(const InspectOptions& options) {
  return options.WantSvg && options.SvgName == SvgStandardOutputName;
}

bool WritesSkylineToStandardOutput(const InspectOptions& options) {
  return options.WantSkylineOut &&
         options.SkylineOutName == SvgStandardOutputName;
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

// Whether --skyline-out would go to the file being inspected or to the
// SVG's file; sets the message when it would.
bool SkylineOutCollides(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  if (!options.WantSkylineOut) return false;
  const std::string quoted =
      "--skyline-out " + QuoteForMessage(options.SkylineOutName);
  if (WritesSkylineToStandardOutput(options)) {
    if (!WritesSvgToStandardOutput(options)) return false;
    inspection.Message =
        "--svg - and --skyline-out - both ask for standard "
        "output; send one elsewhere";
    return true;
  }
  struct stat target {};
  struct stat svg {};
  const LineReader& reader = inspection.Scan.Reader;
  const bool found = stat(options.SkylineOutName.c_str(), &target) == 0;
  if (found && target.st_dev == reader.Identity().st_dev &&
      target.st_ino == reader.Identity().st_ino) {
    inspection.Message =
        quoted + " names the inspected file; choose another name";
    return true;
  }
  if (options.WantSvg && !WritesSvgToStandardOutput(options) &&
      (options.SvgName == options.SkylineOutName ||
       (found && stat(options.SvgName.c_str(), &svg) == 0 &&
        svg.st_dev == target.st_dev && svg.st_ino == target.st_ino))) {
    inspection.Message = quoted + " names the --svg file; choose another name";
    return true;
  }
  return false;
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
  if (options.WantSkyline) StartSkylineRun(inspection.Skyline, options);
  const LineObserver observe =
      options.WantSkyline ? ObserveForSkyline(inspection.Skyline) : nullptr;
  const bool ok =
      options.WantSvg && !scan.Reader.CanRewind()
          ? SummarizeAndDrawGroupScan(scan, options.ColumnX, options.ColumnY,
                                      inspection.Summary, inspection.Plot,
                                      inspection.Message, observe)
          : SummarizeGroupScan(scan, inspection.Summary, inspection.Message,
                               observe);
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

// Writes `content` to the file `name`; `what` names the kind of file in
// messages ("SVG file"). A failed write leaves no partial regular file
// behind.
bool WriteOutputFile(const char* what, const std::string& name,
                     const std::string& content, std::string& message) {
  errno = 0;
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) {
    message = std::string("Cannot create ") + what + " " +
              QuoteForMessage(name) + ": " +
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
  message = std::string("Cannot write ") + what + " " + QuoteForMessage(name) +
            ": " + std::strerror(reason != 0 ? reason : EIO);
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
  SkylineOverlay overlay;
  if (options.WantSkyline) {
    overlay = DrawSkyline(inspection.Skyline, inspection.Plot);
  }
  const std::string svg = FinishScatterPlot(
      inspection.Plot, options.FileName, inspection.Summary.Rows,
      haveCorrelation, correlation, options.WantSkyline ? &overlay : nullptr);
  if (!WritesSvgToStandardOutput(options)) {
    return WriteOutputFile("SVG file", options.SvgName, svg,
                           inspection.Message);
  }
  int errorNumber = 0;
  if (WriteToStandardOutput(svg, errorNumber)) return true;
  if (errorNumber != EPIPE) {
    inspection.Message = std::string("Cannot write SVG to standard output: ") +
                         std::strerror(errorNumber);
  }
  return false;
}

// Writes the skyline rows' lines where --skyline-out says. A reader of
// standard output that stops early ends the inspection without a message.
bool WriteSkylineLines(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  const std::string lines = CollectSkylineLines(inspection.Skyline);
  if (!WritesSkylineToStandardOutput(options)) {
    return WriteOutputFile("skyline file", options.SkylineOutName, lines,
                           inspection.Message);
  }
  int errorNumber = 0;
  if (WriteToStandardOutput(lines, errorNumber)) return true;
  if (errorNumber != EPIPE) {
    inspection.Message =
        std::string("Cannot write the skyline to standard output: ") +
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
  if (SkylineOutCollides(inspection)) {
    return Fail(InspectOutcome::UsageError, inspection, output);
  }
  const InspectOutcome read = ReadGroupFile(inspection);
  if (read != InspectOutcome::Reported) return Fail(read, inspection, output);
  if (options.WantSkyline &&
      !FinishSkylineRun(inspection.Skyline, options, inspection.Summary,
                        inspection.Message)) {
    return Fail(InspectOutcome::Failed, inspection, output);
  }
  if ((options.WantSvg && !WriteSvg(inspection)) ||
      (options.WantSkylineOut && !WriteSkylineLines(inspection))) {
    if (inspection.Message.empty()) return InspectOutcome::Failed;
    return Fail(InspectOutcome::Failed, inspection, output);
  }
  const SkylineFigures* figures =
      options.WantSkyline ? &inspection.Skyline.Figures : nullptr;
  output.Text =
      options.Format == ReportFormat::Json
          ? FormatJsonReport(options.FileName, inspection.Summary, figures)
          : FormatTextReport(options.FileName, inspection.Summary, figures);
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
      output.OnStandardError =
          WritesSvgToStandardOutput(inspection.Options) ||
          WritesSkylineToStandardOutput(inspection.Options);
      return Fail(InspectOutcome::UsageError, inspection, output);
  }
  output.OnStandardError = WritesSvgToStandardOutput(inspection.Options) ||
                           WritesSkylineToStandardOutput(inspection.Options);
  return Inspect(inspection, output);
}

}  // namespace groupsynth
