#include "cli/run_driver.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/message_quote.h"
#include "base/stream_identity.h"
#include "cli/progress.h"
#include "cli/run_parameters.h"
#include "engine/candidate_index.h"
#include "engine/group_pipeline.h"
#include "engine/run_plan.h"
#include "generate/distributions.h"
#include "output/group_row.h"
#include "output/row_format.h"

namespace groupsynth {

namespace {

// A run planned from its parameters: what to generate, and what to say
// when its memory runs short.
struct RunPlan {
  GroupRequest Request;
  bool SeedFromClock = false;
  int AskedThreads = 1;  // before the memory plan lowers them
  MemoryPlan Memory;
};

// The exit status of a reading that does not go on to a run.
int ReportReading(ReadOutcome outcome, const std::string& message,
                  Console& console) {
  switch (outcome) {
    case ReadOutcome::Help:
      WriteConsole(console, DescribeUsage());
      return console.Failed ? ExitFailed : ExitComplete;
    case ReadOutcome::Version:
      ReportLine(console, "groupsynth " GROUPSYNTH_VERSION);
      return console.Failed ? ExitFailed : ExitComplete;
    case ReadOutcome::Run:
    case ReadOutcome::UsageError:
    case ReadOutcome::InputEnded:
      break;
  }
  ReportLine(console, message);
  return ExitUsage;
}

// Reads the run's index from --index's folder into `index`, with the marks
// of the part's stretches, and gives it to the request (C and A; E needs
// none, but its index must still be of this run). Returns false with `message`
// set when the folder's files are refused.
bool LoadRunIndex(const RunOptions& options, RunPlan& plan,
                  CandidateIndex& index, std::string& message) {
  if (options.IndexFolder.empty()) return true;
  const GroupRequest& request = plan.Request;
  Status loaded = LoadCandidateIndex(options.IndexFolder, request.Run, index);
  if (!loaded.IsOk()) {
    message = loaded.Message();
    return false;
  }
  if (request.Run.Distribution == Distribution::Equally) return true;
  // The marks of the part's own stretches only.
  const std::int64_t end =
      request.Part.EndRow < 0 ? request.Run.Amount : request.Part.EndRow;
  Status marks = LoadIndexMarks(index, request.Part.FirstRow, end);
  if (!marks.IsOk()) {
    message = marks.Message();
    return false;
  }
  plan.Request.Index = &index;
  return true;
}

// Adds the slice files of the index folder, as inputs of the run.
void AddIndexSlices(const std::string& folder,
                    std::vector<CommandStream>& streams) {
  if (folder.empty()) return;
  const std::string called = "a file of the index " + QuoteForMessage(folder);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error);
       !error && entry != std::filesystem::directory_iterator();
       entry.increment(error)) {
    if (IsIndexSliceName(entry->path().filename().string())) {
      streams.push_back({entry->path().string(), false, "", called});
    }
  }
}

// Whether the file would be written over what the run reads: the slices of
// its index, or the standard input its dialogue read the values from; sets
// the message when it would.
bool WritesOverRunInput(const RunParameters& parameters,
                        const RunOptions& options, std::string& message) {
  std::vector<CommandStream> streams;
  if (parameters.FromDialogue) {
    streams.push_back({"-", false, "", "the dialogue's standard input"});
  }
  AddIndexSlices(options.IndexFolder, streams);
  streams.push_back({parameters.FileName, true, "", ""});
  Status collision = FindStreamCollision(streams);
  message = collision.Message();
  return !collision.IsOk();
}

