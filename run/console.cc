/*
 * Writes and flushes text to a stream, remembering whether its last line is still open, so that
 * ReportLine can end that line first.
 */
#include "run/console.h"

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
