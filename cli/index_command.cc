/*
 * Evaluates one slice of a run's candidates and writes it as an index file, turning each outcome
 * into an exit status. Options are read first, then the target folder is tested, then the slice is
 * evaluated in memory under an optional progress meter, and only a complete slice is written. Each
 * failure is reported on the console and ends the command at once.
 */
#include "cli/index_command.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/exit_status.h"
#include "base/message_quote.h"
#include "base/system_error.h"
#include "cli/index_options.h"
#include "cli/progress.h"
#include "engine/candidate_index.h"
#include "engine/index_stage.h"

namespace groupsynth {

namespace {

// Whether the index file can be written into `folder` (an existing folder
// this process may write into); reports why not.
bool CanWriteIndexFolder(const std::string& folder, Console& console) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error) &&
      access(folder.c_str(), W_OK) == 0) {
    return true;
  }
  // Picks the cause to report: the lookup's own error first, then ENOTDIR for a path that exists
  // but is no folder, and otherwise the errno of access, such as EACCES for a folder without write
  // permission.
  const int reason = error ? error.value()
                     : std::filesystem::exists(folder, error) &&
                             !std::filesystem::is_directory(folder, error)
                         ? ENOTDIR
                         : errno;
  ReportLine(
      console,
      DescribeSystemError(
          "write into", "the index folder " + QuoteForMessage(folder), reason));
  return false;
}

}  // namespace

int RunIndexCommand(std::span<const char* const> arguments, Console& console) {
  IndexOptions command;
  if (const std::optional<int> ended =
          ReadIndexOptions(arguments, console, command)) {
    return *ended;
  }
  IndexRequest& request = command.Request;
  const std::string& folder = command.Folder;
  // The folder is checked before the work, which may take long.
  if (!CanWriteIndexFolder(folder, console)) return ExitFailed;

  // The 2 is the descriptor of standard error, where the progress is shown.
  const ProgressMode mode = ResolveProgressMode(command.Progress, 2);
  ProgressMeter progress(mode);
  if (mode != ProgressMode::None) {
    // The observer holds pointers into progress, so the meter must outlive the evaluation.
    request.Observer.CandidatesDone = &progress.Candidates();
    request.Observer.CandidatesExpected = &progress.CandidatesExpected();
    ProgressPlan phases;
    phases.Candidates = true;
    progress.Start(phases, "");
  }
  IndexSlice slice;
  const Status result = EvaluateIndexSlice(request, slice).Result;
  // Stopped on success and failure alike, before any of the reports below is written.
  progress.Stop(result.IsOk());
  if (result.Code() == StatusCode::OutOfMemory) {
    ReportLine(console, "Not enough memory for the index's buffers");
    return ExitFailed;
  }
  if (!result.IsOk()) {
    ReportLine(console,
               DescribeThreadFailure(request.Threads, result.Message()) +
                   " (--threads sets fewer)");
    return ExitFailed;
  }
  if (Status written = WriteIndexSlice(folder, slice); !written.IsOk()) {
    ReportLine(console, written.Message());
    return ExitFailed;
  }
  WriteConsole(console, "index slice " + std::to_string(request.Slice) +
                            " of " + std::to_string(request.SliceCount) +
                            " complete\n");
  // A failed console write gives status 1 even though the index file has already been written.
  return console.Failed ? ExitFailed : ExitComplete;
}

}  // namespace groupsynth