// Plans a run from its parameters, with its index when it has one. A
// refusal returns its exit status, with `message` saying why; a plan
// returns ExitComplete.
int PlanRun(const RunParameters& parameters, const RunOptions& options,
            RunPlan& plan, CandidateIndex& index, std::string& message) {
  plan.SeedFromClock = !options.HaveSeed;
  const std::uint32_t seed =
      options.HaveSeed ? options.Seed
                       : static_cast<std::uint32_t>(std::time(nullptr));
  GroupRequest& request = plan.Request;
  const Status made =
      MakeGroupRun(MakeRunIdentity(parameters, seed), request.Run);
  if (!made.IsOk()) {
    message = made.Message();
    return ExitUsage;
  }
  request.Format = options.Format;
  request.Compress = options.Compress;
  request.Tuning.Threads = options.Threads;
  plan.AskedThreads = options.Threads;
  request.Part.FirstRow =
      FindPartBegin(options.PartIndex, options.PartCount, parameters.Amount);
  request.Part.EndRow =
      FindPartEnd(options.PartIndex, options.PartCount, parameters.Amount);
  request.Part.FirstPart = options.PartIndex == 1;
  if (!LoadRunIndex(options, plan, index, message) ||
      WritesOverRunInput(parameters, options, message)) {
    return ExitUsage;
  }
  plan.Memory = PlanRunMemory(request, options.MemoryBudget);
  if (plan.Memory.Fits) return ExitComplete;
  message = plan.Memory.Shortage;
  return ExitFailed;
}

// Tells the seed a run without --seed took from the clock, on standard error,
// so that its file can be made again; nothing of it reaches standard output
// or the file. A note: a run does not fail for want of it.
void ShowClockSeed(const RunPlan& plan, Console& console) {
  if (!plan.SeedFromClock) return;
  ReportOnStandardError(
      console,
      "seed " + std::to_string(plan.Request.Run.Seed) + " (from the clock)");
}

// Reports a failed write of the group file. A reader of standard output
// that stops early (a closed pipe: "groupsynth ... - | head") ends the run
// without noise.
void ReportFileFailure(Console& console, const AtomicFile& file,
                       const std::string& message) {
  if (file.ErrorNumber() != EPIPE || !file.WritesStandardOutput()) {
    ReportLine(console, message);
  } else if (console.LineOpen) {
    WriteConsole(console, "\n");
  }
}

// The exit status of a generation that did not complete, reported.
int ReportGenerationFailure(const RunOutcome& outcome, const RunPlan& plan,
                            const AtomicFile& file, Console& console) {
  const Status& result = outcome.Result;
  switch (result.Code()) {
    case StatusCode::Ok:
      return ExitComplete;
    case StatusCode::OutOfMemory:
      ReportLine(console, plan.Memory.OutOfMemory);
      break;
    case StatusCode::IoError:
      ReportFileFailure(console, file, result.Message());
      break;
    case StatusCode::RunFailed:
      ReportLine(console, RetriesExhausted(outcome)
                              ? result.Message()
                              : DescribeThreadFailure(plan.AskedThreads,
                                                      result.Message()) +
                                    " (--threads sets fewer)");
      break;
    default:  // a run of the program sets no Cancel
      break;
  }
  return ExitFailed;
}

// Starts showing the progress of the planned run, as `options` ask; returns
// the meter's counters, for the run to add to.
GroupObserver StartProgress(const RunPlan& plan, const RunOptions& options,
                            const std::string& trace, const Console& console,
                            ProgressMeter& progress) {
  const GroupRequest& request = plan.Request;
  ProgressPlan phases;
  phases.Candidates = request.Run.Distribution != Distribution::Equally &&
                      options.IndexFolder.empty();
  phases.Rows = request.Part.EndRow - request.Part.FirstRow;
  if (phases.Candidates) {
    phases.RowCost =
        EstimateRowCost(request.Run.ValuesPerRow,
                        MeasureCandidateDraws(request.Run.Distribution,
                                              request.Run.ValuesPerRow));
  }
  // The E trace is left open on the console; where the progress goes to the
  // same output, it is written again when the progress ends.
  const bool open = request.Run.Distribution == Distribution::Equally &&
                    console.LineOpen && IsSameOutput(fileno(console.Stream), 2);
  progress.Start(phases, open ? trace : "");
  GroupObserver observer;
  observer.RowsWritten = &progress.Rows();
  observer.CandidatesDone = &progress.Candidates();
  observer.CandidatesExpected = &progress.CandidatesExpected();
  return observer;
}

