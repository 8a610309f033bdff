// Fuzzes the group-file reader of the inspection: the input's bytes are a
// group file, read line by line through OpenGroupScan and ScanNextLine.
//
// Properties: nothing escapes as an exception and the scan ends, with at most
// one step per line end of the input and one more; every line handed out is
// numbered in order, has as many values as line 1 (at least one, and no more
// than a line of MaxLineBytes holds), finite values that are not negative,
// and range lines only in one block at the top, each with its low end not
// above its high end and its midpoint as the first value; a scan that fails
// says so in one non-empty line. A well-formed file's figures are finite and
// its JSON report holds no inf or nan. A well-formed file with two columns or
// more is read a second time, as for a picture: the unchanged bytes must read
// the same, and the plot keeps at most MaxPlotRows marks.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "inspect/group_summary.h"
#include "inspect/inspect_report.h"
#include "inspect/plot_pass.h"
#include "read/group_scan.h"

namespace groupsynth {

namespace {

// An in-memory file, rewritten for each input, with a name that opens it.
struct MemoryFile {
  int Descriptor = memfd_create("group-file", MFD_CLOEXEC);
  std::string Path = "/proc/self/fd/" + std::to_string(Descriptor);
};

void CheckLine(const GroupLine& line, std::int64_t number, std::size_t& columns,
               bool& rangesEnded) {
  CheckProperty(line.Number == number, "lines are numbered in order");
  if (number == 1) columns = line.Values.size();
  CheckProperty(line.Values.size() == columns,
                "every line has as many values as line 1");
  CheckProperty(columns >= 1 && columns <= MaxLineBytes / 2,
                "a line has 1 value or more, as many as its bytes hold");
  for (const double value : line.Values) {
    CheckProperty(std::isfinite(value) && value >= 0.0,
                  "values are finite and not negative");
  }
  if (line.IsRange) {
    CheckProperty(!rangesEnded, "range lines form one block at the top");
    CheckProperty(line.Low <= line.High, "a range's smaller end comes first");
    const double sum = line.Low + line.High;
    CheckProperty(std::isfinite(sum)
                      ? line.Values[0] == sum / 2
                      : line.Values[0] == line.Low / 2 + line.High / 2,
                  "a range's value is its midpoint, also where the ends' "
                  "sum overflows");
  } else {
    rangesEnded = true;
  }
}

// Every figure of the report is a number, and its JSON holds neither inf
// nor nan, whatever values (up to about 1.8e308) the file holds.
void CheckFigures(const GroupSummary& summary) {
  for (const RunningStats& stats : summary.Values) {
    double deviation = 0.0;
    CheckProperty(std::isfinite(stats.Mean) &&
                      (!ComputeStandardDeviation(stats, deviation) ||
                       std::isfinite(deviation)),
                  "a column's mean and standard deviation are finite");
  }
  for (std::int32_t i = 0; i < summary.Moments.Columns; ++i) {
    for (std::int32_t j = 0; j < summary.Moments.Columns; ++j) {
      double r = 0.0;
      CheckProperty(!ComputeCorrelation(summary.Moments, i, j, r) ||
                        (r >= -1.0 && r <= 1.0),
                    "a correlation lies in [-1, 1]");
    }
  }
  const std::string json = FormatJsonReport("f", summary);
  CheckProperty(json.find("inf") == std::string::npos &&
                    json.find("nan") == std::string::npos,
                "the JSON report holds no inf or nan");
}

// The second pass over the bytes just summarized.
void CheckSecondPass(GroupScan& scan, const GroupSummary& summary) {
  CheckProperty(RewindGroupScan(scan).IsOk(), "a memory file can rewind");
  ScatterPlot plot;
  CheckProperty(DrawGroupScan(scan, summary, 2, 1, plot).IsOk(),
                "a second pass over unchanged bytes reads the same");
  CheckProperty(plot.PointMarks.size() + plot.RangeMarks.size() <=
                    static_cast<std::size_t>(MaxPlotRows),
                "a plot keeps at most MaxPlotRows marks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const MemoryFile file;
  CheckProperty(file.Descriptor >= 0, "an in-memory file can be made");
  CheckProperty(
      ftruncate(file.Descriptor, 0) == 0 &&
          pwrite(file.Descriptor, data, size, 0) == static_cast<ssize_t>(size),
      "the input is written to the in-memory file");

  const std::int64_t lineEnds = std::count(data, data + size, '\n');
  try {
    GroupScan scan;
    if (Status opened = OpenGroupScan(file.Path, scan); !opened.IsOk()) {
      CheckProperty(IsOneLine(opened.Message()),
                    "the message is one non-empty line");
      return 0;
    }
    scan.Reader.HashBytes();
    GroupSummary summary;
    std::int64_t lines = 0;
    std::size_t columns = 0;
    bool rangesEnded = false;
    for (;;) {
      const ScanStep step = ScanNextLine(scan);
      if (step == ScanStep::Failed) {
        CheckProperty(IsOneLine(scan.Failure.Message()),
                      "the message is one non-empty line");
        break;
      }
      if (step == ScanStep::End) {
        CheckProperty(lines >= 1, "a well-formed file has a line");
        summary.BytesHash = scan.Reader.HashRead();
        CheckFigures(summary);
        if (summary.Columns >= 2) CheckSecondPass(scan, summary);
        break;
      }
      ++lines;
      CheckProperty(lines <= lineEnds, "each line handed out had a line end");
      CheckLine(scan.Line, lines, columns, rangesEnded);
      AddToSummary(summary, scan.Line);
    }
  } catch (...) {
    CheckProperty(false, "no exception escapes the scan");
  }
  return 0;
}

}  // namespace groupsynth
