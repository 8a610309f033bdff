// groupsynth: writes a table of synthetic multi-dimensional test data.
// The exit statuses are listed in cli/run_driver.h.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/run_driver.h"

int main(int argc, char** argv) {
  using namespace groupsynth;
  // Large buffers (a block's rows, which grow while its candidates are
  // evaluated) straight from the system and back to it when freed. By
  // default glibc raises this threshold each time such a buffer is freed,
  // after which the freed buffers stay in the heap and the peak memory grows
  // with the number of threads.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  Console console;
  OpenMissingStandardDescriptors(console);
  console.InputEchoes = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  try {
    return RunGroupSynth(argc, argv, std::cin, console);
  } catch (const std::exception& failure) {
    ReportLine(console, std::string("groupsynth failed: ") + failure.what());
  } catch (...) {
    ReportLine(console, "groupsynth failed");
  }
  return ExitFailed;
}
