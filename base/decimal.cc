/*
 * Parses into a local double and copies it out only once both refusals are passed.
 */
#include "base/decimal.h"

#include <charconv>
#include <system_error>

namespace groupsynth {

DecimalRead ReadFixedDecimal(std::string_view text, double& value) {
  const char* const end = text.data() + text.size();
  double read = 0.0;
  const auto result =
      std::from_chars(text.data(), end, read, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    return DecimalRead::OutOfRange;
  }
  // Fixed format takes no exponent: "1e5" converts as 1, stops at 'e' short of `end`, and is
  // refused.
  if (result.ec != std::errc() || result.ptr != end) {
    return DecimalRead::Malformed;
  }
  value = read;
  return DecimalRead::Read;
}

}  // namespace groupsynth
