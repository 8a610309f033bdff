#include "inspect/inspect_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/message_quote.h"
#include "inspect/group_scan.h"
#include "inspect/group_summary.h"
#include "inspect/inspect_options.h"
#include "inspect/inspect_report.h"
#include "inspect/scatter_svg.h"
#include "inspect/skyline_command.h"

namespace groupsynth {

namespace {

InspectOutcome Report(InspectOutcome outcome, std::string& output,
                      std::string line) {
  output = std::move(line);
  output += '\n';
  return outcome;
}

// Whether `a` and `b` name the same existing file.
bool NameSameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string DescribeChange(const std::string& name) {
  return QuoteForMessage(name) + " changed while it was being read";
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

}  // namespace

bool DrawGroupFile(const std::string& name, const GroupSummary& summary,
                   std::int32_t columnX, std::int32_t columnY,
                   ScatterPlot& plot, std::string& message,
                   const std::vector<std::int64_t>* skyline) {
  StartScatterPlot(plot, columnX, columnY, ChooseStride(summary.Rows), skyline);
  GroupScan scan;
  if (!OpenGroupScan(name, scan, message)) return false;
  for (;;) {
    switch (ScanNextLine(scan, message)) {
      case ScanStep::Line:
        if (scan.Check.Lines > summary.Rows ||
            scan.Check.Columns != summary.Columns ||
            (scan.Line.IsRange != (scan.Check.Lines <= summary.RangeRows))) {
          message = DescribeChange(name);
          return false;
        }
        AddToScatterPlot(plot, scan.Line);
        break;
      case ScanStep::End:
        if (scan.Check.Lines != summary.Rows) {
          message = DescribeChange(name);
          return false;
        }
        return true;
      case ScanStep::Failed:
        message = DescribeChange(name) + ": " + message;
        return false;
    }
  }
}

InspectOutcome RunInspect(int argc, const char* const* argv,
                          std::string& output) {
  InspectOptions options;
  std::string message;
  switch (ReadInspectOptions(argc, argv, options, message)) {
    case InspectRequest::Inspect:
      break;
    case InspectRequest::Help:
      output = DescribeInspectUsage();
      return InspectOutcome::Reported;
    case InspectRequest::UsageError:
      return Report(InspectOutcome::UsageError, output, message);
  }
  if (options.WantSvg && NameSameFile(options.FileName, options.SvgName)) {
    return Report(InspectOutcome::UsageError, output,
                  "--svg " + QuoteForMessage(options.SvgName) +
                      " names the inspected file; choose another name");
  }

  if (options.WantSkylineOut) {
    if (NameSameFile(options.FileName, options.SkylineOutName) ||
        (options.WantSvg &&
         (options.SvgName == options.SkylineOutName ||
          NameSameFile(options.SvgName, options.SkylineOutName)))) {
      return Report(InspectOutcome::UsageError, output,
                    "--skyline-out " + QuoteForMessage(options.SkylineOutName) +
                        " names the inspected file or the --svg file; "
                        "choose another name");
    }
  }

  GroupSummary summary;
  SkylineRun skyline;
  if (options.WantSkyline) StartSkylineRun(skyline, options);
  if (!SummarizeGroupFile(
          options.FileName, summary, message,
          options.WantSkyline ? ObserveForSkyline(skyline) : nullptr)) {
    return Report(InspectOutcome::Failed, output, message);
  }
  if (options.WantSkyline &&
      !FinishSkylineRun(skyline, options, summary, message)) {
    return Report(InspectOutcome::Failed, output, message);
  }

  if (options.WantSvg) {
    if (options.ColumnX > summary.Columns ||
        options.ColumnY > summary.Columns) {
      return Report(InspectOutcome::UsageError, output,
                    "--columns " + std::to_string(options.ColumnX) + "," +
                        std::to_string(options.ColumnY) + ": " +
                        QuoteForMessage(options.FileName) + " has " +
                        std::to_string(summary.Columns) + " value column" +
                        (summary.Columns == 1 ? "" : "s"));
    }
    ScatterPlot plot;
    if (!DrawGroupFile(options.FileName, summary, options.ColumnX,
                       options.ColumnY, plot, message,
                       options.WantSkyline ? &skyline.Skyline : nullptr)) {
      return Report(InspectOutcome::Failed, output, message);
    }
    double correlation = 0.0;
    const bool haveCorrelation = ComputeCorrelation(
        summary.Moments, options.ColumnX - 1, options.ColumnY - 1, correlation);
    const std::string svg = FinishScatterPlot(
        plot, options.FileName, summary.Rows, haveCorrelation, correlation);
    if (!WriteOutputFile("SVG file", options.SvgName, svg, message)) {
      return Report(InspectOutcome::Failed, output, message);
    }
  }
  if (options.WantSkylineOut &&
      !WriteOutputFile("skyline file", options.SkylineOutName,
                       CollectSkylineLines(skyline), message)) {
    return Report(InspectOutcome::Failed, output, message);
  }

  const SkylineFigures* figures =
      options.WantSkyline ? &skyline.Figures : nullptr;
  output = options.Format == ReportFormat::Json
               ? FormatJsonReport(options.FileName, summary, figures)
               : FormatTextReport(options.FileName, summary, figures);
  return InspectOutcome::Reported;
}

}  // namespace groupsynth
