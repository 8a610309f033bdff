// Fixed-point text of a double with six decimals: exactly the characters that
// printf("%.6f") writes, without printf, streams or the locale.
//
// How it stays exact: a finite double is m * 2^e with an integer m < 2^53.
// For |v| < 2^43 (e <= -10) the product m * 10^6 fits 128 bits (it is below
// 2^73), so v * 10^6 = (m * 10^6) / 2^-e is split exactly into an integer
// quotient q and a remainder. q is rounded by the remainder against half of
// the divisor, ties to even, which is what printf does with the exact binary
// value: a decimal string such as 0.0000005 that looks halfway is mostly not
// halfway in binary, and only the true binary value decides. q then holds the
// integer part (q / 10^6) and the six decimals (q mod 10^6), and both fit 64
// bits. Magnitudes of 2^43 and above, infinities and NaN go to snprintf; the
// group file never holds such values.
#ifndef GROUPSYNTH_OUTPUT_FIXED_FORMAT_H_
#define GROUPSYNTH_OUTPUT_FIXED_FORMAT_H_

#include <array>
#include <cstdint>
#include <cstring>

namespace groupsynth {

// The longest text FormatFixed6 writes: a sign, 309 integer digits, the point
// and six decimals, with room to spare.
inline constexpr int MaxFixed6Length = 330;

// Writes a value outside the exact fast range through snprintf.
// REQUIRES: room for MaxFixed6Length characters at `out`
char* FormatFixed6Slowly(char* out, double value);

// "00" to "99", two characters each.
extern const char DecimalPairs[200];

// Writes the decimal digits of `value` (no sign, no leading zeros; "0" for
// zero) and returns the end.
inline char* FormatUnsigned(char* out, std::uint64_t value) {
  // Short numbers, the usual case, without the copy below.
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    std::memcpy(out, DecimalPairs + 2 * value, 2);
    return out + 2;
  }
  if (value < 1000) {
    *out = static_cast<char>('0' + value / 100);
    std::memcpy(out + 1, DecimalPairs + 2 * (value % 100), 2);
    return out + 3;
  }
  char digits[20];
  char* start = digits + sizeof digits;
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    start -= 2;
    std::memcpy(start, DecimalPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    start -= 2;
    std::memcpy(start, DecimalPairs + 2 * value, 2);
  } else {
    *--start = static_cast<char>('0' + value);
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - start);
  std::memcpy(out, start, length);
  return out + length;
}

// The integers 0 to 999 as text: IntegerTexts[4 * n] holds the digits of n
// (up to three) and IntegerTexts[4 * n + 3] their count.
extern const std::array<char, 4000> IntegerTexts;

// Writes the six decimals of `decimals` (below 10^6) after a point.
inline char* FormatDecimals(char* out, unsigned decimals) {
  out[0] = '.';
  std::memcpy(out + 1, DecimalPairs + 2 * (decimals / 10000), 2);
  std::memcpy(out + 3, DecimalPairs + 2 * (decimals / 100 % 100), 2);
  std::memcpy(out + 5, DecimalPairs + 2 * (decimals % 100), 2);
  return out + 7;
}

// Whether `bits` (of a double) is a value of the group file's kind: positive,
// 2^-10 <= v < 1024. For those the divisor 2^shift below has 43 <= shift <=
// 62, so the remainder fits 64 bits and the work takes fewer and more
// predictable steps than the general case, with the same arithmetic.
inline bool IsCommonFixed6(std::uint64_t bits) {
  const std::uint64_t signAndExponent = bits >> 52;
  return signAndExponent >= 1013 && signAndExponent <= 1032;
}

