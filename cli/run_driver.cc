#include "cli/run_driver.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "cli/progress.h"
#include "cli/run_parameters.h"
#include "engine/group_pipeline.h"
#include "generate/distributions.h"
#include "inspect/inspect_command.h"
#include "output/group_file.h"
#include "output/group_row.h"

namespace groupsynth {

namespace {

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

// The message for a run that needs more memory than it can have; `bytes` is
// -1 when the count itself overflows.
std::string DescribeShortage(std::int64_t bytes) {
  return "Not enough memory for the group table: " +
         (bytes < 0 ? std::string("more than 2^63") : std::to_string(bytes)) +
         " bytes asked for";
}

// Reports a failed write of the group file. A reader that stops early (a
// closed pipe) ends the run without noise.
void ReportFileFailure(Console& console, const GroupFile& file,
                       const std::string& message) {
  if (file.ErrorNumber != EPIPE) {
    ReportLine(console, message);
  } else if (console.LineOpen) {
    WriteConsole(console, "\n");
  }
}

}  // namespace

int RunGroupSynth(int argc, const char* const* argv, std::istream& in,
                  Console& console) {
  // A closed pipe for the console then shows as a failed write, not a kill.
  std::signal(SIGPIPE, SIG_IGN);

  // "groupsynth inspect ...". Read as a run, "inspect" would be Dimension 0,
  // which is refused, so taking it as the subcommand costs no run.
  if (argc >= 2 && std::string_view(argv[1]) == "inspect") {
    InspectOutput output;
    const InspectOutcome outcome = RunInspect(argc - 2, argv + 2, output);
    if (output.OnStandardError) console.Stream = stderr;
    WriteConsole(console, output.Text);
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

  GroupRequest request;
  request.Amount = parameters.Amount;
  request.Dimensions = Dimensions;
  request.Letter = distribution;
  request.RangePercentage = parameters.RangePercentage;
  request.Seed = ChooseSeed(options);
  request.Threads = options.Threads;
  request.FirstRow =
      FindPartBegin(options.PartIndex, options.PartCount, parameters.Amount);
  request.EndRow =
      FindPartEnd(options.PartIndex, options.PartCount, parameters.Amount);
  // E generates its rows block by block as they are written. C and A keep
  // their accepted rows up to the part's end when they fit the budget, and
  // never more than the machine has: past it they generate the rows a second
  // time instead, so no size of table is refused.
  const std::int64_t physical = MeasurePhysicalMemory();
  request.MemoryBudget = physical > 0 && physical < options.MemoryBudget
                             ? physical
                             : options.MemoryBudget;
  const bool keepTable =
      distribution != Distribution::Equally && KeepsGroupRows(request);
  // The kept rows, and the text of the widest line, which is built whole
  // whatever the budget.
  std::int64_t bytes =
      keepTable ? MeasureGroupTable(static_cast<std::int32_t>(request.EndRow),
                                    Dimensions)
                : 0;
  const std::int64_t lineBytes = MeasureRowText(Dimensions);
  bytes =
      bytes < 0 || bytes > std::numeric_limits<std::int64_t>::max() - lineBytes
          ? -1
          : bytes + lineBytes;
  const std::string tableShortage = DescribeShortage(bytes);
  // Very wide rows: every buffer of the pipeline holds a whole row, so fewer
  // threads keep the buffers within half the machine (the bytes are the same
  // for every thread count); a row that fits no longer is refused.
  const auto needed = [&](int threads) {
    return bytes < 0 ? -1 : bytes + MeasurePipelineBytes(threads, Dimensions);
  };
  while (request.Threads > 1 && physical > 0 &&
         needed(request.Threads) > physical / 2) {
    --request.Threads;
  }
  if (needed(request.Threads) < 0 ||
      (physical > 0 && needed(request.Threads) > physical)) {
    ReportLine(console, DescribeShortage(needed(request.Threads)));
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
  GroupSink sink;
  sink.File = &file;
  ProgressMeter progress;
  if (!options.Quiet && IsProgressTerminal(2)) {
    // The E trace is left open on standard output; drawn over on the same
    // terminal, it is written again when the progress line is cleared.
    if (distribution == Distribution::Equally && IsSameTerminal(1, 2)) {
      progress.OpenText = "Inside GenerateDataEqually, Dimensions is " +
                          std::to_string(Dimensions);
    }
    request.RowsWritten = &progress.Rows;
    StartProgress(progress, request.EndRow - request.FirstRow);
  }
  const GroupOutcome outcome = GenerateGroupRows(request, sink);
  StopProgress(progress);
  switch (outcome.Status) {
    case GroupStatus::Complete:
      break;
    case GroupStatus::RetriesExhausted:
      AbandonGroupFile(file);
      ReportLine(console, "Row " + std::to_string(outcome.FailedRow + 1) +
                              " found no accepted candidate in " +
                              std::to_string(MaxCandidatesPerRow) +
                              " tries; use a lower dimension");
      return ExitFailed;
    case GroupStatus::OutOfMemory:
      AbandonGroupFile(file);
      ReportLine(console, keepTable ? tableShortage
                                    : std::string("Not enough memory for the "
                                                  "buffers of the group file"));
      return ExitFailed;
    case GroupStatus::WriteFailed:
      ReportFileFailure(console, file, outcome.Error);
      return ExitFailed;
    case GroupStatus::ThreadsFailed:
      AbandonGroupFile(file);
      ReportLine(console, "Cannot start " + std::to_string(options.Threads) +
                              " threads: " + outcome.Error +
                              " (--threads sets fewer)");
      return ExitFailed;
  }
  if (!CommitGroupFile(file, message)) {
    ReportFileFailure(console, file, message);
    return ExitFailed;
  }
  WriteConsole(console, "generation complete\n");
  return console.Failed ? ExitFailed : ExitComplete;
}

}  // namespace groupsynth
