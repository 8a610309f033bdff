/*
 * Parses two command-line values into checked 64-bit numbers: each converter takes digits off the
 * front of a view through ReadDigits, then tests what is left. Results are stored only after the
 * whole text has passed, so a false return leaves the caller's variables unchanged.
 */
#include "cli/scale_options.h"

#include <limits>
#include <optional>
#include <string_view>

#include "base/decimal.h"

namespace groupsynth {

namespace {

// Reads the decimal digits at the start of `text` and moves past them; false
// when there are none or the value passes `limit`.
bool ReadDigits(std::string_view& text, std::int64_t limit,
                std::int64_t& value) {
  const std::size_t digits = CountLeadingDigits(text);
  const std::optional<std::int64_t> number =
      ParseDecimal<std::int64_t>(text.substr(0, digits), 0, limit);
  if (!number) return false;
  value = *number;
  text.remove_prefix(digits);
  return true;
}

}  // namespace

bool ConvertMemorySize(const char* argument, std::int64_t& bytes) {
  constexpr std::int64_t limit = std::int64_t{1} << 62;
  std::string_view text = argument;
  std::int64_t value = 0;
  if (!ReadDigits(text, limit, value)) return false;
  int shift = 0;
  // Indexing an empty view is undefined, so '\0' stands for the end of the text.
  switch (text.empty() ? '\0' : text[0]) {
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
  // Without a suffix nothing may remain, with one just its letter: "4K" passes, "4KB" fails.
  if (text.size() > (shift != 0 ? 1 : 0)) return false;
  // Shifting the limit down avoids overflow in the shift below: with G, value may reach 2^32,
  // giving exactly 2^62.
  if (value == 0 || value > (limit >> shift)) return false;
  bytes = value << shift;
  return true;
}

bool ConvertPart(const char* argument, std::int64_t& index,
                 std::int64_t& count) {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  std::string_view text = argument;
  std::int64_t k = 0;
  std::int64_t n = 0;
  if (!ReadDigits(text, limit, k) || !text.starts_with('/')) return false;
  text.remove_prefix(1);
  if (!ReadDigits(text, limit, n) || !text.empty()) return false;
  // This also refuses N = 0, since K is at least 1.
  if (k < 1 || k > n) return false;
  index = k;
  count = n;
  return true;
}

}  // namespace groupsynth
