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
#include "engine/run_plan.h"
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

  GroupRequest request;
  request.Amount = parameters.Amount;
  request.Dimensions = Dimensions;
  request.Distribution = distribution;
  request.RangePercentage = parameters.RangePercentage;
  request.Seed = ChooseSeed(options);
  request.Threads = options.Threads;
  request.FirstRow =
      FindPartBegin(options.PartIndex, options.PartCount, parameters.Amount);
  request.EndRow =
      FindPartEnd(options.PartIndex, options.PartCount, parameters.Amount);
  const MemoryPlan plan = PlanRunMemory(request, options.MemoryBudget);
  if (!plan.Fits) {
    ReportLine(console, plan.Shortage);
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
  GroupSink sink(file);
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
      ReportLine(console, DescribeRetriesExhausted(request, outcome));
      return ExitFailed;
    case GroupStatus::OutOfMemory:
      AbandonGroupFile(file);
      ReportLine(console, plan.OutOfMemory);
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
