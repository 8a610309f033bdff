// The one decimal parser and the one reader of decimal fractions.
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace groupsynth {
namespace {

// A text, the bounds it is read with, both inclusive, and the number expected.
struct DecimalCase {
  std::string_view Text;
  std::int64_t Min;
  std::int64_t Max;
  std::optional<std::int64_t> Value;  // nothing: refused
};

TEST(ParseDecimalTest, DigitsOnlyWithinTheBounds) {
  // 9223372036854775807, the end of the type: with it as the maximum, the cases one above and far
  // above can only be refused by noticing the overflow.
  constexpr std::int64_t Top = std::numeric_limits<std::int64_t>::max();
  // Leading zeros do not use up digits: the last text is longer than any 64-bit number and still
  // reads as the maximum.
  const DecimalCase cases[] = {
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"11", 0, 10, std::nullopt},  // one past max
      {"0", 1, 10, std::nullopt},   // below min
      {"007", 0, 10, 7},            // leading zeros are the caller's to refuse
      {"", 0, 10, std::nullopt},
      {"+1", 0, 10, std::nullopt},
      {"-1", 0, 10, std::nullopt},
      {" 1", 0, 10, std::nullopt},
      {"1 ", 0, 10, std::nullopt},
      {"1e3", 0, 10000, std::nullopt},
      {"0x1", 0, 10, std::nullopt},
      {"1_000", 0, 10000, std::nullopt},
      {"\xd9\xa1", 0, 10, std::nullopt},  // a digit of another script
      {"9223372036854775807", 0, Top, Top},
      {"9223372036854775808", 0, Top, std::nullopt},  // past the type
      {"99999999999999999999999", 0, Top, std::nullopt},
      {"00000000000000000000009223372036854775807", 0, Top, Top},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(ParseDecimal<std::int64_t>(c.Text, c.Min, c.Max), c.Value)
        << '"' << c.Text << '"';
  }
}

TEST(ParseDecimalTest, SmallTypesStopAtTheirOwnEnd) {
  EXPECT_EQ(ParseDecimal<std::uint8_t>("255", 0, 255), 255);
  // 256 would wrap to 0 in eight bits and pass as within the bounds, so the overflow must be
  // caught before the range is checked.
  EXPECT_EQ(ParseDecimal<std::uint8_t>("256", 0, 255), std::nullopt);
  EXPECT_EQ(ParseDecimal<std::uint32_t>("4294967295", 0, UINT32_MAX),
            4294967295u);
  EXPECT_EQ(ParseDecimal<std::uint32_t>("4294967296", 0, UINT32_MAX),
            std::nullopt);
  EXPECT_EQ(ParseDecimal<int>("2147483648", 0, INT32_MAX), std::nullopt);
  // Shows that the parser works at compile time; a refused text would not compile here.
  static_assert(*ParseDecimal<int>("42", 0, 100) == 42);
}

TEST(CountLeadingDigitsTest, StopsAtTheFirstOtherCharacter) {
  // The count tells a caller where a number ends and its suffix begins: 2 for "12M", 1 for "3/4",
  // and 0 when no digit comes first.
  EXPECT_EQ(CountLeadingDigits(""), 0u);
  EXPECT_EQ(CountLeadingDigits("x1"), 0u);
  EXPECT_EQ(CountLeadingDigits("12M"), 2u);
  EXPECT_EQ(CountLeadingDigits("3/4"), 1u);
  EXPECT_EQ(CountLeadingDigits("123"), 3u);
}

TEST(ReadFixedDecimalTest, NearestDoubleOfTheWholeText) {
  double value = -1.0;
  EXPECT_EQ(ReadFixedDecimal("0.100000", value), DecimalRead::Read);
  // Exact equality is meant: the result must be the same double that the compiler makes of 0.1.
  EXPECT_EQ(value, 0.1);
  EXPECT_EQ(ReadFixedDecimal("-2.5", value), DecimalRead::Read);
  EXPECT_EQ(value, -2.5);
  // A value that none of the texts denotes, so any write on failure would show.
  value = 7.0;
  for (std::string_view bad : {"", ".", "1.5x", "1e5", " 1.0", "+1.0"}) {
    EXPECT_EQ(ReadFixedDecimal(bad, value), DecimalRead::Malformed) << bad;
    EXPECT_EQ(value, 7.0) << bad;  // left as it was
  }
  std::string huge(400, '9');
  // About 10^400, while the largest double is near 1.8 * 10^308: well formed, so it is told apart
  // from malformed text.
  EXPECT_EQ(ReadFixedDecimal(huge + ".000000", value), DecimalRead::OutOfRange);
  // "inf" counts as read, so a caller that needs a finite number has to check for it.
  EXPECT_EQ(ReadFixedDecimal("inf", value), DecimalRead::Read);
  EXPECT_TRUE(std::isinf(value));
}

}  // namespace
}  // namespace groupsynth
