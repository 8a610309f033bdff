/*
 * Carries one command-line run from its arguments to an exit code. The arguments are read first,
 * then the request is checked and its table size compared with the machine's memory, and only
 * after that is the output file opened. The generator writes rows through a sink that points at
 * that file, and its outcome decides whether the file is committed or the run ends with a message.
 * Refused requests return ExitUsage, while shortages, failed writes and a failed console return
 * ExitFailed.
 */
#include "run/run_driver.h"

#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>

#include "generate/distributions.h"
#include "output/group_file.h"
#include "run/group_pipeline.h"
#include "run/run_parameters.h"

namespace {

// Without a given seed the clock's seconds are used, cut to 32 bits, so runs started within the
// same second share a seed.
std::uint32_t ChooseSeed(const RunOptions& options) {
  if (options.HaveSeed) return options.Seed;
  return static_cast<std::uint32_t>(std::time(nullptr));
}

std::int64_t MeasurePhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports an unknown value as -1; passing -1 on makes the caller skip its comparison
  // with physical memory.
  if (pages <= 0 || pageSize <= 0) return -1;
  // Widened before multiplying: with a 32-bit long, 1048576 pages of 4096 bytes would overflow.
  return static_cast<std::int64_t>(pages) * pageSize;
}

}  // namespace

int RunGroupSynth(int argc, const char* const* argv, std::istream& in,
                  Console& console) {
  // A closed pipe for the console then shows as a failed write, not a kill.
  std::signal(SIGPIPE, SIG_IGN);

  RunParameters parameters;
  RunOptions options;
  std::string message;
  // Only Run goes on past this switch; the other outcomes return before any output file is opened.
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

  // One more than the parameter: a Dimension of 3 gives 4 here, and the check, the size estimate
  // and the request all use this larger number.
  const std::int32_t Dimensions = parameters.Dimension + 1;
  Distribution distribution;
  const GenerateStatus check = CheckGenerateRequest(
      parameters.Amount, Dimensions, parameters.Distribution, distribution);
  if (check != GenerateStatus::Generated) {
    ReportLine(console, DescribeRefusal(check));
    return ExitUsage;
  }

  // E generates its rows block by block as they are written; C and A keep
  // the table of accepted rows, because the jitter draws begin only after the
  // last accepted candidate.
  const bool keepTable = distribution != Distribution::Equally;
  const std::int64_t bytes = MeasureGroupTable(parameters.Amount, Dimensions);
  const std::int64_t physical = MeasurePhysicalMemory();
  // Built ahead because two places report it: the estimate below and an allocation that fails
  // during generation. A negative size stands for one too large to count.
  const std::string tableShortage =
      "Not enough memory for the group table: " +
      (bytes < 0 ? std::string("more than 2^63") : std::to_string(bytes)) +
      " bytes asked for";
  if (keepTable && (bytes < 0 || (physical > 0 && bytes > physical))) {
    ReportLine(console, tableShortage);
    return ExitFailed;
  }

  // Opened only after the checks above, so a refused request never gets as far as the output file.
  GroupFile file;
  if (!OpenGroupFile(parameters.FileName, file, message)) {
    ReportLine(console, message);
    return ExitFailed;
  }

  if (distribution == Distribution::Equally) {
    WriteConsole(console, "Inside GenerateDataEqually, Dimensions is " +
                              std::to_string(Dimensions));
  }
  GroupRequest request;
  request.Amount = parameters.Amount;
  request.Dimensions = Dimensions;
  request.Letter = distribution;
  request.RangePercentage = parameters.RangePercentage;
  request.Seed = ChooseSeed(options);
  request.Threads = options.Threads;
  GroupSink sink;
  sink.File = &file;
  const GroupOutcome outcome = GenerateGroupRows(request, sink);
  switch (outcome.Status) {
    case GroupStatus::Complete:
      break;
    case GroupStatus::RetriesExhausted:
      AbandonGroupFile(file);
      // FailedRow counts from zero, so a failure at 0 is reported as row 1.
      ReportLine(console, "Row " + std::to_string(outcome.FailedRow + 1) +
                              " found no accepted candidate in " +
                              std::to_string(MaxCandidatesPerRow) +
                              " tries; use a lower dimension");
      return ExitFailed;
    case GroupStatus::OutOfMemory:
      AbandonGroupFile(file);
      ReportLine(console, keepTable
                              ? tableShortage
                              : std::string("Not enough memory for the "
                                            "buffers of the group file"));
      return ExitFailed;
    case GroupStatus::WriteFailed:
      ReportLine(console, outcome.Error);
      return ExitFailed;
    case GroupStatus::ThreadsFailed:
      AbandonGroupFile(file);
      ReportLine(console, "Cannot start " + std::to_string(options.Threads) +
                              " threads: " + outcome.Error +
                              " (--threads sets fewer)");
      return ExitFailed;
  }
  // The commit can still fail, so completion is announced only after it.
  if (!CommitGroupFile(file, message)) {
    ReportLine(console, message);
    return ExitFailed;
  }
  WriteConsole(console, "generation complete\n");
  // A console that failed makes the run return ExitFailed even though the file is already
  // committed.
  return console.Failed ? ExitFailed : ExitComplete;
}
