// Checks shared by the fuzz targets. A violated property aborts with a line
// on standard error naming it, which libFuzzer reports as a crash and keeps
// the input for.
#ifndef GROUPSYNTH_TESTS_FUZZ_FUZZ_CHECKS_H_
#define GROUPSYNTH_TESTS_FUZZ_FUZZ_CHECKS_H_

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace groupsynth {

inline void CheckProperty(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

// A console message: one line, not empty.
inline bool IsOneLine(const std::string& message) {
  return !message.empty() && message.find_first_of("\n\r") == std::string::npos;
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

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_FUZZ_FUZZ_CHECKS_H_
