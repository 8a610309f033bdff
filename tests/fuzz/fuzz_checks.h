// Checks shared by the fuzz targets. A violated property aborts with a line
// on standard error naming it, which libFuzzer reports as a crash and keeps
// the input for.
#ifndef GROUPSYNTH_TESTS_FUZZ_FUZZ_CHECKS_H_
#define GROUPSYNTH_TESTS_FUZZ_FUZZ_CHECKS_H_

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "run/run_parameters.h"

inline void CheckProperty(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

// A console message: one line, not empty.
// What every reading that goes on to a run must give, however it was read.
inline void CheckRunParameterRanges(const RunParameters& parameters) {
  CheckProperty(parameters.Dimension < std::numeric_limits<std::int32_t>::max(),
                "Dimension + 1 fits a 32-bit integer");
  CheckProperty(std::isfinite(parameters.RangePercentage),
                "RangePercentage is finite");
}

inline bool IsOneLine(const std::string& message) {
  return !message.empty() &&
         message.find_first_of("\n\r") == std::string::npos;
}

// Collects what a target writes to its console, through a FILE*.
struct CapturedConsole {
  char* Text = nullptr;
  std::size_t Size = 0;
  std::FILE* Stream = open_memstream(&Text, &Size);
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  CapturedConsole() = default;
  ~CapturedConsole() {
    if (Stream != nullptr) std::fclose(Stream);
    std::free(Text);
  }
  // Everything written so far.
  std::string Contents() {
    std::fflush(Stream);
    return std::string(Text, Size);
  }
};

#endif  // GROUPSYNTH_TESTS_FUZZ_FUZZ_CHECKS_H_
