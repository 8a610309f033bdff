#include "inspect/inspect_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/exit_status.h"
#include "base/message_quote.h"
#include "base/stream_identity.h"
#include "base/system_error.h"
#include "inspect/group_summary.h"
#include "inspect/inspect_options.h"
#include "inspect/inspect_report.h"
#include "inspect/plot_pass.h"
#include "inspect/scatter_svg.h"
#include "inspect/skyline_command.h"
#include "read/group_scan.h"

namespace groupsynth {

namespace {

enum class InspectOutcome {
  Reported,    // the report (or the usage text) is in output.Text
  Failed,      // the file could not be read, is malformed, or the SVG could
               // not be written; output.Text holds the one line saying so
               // (empty when standard output was closed by its reader)
  UsageError,  // a bad command line, or columns the file lacks
};

struct InspectOutput {
  std::string Text;  // the report, the usage text, or what went wrong
  // Text goes to standard error, because standard output holds the SVG.
  bool OnStandardError = false;
};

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

// Whether --svg or --skyline-out would write over the inspected file, or
// both into one stream; sets the message when one would.
bool OutputsCollide(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  std::vector<CommandStream> streams = {
      {options.FileName, false, "", "the inspected file"}};
  if (options.WantSvg) {
    streams.push_back({options.SvgName, true, "--svg", "the --svg file"});
  }
  if (options.WantSkylineOut) {
    streams.push_back({options.SkylineOutName, true, "--skyline-out", ""});
  }
  Status collision = FindStreamCollision(streams);
  inspection.Message = collision.Message();
  return !collision.IsOk();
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
  const Status read =
      options.WantSvg && !scan.Reader.CanRewind()
          ? SummarizeAndDrawGroupScan(scan, options.ColumnX, options.ColumnY,
                                      inspection.Summary, inspection.Plot,
                                      observe)
          : SummarizeGroupScan(scan, inspection.Summary, observe);
  if (!read.IsOk()) {
    inspection.Message = read.Message();
    inspection.Line = scan.FailedLine;
    return InspectOutcome::Failed;
  }
  if (!options.WantSvg) return InspectOutcome::Reported;
  if (!HasPlotColumns(inspection)) return InspectOutcome::UsageError;
  if (!scan.Reader.CanRewind()) return InspectOutcome::Reported;
  Status drawn = RewindGroupScan(scan);
  if (drawn.IsOk()) {
    drawn = DrawGroupScan(scan, inspection.Summary, options.ColumnX,
                          options.ColumnY, inspection.Plot);
  }
  if (!drawn.IsOk()) {
    inspection.Message = drawn.Message();
    inspection.Line = scan.FailedLine;
    return InspectOutcome::Failed;
  }
  return InspectOutcome::Reported;
}

// An output of the inspection: opened and filled, then committed with the
// others, by the program's one contract for output files
// (base/atomic_file.h): a regular file appears complete or not at all, and
// every earlier file of those names is kept when any output fails; a
// descriptor's name ("-", /dev/stdout, /dev/fd/N) is written through that
// descriptor.
struct InspectOutputFile {
  const char* Kind;         // names the file in messages: "SVG file"
  const char* ContentName;  // what goes to standard output: "SVG"
  AtomicFile File;
};

// The message of a failed output. A reader of standard output that stops
// early (a closed pipe) ends the inspection with an empty message.
void DescribeOutputFailure(const InspectOutputFile& output,
                           std::string& message) {
  const AtomicFile& file = output.File;
  if (!file.WritesStandardOutput()) return;
  message = file.ErrorNumber() == EPIPE
                ? std::string()
                : DescribeSystemError(
                      "write",
                      std::string(output.ContentName) + " to standard output",
                      file.ErrorNumber());
}

bool OpenOutputFile(InspectOutputFile& output, const std::string& name,
                    std::string& message) {
  AtomicFileOptions fileOptions;
  fileOptions.Kind = output.Kind;
  Status status = OpenAtomicFile(name, output.File, fileOptions);
  if (status.IsOk()) return true;
  message = status.Message();
  DescribeOutputFailure(output, message);
  return false;
}

bool FillOutputFile(InspectOutputFile& output, const std::string& content,
                    std::string& message) {
  Status status = WriteAtomicFile(output.File, content.data(), content.size());
  if (status.IsOk()) return true;
  message = status.Message();
  DescribeOutputFailure(output, message);
  return false;
}

// Draws the SVG.
std::string DrawSvg(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  double correlation = 0.0;
  const bool haveCorrelation =
      ComputeCorrelation(inspection.Summary.Moments, options.ColumnX - 1,
                         options.ColumnY - 1, correlation);
  SkylineOverlay overlay;
  if (options.WantSkyline) {
    overlay = DrawSkyline(inspection.Skyline, inspection.Plot);
  }
  return FinishScatterPlot(
      inspection.Plot, options.FileName, inspection.Summary.Rows,
      haveCorrelation, correlation, options.WantSkyline ? &overlay : nullptr);
}

// Writes the SVG where --svg says and the skyline rows' lines where
// --skyline-out says: both are opened, then both filled, then both
// committed, so that a failure of either keeps the earlier files of both
// names. A reader of standard output that stops early ends the inspection
// without a message.
bool WriteOutputs(Inspection& inspection) {
  const InspectOptions& options = inspection.Options;
  std::string& message = inspection.Message;
  InspectOutputFile svg{"SVG file", "SVG", {}};
  InspectOutputFile skyline{"skyline file", "the skyline", {}};
  std::vector<AtomicFile*> files;
  if (options.WantSvg) {
    if (!OpenOutputFile(svg, options.SvgName, message)) return false;
    files.push_back(&svg.File);
  }
  if (options.WantSkylineOut) {
    if (!OpenOutputFile(skyline, options.SkylineOutName, message)) return false;
    files.push_back(&skyline.File);
  }
  if (options.WantSvg && !FillOutputFile(svg, DrawSvg(inspection), message)) {
    return false;
  }
  if (options.WantSkylineOut &&
      !FillOutputFile(skyline, CollectSkylineLines(inspection.Skyline),
                      message)) {
    return false;
  }
  Status status = CommitAtomicFiles(files);
  if (status.IsOk()) return true;
  message = status.Message();
  DescribeOutputFailure(svg.File.ErrorNumber() != 0 ? svg : skyline, message);
  return false;
}

// The steps after the command line: open, read, draw, report.
InspectOutcome Inspect(Inspection& inspection, InspectOutput& output) {
  const InspectOptions& options = inspection.Options;
  if (Status opened = OpenGroupScan(options.FileName, inspection.Scan);
      !opened.IsOk()) {
    inspection.Message = opened.Message();
    return Fail(InspectOutcome::Failed, inspection, output);
  }
  LineReader& reader = inspection.Scan.Reader;
  if (OutputsCollide(inspection)) {
    return Fail(InspectOutcome::UsageError, inspection, output);
  }
  // A second pass will compare the bytes it reads with the first's.
  if (options.WantSvg && reader.CanRewind()) reader.HashBytes();
  const InspectOutcome read = ReadGroupFile(inspection);
  if (read != InspectOutcome::Reported) return Fail(read, inspection, output);
  if (options.WantSkyline) {
    Status found =
        FinishSkylineRun(inspection.Skyline, options, inspection.Summary);
    if (!found.IsOk()) {
      inspection.Message = found.Message();
      return Fail(InspectOutcome::Failed, inspection, output);
    }
  }
  if ((options.WantSvg || options.WantSkylineOut) &&
      !WriteOutputs(inspection)) {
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

// Reads the command line and inspects; with "--svg -" the SVG goes to
// standard output here, everything else is for the caller to write, in
// `output`.
InspectOutcome InspectCommandLine(std::span<const char* const> arguments,
                                  InspectOutput& output) {
  Inspection inspection;
  const InspectReading reading =
      ReadInspectOptions(arguments, inspection.Options);
  inspection.Message = reading.Failure.Message();
  switch (reading.Request) {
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

}  // namespace

int RunInspect(std::span<const char* const> arguments, Console& console) {
  InspectOutput output;
  const InspectOutcome outcome = InspectCommandLine(arguments, output);
  // With "--svg -" the picture is on standard output.
  if (output.OnStandardError) MoveConsoleToStandardError(console);
  WriteConsole(console, output.Text);
  if (outcome == InspectOutcome::UsageError) return ExitUsage;
  if (outcome == InspectOutcome::Failed || console.Failed) return ExitFailed;
  return ExitComplete;
}

}  // namespace groupsynth
