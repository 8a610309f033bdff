#include "inspect/inspect_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"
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

// Whether the SVG goes to standard output: "-", or a name for the same
// descriptor or file (/dev/stdout, /dev/fd/1, ...).
bool WritesSvgToStandardOutput(const InspectOptions& options) {
  return options.WantSvg && WritesToStandardOutput(options.SvgName);
}

bool WritesSkylineToStandardOutput(const InspectOptions& options) {
  return options.WantSkylineOut &&
         WritesToStandardOutput(options.SkylineOutName);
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
    const std::string shown = options.SvgName == SvgStandardOutputName
                                  ? options.SvgName
                                  : QuoteForMessage(options.SvgName);
    return "--svg " + shown +
           ": standard output is the inspected file; send it elsewhere";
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

// Writes `content` to the output `name` by the program's one contract for
// output files (base/atomic_file.h): a regular file appears complete or not
// at all, an earlier file of that name kept on failure; a descriptor's name
// ("-", /dev/stdout, /dev/fd/N) is written through that descriptor. `kind`
// names the file in messages ("SVG file"), `contentName` says what is written
// when it goes to standard output ("SVG"). A reader of standard output that
// stops early (a closed pipe) ends the inspection with an empty message.
bool WriteOutputFile(const char* kind, const char* contentName,
                     const std::string& name, const std::string& content,
                     std::string& message) {
  AtomicFile file;
  AtomicFileOptions fileOptions;
  fileOptions.Kind = kind;
  if (OpenAtomicFile(name, file, message, fileOptions) &&
      WriteAtomicFile(file, content.data(), content.size(), message) &&
      CommitAtomicFile(file, message)) {
    return true;
  }
  if (file.WritesStandardOutput()) {
    message =
        file.ErrorNumber() == EPIPE
            ? std::string()
            : std::string("Cannot write ") + contentName +
                  " to standard output: " + std::strerror(file.ErrorNumber());
  }
  return false;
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
  return WriteOutputFile("SVG file", "SVG", options.SvgName, svg,
                         inspection.Message);
}

// Writes the skyline rows' lines where --skyline-out says. A reader of
// standard output that stops early ends the inspection without a message.
bool WriteSkylineLines(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  const std::string lines = CollectSkylineLines(inspection.Skyline);
  return WriteOutputFile("skyline file", "the skyline", options.SkylineOutName,
                         lines, inspection.Message);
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
