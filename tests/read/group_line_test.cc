// The reading of one value of a group file: exactly digits, a point and six
// digits, and a value too large for a double told from a malformed one.
#include "read/group_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace groupsynth {

namespace {

TEST(ParseFixed6Test, ReadsExactlyDigitsPointSixDigits) {
  struct Case {
    const char* Text;
    bool Valid;
    double Value;
  };
  const Case cases[] = {
      {"0.000000", true, 0.0},
      {"50.500000", true, 50.5},
      {"100.000000", true, 100.0},
      {"007.250000", true, 7.25},
      {"1.000001", true, 1.000001},
      {"", false, 0},
      {".000000", false, 0},
      {"1.", false, 0},
      {"1.00000", false, 0},
      {"1.0000000", false, 0},
      {"-1.000000", false, 0},
      {"+1.000000", false, 0},
      {"1e5", false, 0},
      {"1.000000e0", false, 0},
      {"1.0000a0", false, 0},
      {"1..000000", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"1.000000 ", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    double value = -1.0;
    EXPECT_EQ(ParseFixed6(c.Text, value), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(value, c.Value);
    }
  }
  double value = 0.0;
  EXPECT_FALSE(ParseFixed6(std::string(400, '9') + ".000000", value))
      << "too large for a double";
}

TEST(ReadFixed6Test, TellsAValueTooLargeFromAMalformedOne) {
  const std::string huge = std::string(309, '9') + ".000000";   // above 1e308
  const std::string large = std::string(308, '9') + ".000000";  // below 1e308
  const std::pair<std::string, Fixed6> cases[] = {
      {"1.000000", Fixed6::Read},
      {large, Fixed6::Read},
      {huge, Fixed6::TooLarge},
      {huge + "0", Fixed6::Malformed},
      {"1e400.000000", Fixed6::Malformed},
  };
  for (const auto& [text, status] : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    double value = 0.0;
    EXPECT_EQ(ReadFixed6(text, value), status);
  }
}

}  // namespace

}  // namespace groupsynth