// v * 10^6 rounded to an integer, ties to even, for the double v whose bits
// these are: the integer of millionths that the six-decimal text shows.
// Below 2^31.
// REQUIRES: IsCommonFixed6(bits)
inline std::uint32_t ScaleCommonToMillionths(std::uint64_t bits) {
  __extension__ using Wide = unsigned __int128;
  const std::uint64_t mantissa =
      (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);
  const Wide product = static_cast<Wide>(mantissa) * 1000000u;
  const auto low = static_cast<std::uint64_t>(product);
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const std::uint64_t quotient = (low >> shift) | (high << (64 - shift));
  const std::uint64_t remainder = low & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const bool up =
      (remainder > half) | ((remainder == half) & ((quotient & 1) != 0));
  return static_cast<std::uint32_t>(quotient + up);
}

// |v| * 10^6 rounded to an integer, ties to even, into `scaled`, for any
// double v of magnitude below 2^43 (zero, subnormals and negative values
// included; the sign is bit 63 of `bits`). Returns false for |v| >= 2^43,
// infinities and NaN, which the caller hands to snprintf.
inline bool ScaleToMillionths(std::uint64_t bits, std::uint64_t& scaled) {
  __extension__ using Wide = unsigned __int128;
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int shift;  // |v| = mantissa / 2^shift
  if (biased == 0) {
    shift = 1074;
  } else {
    mantissa |= std::uint64_t{1} << 52;
    shift = 1075 - biased;
  }
  if (shift < 10) return false;  // |v| >= 2^43, inf, NaN

  scaled = 0;
  if (shift < 128) {
    const Wide product = static_cast<Wide>(mantissa) * 1000000u;
    const auto quotient = static_cast<std::uint64_t>(product >> shift);
    const Wide remainder = product & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    // Without branches: whether to round up is a coin toss for the
    // generated values, which a branch would mispredict half of the time.
    const bool up =
        (remainder > half) | ((remainder == half) & ((quotient & 1) != 0));
    scaled = quotient + static_cast<std::uint64_t>(up);
  }
  // Otherwise |v| * 10^6 < 2^73 / 2^128, far below one half: it rounds to 0.
  return true;
}

// Writes `value` as printf("%.6f") does and returns the end of the text. No
// terminating NUL is written.
// REQUIRES: room for MaxFixed6Length characters at `out`
inline char* FormatFixed6(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (IsCommonFixed6(bits)) [[likely]] {
    const std::uint32_t scaled = ScaleCommonToMillionths(bits);
    const std::uint32_t whole = scaled / 1000000;
    if (whole < 1000) [[likely]] {
      // The fourth byte copied is overwritten by the decimals.
      std::memcpy(out, IntegerTexts.data() + 4 * whole, 4);
      out += IntegerTexts[4 * whole + 3];
      return FormatDecimals(out, scaled - whole * 1000000);
    }
  }
  std::uint64_t scaled;
  if (!ScaleToMillionths(bits, scaled)) return FormatFixed6Slowly(out, value);
  if ((bits >> 63) != 0) *out++ = '-';
  out = FormatUnsigned(out, scaled / 1000000);
  return FormatDecimals(out, static_cast<unsigned>(scaled % 1000000));
}

// The number that FormatFixed6's text of `value` denotes, as a double: for
// the text's integer m of millionths, the double nearest to m / 10^6, which
// is what strtod of the text gives. Below 2^53 both m and 10^6 are exact
// doubles, so one IEEE division, rounded once, gives that double; larger
// magnitudes, infinities and NaN read the text back. A negative value whose
// text is "-0.000000" gives -0.0, as strtod does.
double RoundToFixed6Slowly(double value);
inline double RoundToFixed6(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (IsCommonFixed6(bits)) [[likely]] {
    return static_cast<double>(ScaleCommonToMillionths(bits)) / 1e6;
  }
  std::uint64_t scaled;
  if (!ScaleToMillionths(bits, scaled) || scaled >= (std::uint64_t{1} << 53)) {
    return RoundToFixed6Slowly(value);
  }
  const double magnitude = static_cast<double>(scaled) / 1e6;
  return (bits >> 63) != 0 ? -magnitude : magnitude;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_FIXED_FORMAT_H_
