// The console: where the run's messages go. Messages are single English lines
// without prefix. A trace may leave a line open (written without a line end);
// the next message then starts on a new line, except "generation complete",
// which continues the trace's line on purpose.
#ifndef GROUPSYNTH_BASE_CONSOLE_H_
#define GROUPSYNTH_BASE_CONSOLE_H_

#include <cstdio>
#include <string_view>

namespace groupsynth {

struct Console {
  std::FILE* Stream = stdout;
  bool LineOpen = false;  // the last text written did not end a line
  bool Failed = false;    // a write or flush to the stream failed
  // Answers read from standard input appear on the console's screen (a
  // terminal echoes them, line end included).
  bool InputEchoes = false;
  // The process was started without descriptor 2: what goes to standard
  // error cannot be shown.
  bool ErrorsMissing = false;
};

// Writes `text` as it is and flushes.
void WriteConsole(Console& console, std::string_view text);

// Writes `line` and a line end, on a line of its own, and flushes.
void ReportLine(Console& console, std::string_view line);

// Writes `line` on standard error, through `console` when that is where the
// console is (so that an open line is ended first), else beside it: a note
// or warning that stays out of standard output and is shown with --quiet.
void ReportOnStandardError(Console& console, std::string_view line);

// Opens /dev/null, for reading only, on each of the descriptors 0, 1 and 2
// that the process was started without, so that no file the run opens later
// gets one of those numbers: with descriptor 1 closed, the group file would
// otherwise receive everything written to standard output. Writes to the
// stand-in fail (EBADF) as they would on the missing descriptor, so rows
// meant for it ("-", /dev/stdout) are refused with "Bad file descriptor"
// instead of vanishing into /dev/null. A missing descriptor 1 also marks
// `console` Failed, since its messages cannot be shown; a missing descriptor
// 2 marks it ErrorsMissing.
// Call before anything else opens a file.
void OpenMissingStandardDescriptors(Console& console);

// Moves the console's messages to standard error, out of the way of rows
// written to standard output. With standard error missing the console is
// Failed from then on, as it is with standard output missing.
void MoveConsoleToStandardError(Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_CONSOLE_H_
