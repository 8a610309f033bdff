/*
 * Holds the digit tables that the header's inline formatters copy from, and the snprintf route for
 * values outside their exact range. RoundToFixed6Slowly formats a value and reads that text back,
 * so its result follows the written digits.
 */
#include "output/fixed_format.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "base/decimal.h"

namespace groupsynth {

const char DecimalPairs[200] = {
#define GROUPSYNTH_PAIRS(t) \
  t, '0', t, '1', t, '2', t, '3', t, '4', t, '5', t, '6', t, '7', t, '8', t, '9'
    GROUPSYNTH_PAIRS('0'), GROUPSYNTH_PAIRS('1'), GROUPSYNTH_PAIRS('2'),
    GROUPSYNTH_PAIRS('3'), GROUPSYNTH_PAIRS('4'), GROUPSYNTH_PAIRS('5'),
    GROUPSYNTH_PAIRS('6'), GROUPSYNTH_PAIRS('7'), GROUPSYNTH_PAIRS('8'),
    GROUPSYNTH_PAIRS('9'),
#undef GROUPSYNTH_PAIRS
};

namespace {

// Four bytes per number: 57 is stored as '5', '7', an unused zero byte and the count 2. The fixed
// size lets FormatFixed6 copy an entry whole and advance by its last byte.
constexpr std::array<char, 4000> MakeIntegerTexts() {
  std::array<char, 4000> texts{};
  for (int n = 0; n < 1000; ++n) {
    char* entry = texts.data() + 4 * n;
    int length = 0;
    if (n >= 100) entry[length++] = static_cast<char>('0' + n / 100);
    if (n >= 10) entry[length++] = static_cast<char>('0' + n / 10 % 10);
    entry[length++] = static_cast<char>('0' + n % 10);
    entry[3] = static_cast<char>(length);
  }
  return texts;
}

}  // namespace

constinit const std::array<char, 4000> IntegerTexts = MakeIntegerTexts();

char* FormatFixed6Slowly(char* out, double value) {
  char text[MaxFixed6Length + 1];
  const int length = std::snprintf(text, sizeof text, "%.6f", value);
  if (length <= 0) return out;
  // snprintf returns the length it wanted, which can exceed the buffer, so the copy is capped; the
  // NUL is left out.
  const auto size = static_cast<std::size_t>(
      length < MaxFixed6Length ? length : MaxFixed6Length);
  std::memcpy(out, text, size);
  return out + size;
}

double RoundToFixed6Slowly(double value) {
  char text[MaxFixed6Length];
  const char* end = FormatFixed6Slowly(text, value);
  double result = value;  // inf and NaN read back as themselves
  (void)ReadFixedDecimal(std::string_view(text, end - text), result);
  return result;
}

}  // namespace groupsynth
