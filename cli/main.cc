// groupsynth: writes a table of synthetic multi-dimensional test data.
// The exit statuses are listed in cli/run_driver.h.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/run_driver.h"

int main(int argc, char** argv) {
  using namespace groupsynth;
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
