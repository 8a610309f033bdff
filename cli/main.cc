// groupsynth: writes a table of synthetic multi-dimensional test data, and
// inspects, indexes and converts such tables. main sets up the process and
// the console and hands the command line to its command: "inspect", "index"
// and "convert" as the first argument name a subcommand, which reads the
// arguments after it; anything else is a run (cli/run_driver.h). Read as a
// run, each of those names would be Dimension 0, which is refused, so taking
// them as subcommands costs no run. The exit statuses are in
// base/exit_status.h.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/exit_status.h"
#include "cli/convert_command.h"
#include "cli/index_command.h"
#include "cli/run_driver.h"
#include "inspect/inspect_command.h"

namespace groupsynth {
namespace {

// The command named by the first argument, given the arguments after it;
// the run, given the whole command line.
int RunCommand(int argc, const char* const* argv, Console& console) {
  const std::string_view name = argc >= 2 ? argv[1] : "";
  const std::span<const char* const> arguments(
      argv + (argc >= 2 ? 2 : argc), argc >= 2 ? std::size_t(argc - 2) : 0);
  if (name == "inspect") return RunInspect(arguments, console);
  if (name == "index") return RunIndexCommand(arguments, console);
  if (name == "convert") return RunConvert(arguments, console);
  return RunGroupSynth(argc, argv, std::cin, console);
}

}  // namespace
}  // namespace groupsynth

int main(int argc, char** argv) {
  using namespace groupsynth;
  // Large buffers (a block's rows, which grow while its candidates are
  // evaluated) straight from the system and back to it when freed. By
  // default glibc raises this threshold each time such a buffer is freed,
  // after which the freed buffers stay in the heap and the peak memory grows
  // with the number of threads.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // A closed pipe for the console or an output then shows as a failed write,
  // and a write past the file size limit as EFBIG ("File too large"), not as
  // the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Console console;
  OpenMissingStandardDescriptors(console);
  console.InputEchoes = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  try {
    return RunCommand(argc, argv, console);
  } catch (const std::exception& failure) {
    ReportLine(console, std::string("groupsynth failed: ") + failure.what());
  } catch (...) {
    ReportLine(console, "groupsynth failed");
  }
  return ExitFailed;
}
