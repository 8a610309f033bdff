#include "run/run_driver.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "generate/distributions.h"
#include "generate/random_source.h"
#include "inspect/inspect_command.h"
#include "output/group_file.h"
#include "output/group_row.h"
#include "run/run_parameters.h"

namespace {

// Rows are collected in a buffer of about this many bytes before each write.
constexpr std::size_t WriteChunkBytes = std::size_t{1} << 20;

std::uint32_t ChooseSeed(const RunOptions& options) {
  if (options.HaveSeed) return options.Seed;
  return static_cast<std::uint32_t>(std::time(nullptr));
}

std::int64_t MeasurePhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return -1;
  return static_cast<std::int64_t>(pages) * pageSize;
}

// Writes every row of the generated table, jittered, through `file`.
bool WriteGroupTable(const GroupTable& table, float RangePercentage,
                     RandomSource& source, GroupFile& file,
                     std::string& error) {
  std::string buffer;
  buffer.reserve(WriteChunkBytes + 4096);
  for (std::int32_t i = 0; i < table.Amount; ++i) {
    AppendRowNumber(buffer, std::int64_t{i} + 1);
    WriteGroupRow(buffer, RangePercentage, i, table.Amount, RowOf(table, i),
                  table.Dimensions, source);
    if (buffer.size() >= WriteChunkBytes) {
      if (!WriteGroupFile(file, buffer.data(), buffer.size(), error)) {
        return false;
      }
      buffer.clear();
    }
  }
  return WriteGroupFile(file, buffer.data(), buffer.size(), error);
}

}  // namespace

int RunGroupSynth(int argc, const char* const* argv, std::istream& in,
                  Console& console) {
  // A closed pipe for the console then shows as a failed write, not a kill.
  std::signal(SIGPIPE, SIG_IGN);

  // "groupsynth inspect ...". Read as a run, "inspect" would be Dimension 0,
  // which is refused, so taking it as the subcommand costs no run.
  if (argc >= 2 && std::string_view(argv[1]) == "inspect") {
    std::string output;
    const InspectOutcome outcome = RunInspect(argc - 2, argv + 2, output);
    WriteConsole(console, output);
    if (outcome == InspectOutcome::UsageError) return ExitUsage;
    if (outcome == InspectOutcome::Failed || console.Failed) return ExitFailed;
    return ExitComplete;
  }

  RunParameters parameters;
  RunOptions options;
  std::string message;
  switch (ReadRunParameters(argc, argv, in, console, parameters, options,
                            message)) {
    case ReadOutcome::Run:
      break;
    case ReadOutcome::Help:
      WriteConsole(console, DescribeUsage());
      return console.Failed ? ExitFailed : ExitComplete;
    case ReadOutcome::Version:
      ReportLine(console, "groupsynth " GROUPSYNTH_VERSION);
      return console.Failed ? ExitFailed : ExitComplete;
    case ReadOutcome::UsageError:
    case ReadOutcome::InputEnded:
      ReportLine(console, message);
      return ExitUsage;
  }

  // Writing the rows to standard output: the messages move out of their way.
  if (IsStandardOutputName(parameters.FileName)) console.Stream = stderr;

  const std::int32_t Dimensions = parameters.Dimension + 1;
  Distribution distribution;
  const GenerateStatus check = CheckGenerateRequest(
      parameters.Amount, Dimensions, parameters.Distribution, distribution);
  if (check != GenerateStatus::Generated) {
    ReportLine(console, DescribeRefusal(check));
    return ExitUsage;
  }

  // The table, and the text of the widest line, which is built whole.
  std::int64_t bytes = MeasureGroupTable(parameters.Amount, Dimensions);
  const std::int64_t lineBytes = MeasureRowText(Dimensions);
  bytes = bytes < 0 || bytes > std::numeric_limits<std::int64_t>::max() -
                                   lineBytes
              ? -1
              : bytes + lineBytes;
  const std::int64_t physical = MeasurePhysicalMemory();
  GroupTable table;
  if (bytes < 0 || (physical > 0 && bytes > physical) ||
      !AllocateGroupTable(table, parameters.Amount, Dimensions)) {
    ReportLine(console, "Not enough memory for the group table: " +
                            (bytes < 0 ? std::string("more than 2^63")
                                       : std::to_string(bytes)) +
                            " bytes asked for");
    return ExitFailed;
  }

  GroupFile file;
  if (!OpenGroupFile(parameters.FileName, file, message)) {
    ReportLine(console, message);
    return ExitFailed;
  }

  if (distribution == Distribution::Equally) {
    WriteConsole(console, "Inside GenerateDataEqually, Dimensions is " +
                              std::to_string(Dimensions));
  }
  RandomSource source;
  SeedRandomSource(source, ChooseSeed(options));
  std::int64_t failedRow = -1;
  if (GenerateData(table, Dimensions, parameters.Distribution,
                   parameters.Amount, source,
                   failedRow) != GenerateStatus::Generated) {
    AbandonGroupFile(file);
    ReportLine(console, "Row " + std::to_string(failedRow + 1) +
                            " found no accepted candidate in " +
                            std::to_string(MaxCandidatesPerRow) +
                            " tries; use a lower dimension");
    return ExitFailed;
  }

  if (!WriteGroupTable(table, parameters.RangePercentage, source, file,
                       message) ||
      !CommitGroupFile(file, message)) {
    // A reader that stops early (a closed pipe) ends the run without noise.
    if (file.ErrorNumber != EPIPE) {
      ReportLine(console, message);
    } else if (console.LineOpen) {
      WriteConsole(console, "\n");
    }
    return ExitFailed;
  }
  WriteConsole(console, "generation complete\n");
  return console.Failed ? ExitFailed : ExitComplete;
}
