// Decimal numbers read from text: one parser with one contract for every
// number of a command line, a file name or a file that is not one of the
// run's five values (those keep the prefix conversions of
// cli/run_parameters.h).
//
// ParseDecimal reads the whole text as decimal digits '0' to '9': at least
// one, nothing else (no sign, no blank, no "0x", no "_"); leading zeros are
// read as the digits say ("007" is 7; a caller that refuses them checks the
// first digit itself). The value must lie within [min, max]; one past the
// type's range is refused like one past max, without overflow.
//
// ReadFixedDecimal reads a decimal fraction as the nearest double, the one
// conversion of such text in the program (a group file's values, a value
// formatted with "%.6f" read back).
#ifndef GROUPSYNTH_BASE_DECIMAL_H_
#define GROUPSYNTH_BASE_DECIMAL_H_

#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>

namespace groupsynth {

// The number of decimal digits at the start of `text`.
constexpr std::size_t CountLeadingDigits(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[count] >= '0' && text[count] <= '9') {
    ++count;
  }
  return count;
}

// The value `text` spells by the contract above, or nothing when it is not
// decimal digits alone or lies outside [min, max].
// REQUIRES: min <= max, min >= 0
template <std::integral T>
constexpr std::optional<T> ParseDecimal(std::string_view text, T min, T max) {
  if (text.empty() || CountLeadingDigits(text) != text.size()) {
    return std::nullopt;
  }
  T value = 0;
  for (const char c : text) {
    const T digit = static_cast<T>(c - '0');
    // Checked before the step, so that the step itself cannot overflow.
    if (value > (max - digit) / 10) return std::nullopt;
    value = static_cast<T>(value * 10 + digit);
  }
  if (value < min) return std::nullopt;
  return value;
}

enum class DecimalRead {
  Read,        // the value is set
  Malformed,   // not a decimal fraction
  OutOfRange,  // beyond the largest double
};

// `text` as the nearest double: an optional '-', digits, and optionally '.'
// and digits, or "inf" and "nan" as printf writes them (std::from_chars with
// chars_format::fixed, which rounds to nearest whatever the locale). The
// whole text must be read; `value` is left as it was unless Read.
DecimalRead ReadFixedDecimal(std::string_view text, double& value);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_DECIMAL_H_