// Generates the planned rows into `file`, with its progress as `options`
// ask, and says how it went. The file is abandoned unless complete.
int GenerateIntoFile(const RunPlan& plan, const RunOptions& options,
                     AtomicFile& file, Console& console) {
  ShowClockSeed(plan, console);
  // The console's text, which names the row's width as it always has.
  const std::string trace = "Inside GenerateDataEqually, Dimensions is " +
                            std::to_string(plan.Request.Run.ValuesPerRow);
  if (plan.Request.Run.Distribution == Distribution::Equally) {
    WriteConsole(console, trace);
  }
  const ProgressMode mode = ResolveProgressMode(options.Progress, 2);
  ProgressMeter progress(mode);
  // The request as this call watches it: the counters live no longer than
  // the meter.
  GroupRequest watched = plan.Request;
  if (mode != ProgressMode::None) {
    watched.Observer = StartProgress(plan, options, trace, console, progress);
  }
  GroupSink sink(file);
  const RunOutcome outcome = GenerateGroupRows(watched, sink);
  progress.Stop(outcome.Result.IsOk());
  return ReportGenerationFailure(outcome, plan, file, console);
}

// Refuses a file whose file system has less room free than the most the
// run can write, where both are known: not for a compressed file (its size
// is not known beforehand), nor for a pipe, a device or standard output.
// "Not enough room for the group file "x": it may take up to N bytes, and
// its file system has M bytes free".
Status CheckRoomForFile(const GroupRequest& request, const AtomicFile& file,
                        const std::string& kind) {
  if (request.Compress.Method != Compression::None) return Status::Success();
  const std::int64_t room = MeasureAtomicFileRoom(file);
  if (room < 0) return Status::Success();
  const std::int64_t end =
      request.Part.EndRow < 0 ? request.Run.Amount : request.Part.EndRow;
  const std::int64_t largest =
      MeasureLargestOutput(request.Format, request.Part.FirstRow, end,
                           request.Part.FirstPart, request.Run.ValuesPerRow);
  if (largest <= room) return Status::Success();
  return Status::Failure(
      StatusCode::IoError,
      "Not enough room for the " + kind + " " + QuoteForMessage(file.Name()) +
          ": it " +
          (request.Format == RowFormat::Npy ? "takes " : "may take up to ") +
          std::to_string(largest) + " bytes, and its file system has " +
          std::to_string(room) + " bytes free",
      ENOSPC);
}

// Opens the group file, generates the rows into it, and commits it.
int ExecuteRun(const RunPlan& plan, const RunParameters& parameters,
               const RunOptions& options, Console& console) {
  AtomicFile file;  // abandoned on every way out but the commit
  std::string message;
  AtomicFileOptions fileOptions;
  fileOptions.Sync = options.Sync;
  fileOptions.Kind = options.Format == RowFormat::Group
                         ? "group file"
                         : std::string(NameRowFormat(options.Format)) + " file";
  Status status = OpenAtomicFile(parameters.FileName, file, fileOptions);
  if (status.IsOk()) {
    status = CheckRoomForFile(plan.Request, file, fileOptions.Kind);
  }
  if (!status.IsOk()) {
    ReportLine(console, status.Message());
    return ExitFailed;
  }
  const int generated = GenerateIntoFile(plan, options, file, console);
  if (generated != ExitComplete) return generated;
  status = CommitAtomicFile(file);
  if (!status.IsOk()) {
    ReportFileFailure(console, file, status.Message());
    return ExitFailed;
  }
  WriteConsole(console, "generation complete\n");
  return console.Failed ? ExitFailed : ExitComplete;
}

}  // namespace

int RunGroupSynth(int argc, const char* const* argv, std::istream& in,
                  Console& console) {
  RunParameters parameters;
  RunOptions options;
  const ReadResult reading =
      ReadRunParameters(argc, argv, in, console, parameters, options);
  const ReadOutcome read = reading.Outcome;
  std::string message = reading.Failure.Message();
  // Warnings first, even when the reading failed: they may tell why.
  for (const std::string& warning : parameters.Warnings) {
    ReportOnStandardError(console, warning);
  }
  if (read != ReadOutcome::Run) return ReportReading(read, message, console);

  // Writing the rows to standard output: the messages move out of their way.
  if (WritesToStandardOutput(parameters.FileName)) {
    MoveConsoleToStandardError(console);
  }
  RunPlan plan;
  CandidateIndex index;
  const int planned = PlanRun(parameters, options, plan, index, message);
  if (planned != ExitComplete) {
    ReportLine(console, message);
    return planned;
  }
  return ExecuteRun(plan, parameters, options, console);
}

}  // namespace groupsynth
