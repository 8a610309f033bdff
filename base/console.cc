#include "base/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace groupsynth {

void WriteConsole(Console& console, std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), console.Stream) != text.size() ||
      std::fflush(console.Stream) != 0) {
    console.Failed = true;
  }
  console.LineOpen = text.back() != '\n';
}

void ReportLine(Console& console, std::string_view line) {
  if (console.LineOpen) WriteConsole(console, "\n");
  WriteConsole(console, line);
  WriteConsole(console, "\n");
}

void ReportOnStandardError(Console& console, std::string_view line) {
  if (console.Stream == stderr) {
    ReportLine(console, line);
    return;
  }
  Console errors;
  errors.Stream = stderr;
  ReportLine(errors, line);
}

void OpenMissingStandardDescriptors(Console& console) {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and the lower ones are open by now.
    // Read-only, so that every write through it fails with EBADF as on the
    // missing descriptor, and a name for it ("-", /dev/stdout) is refused as
    // a descriptor not open for writing instead of swallowing the rows.
    const int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != descriptor) close(opened);
    if (descriptor == STDOUT_FILENO) console.Failed = true;
    if (descriptor == STDERR_FILENO) console.ErrorsMissing = true;
  }
}

void MoveConsoleToStandardError(Console& console) {
  console.Stream = stderr;
  if (console.ErrorsMissing) console.Failed = true;
}

}  // namespace groupsynth
