#include "cli/scale_options.h"

#include <limits>

namespace groupsynth {

namespace {

// Reads decimal digits up to the first other character; false when there are
// none or the value passes `limit`.
bool ReadDigits(const char*& text, std::int64_t limit, std::int64_t& value) {
  const char* start = text;
  value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    // Checked before the step, so that the step itself cannot overflow.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return text != start;
}

}  // namespace

bool ConvertMemorySize(const char* text, std::int64_t& bytes) {
  constexpr std::int64_t limit = std::int64_t{1} << 62;
  std::int64_t value = 0;
  if (!ReadDigits(text, limit, value)) return false;
  int shift = 0;
  switch (*text) {
    case '\0':
      break;
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'G':
    case 'g':
      shift = 30;
      break;
    default:
      return false;
  }
  if (shift != 0 && *++text != '\0') return false;
  if (value == 0 || value > (limit >> shift)) return false;
  bytes = value << shift;
  return true;
}

bool ConvertPart(const char* text, std::int64_t& index, std::int64_t& count) {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  std::int64_t k = 0;
  std::int64_t n = 0;
  if (!ReadDigits(text, limit, k) || *text++ != '/') return false;
  if (!ReadDigits(text, limit, n) || *text != '\0') return false;
  if (k < 1 || k > n) return false;
  index = k;
  count = n;
  return true;
}

}  // namespace groupsynth
