/*
 * Turns the finished figures of a skyline into report output, as aligned text or as one JSON
 * member. Both forms append to the caller's string and take the share from the same helper, so
 * they cannot disagree.
 */
#include "inspect/skyline_report.h"

#include <charconv>
#include <cstdio>

namespace groupsynth {

namespace {

// The result must fit in 127 characters: snprintf returns the untruncated length, and that many
// characters are appended.
template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args) {
  char text[128];
  const int length = std::snprintf(text, sizeof text, format, args...);
  out.append(text, static_cast<std::size_t>(length));
}

// Unlike printf, to_chars ignores the locale, so the decimal point stays the dot JSON needs. No
// double's shortest form fills 64 characters.
void AppendShortest(std::string& out, double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// A fraction, 1234 of 20000 giving 0.0617; the text form multiplies it by 100.
double ShareOf(const SkylineFigures& figures) {
  return static_cast<double>(figures.Size) / static_cast<double>(figures.Rows);
}

}  // namespace

void AppendSkylineText(std::string& out, const SkylineFigures& figures) {
  out += "skyline (";
  out += figures.Prefer == SkylinePreference::Min ? "smaller" : "larger";
  out += " is better";
  if (figures.HasRangeRows) out += "; column 1 of a range row at its midpoint";
  out += ")\n";
  AppendFormat(out, "  size                  %10lld of %lld rows (%.2f %%)\n",
               static_cast<long long>(figures.Size),
               static_cast<long long>(figures.Rows), 100 * ShareOf(figures));
  AppendFormat(out,
               "  independent columns   %13.2f expected (this file: %.2f "
               "times that)\n",
               figures.ExpectedIndependent,
               static_cast<double>(figures.Size) / figures.ExpectedIndependent);
}

void AppendSkylineJson(std::string& out, const SkylineFigures& figures) {
  out += "\"skyline\": {\"size\": " + std::to_string(figures.Size) +
         ", \"share\": ";
  AppendShortest(out, ShareOf(figures));
  out += ", \"prefer\": ";
  out += figures.Prefer == SkylinePreference::Min ? "\"min\"" : "\"max\"";
  out += ", \"expected_independent\": ";
  AppendShortest(out, figures.ExpectedIndependent);
  out += '}';
}

}  // namespace groupsynth
