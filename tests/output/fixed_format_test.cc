// FormatFixed6 against snprintf("%.6f"): every character, for the values the
// group file holds and for doubles in general.
#include "output/fixed_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "random/draw_cursor.h"
#include "testing/double_neighbours.h"

namespace groupsynth {

namespace {

std::string Reference(double value) {
  char text[MaxFixed6Length + 1];
  const int length = std::snprintf(text, sizeof text, "%.6f", value);
  return std::string(text, static_cast<std::size_t>(length));
}

std::string Formatted(double value) {
  char text[MaxFixed6Length];
  return std::string(text, FormatFixed6(text, value));
}

// Counts mismatches and reports the first few, so that one broken branch
// does not flood the log.
class FixedFormatTest : public ::testing::Test {
 protected:
  void Check(double value) {
    const std::string expected = Reference(value);
    const std::string actual = Formatted(value);
    if (expected == actual) return;
    if (++mismatches_ <= 10) {
      ADD_FAILURE() << "value " << std::hexfloat << value << ": expected "
                    << expected << ", got " << actual;
    }
  }
  void TearDown() override { EXPECT_EQ(mismatches_, 0); }
  int mismatches_ = 0;
};

TEST_F(FixedFormatTest, EveryMultipleOfOneOver128InTheWrittenRange) {
  // k / 128 with an odd k ends in ...0625 or ...5625 at the seventh decimal:
  // an exact halfway case, which printf rounds to even.
  for (int k = 115; k <= 12813; ++k) Check(k / 128.0);
}

TEST_F(FixedFormatTest, ExactHalfwayCasesAcrossMagnitudes) {
  // n + j / 128 for large n keeps the halfway seventh decimal while the
  // integer part grows up to the end of the exact range.
  for (double n = 1; n < 8.0e12; n *= 3.7) {
    const double whole = std::floor(n);
    for (int j = 1; j < 128; j += 2) {
      Check(whole + j / 128.0);
      Check(-(whole + j / 128.0));
    }
  }
  // Halfway at the last decimal itself: odd multiples of 2^-7 ... 2^-20 below
  // one, where the seventh decimal is the first one that does not fit.
  for (int s = 7; s <= 21; ++s) {
    for (int j = 1; j < 200; j += 2) Check(std::ldexp(j, -s));
  }
}

TEST_F(FixedFormatTest, Boundaries) {
  const double values[] = {
      0.0,
      -0.0,
      1.0,
      100.0,
      0.95,
      100.05,
      99.9999996,
      99.9999995,
      99.9999994,
      0.9999995,
      0.9999996,
      0.9999994,
      0.0000005,
      0.0000015,
      0.0000025,
      0.00000049,
      1e-7,
      -1e-9,
      -0.0000005,
      0.5,
      1.5,
      9.9999995,
      999999.9999995,
      0.95 - 1e-17,
      999.9999995,
      999.9999994,
      999.9999996,
      1023.9999995,
      1024.0,
      0.0009765625,
      0.0009765625 * 1.5,
      511.9999995,
      512.0,
      100.05 + 1e-14,
      8796093022207.999,
      8796093022208.0,
      8796093022208.5,
      -8796093022207.75,
      1e15,
      1e300,
      -1e300,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  CheckWithNeighbours(values, [this](double value) { Check(value); });
}

TEST_F(FixedFormatTest, NeighboursOfEveryDecimalHalfwayPointNearTheBounds) {
  // The doubles next to x.xxxxxx5 are where a rounding slip shows first.
  for (const double base : {0.95, 1.0, 50.0, 99.95, 100.0}) {
    for (int k = -2000; k <= 2000; ++k) {
      const double halfway = base + (k + 0.5) / 1e6;
      double value = halfway;
      for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
      for (int step = 0; step < 7; ++step) {
        Check(value);
        value = std::nextafter(value, 200.0);
      }
    }
  }
}

TEST_F(FixedFormatTest, RandomDoublesAcrossTheWrittenRange) {
  std::mt19937_64 engine(20240601);
  std::uniform_real_distribution<double> range(0.9, 100.1);
  for (int i = 0; i < 4000000; ++i) Check(range(engine));
}

TEST_F(FixedFormatTest, RandomBitPatternsOfEveryMagnitude) {
  std::mt19937_64 engine(77);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = engine();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    Check(value);
  }
  // Magnitudes up to the end of the exact range, where the integer part is
  // long.
  std::uniform_real_distribution<double> exponent(-30.0, 44.0);
  for (int i = 0; i < 1000000; ++i) Check(std::exp2(exponent(engine)));
}

TEST_F(FixedFormatTest, EveryJitterOfValuesTheGeneratorsWrite) {
  // All 32768 jitters of a few generated values, computed as the writer does.
  for (const double v :
       {1.0, 100.0, 1.0 + 99.0 * (1 / 32767.0), 50.5, 37.123456789, 99.99999}) {
    for (int r = 0; r <= MaxDraw; ++r) {
      Check((v + 0.05 - (v - 0.05)) * DrawFractions[r] + (v - 0.05));
    }
  }
}

TEST(DrawFractionsTest, EqualsTheDivisionForEveryDraw) {
  volatile double divisor = 32767.0;  // keep the division at run time
  for (int r = 0; r <= MaxDraw; ++r) {
    ASSERT_EQ(DrawFractions[r], r / divisor) << "r = " << r;
  }
}

TEST(FormatUnsignedTest, WritesDecimalDigits) {
  const std::uint64_t values[] = {0,   7,     10,      99,
                                  100, 12345, 1000000, 18446744073709551615u};
  for (const std::uint64_t value : values) {
    char text[24];
    EXPECT_EQ(std::string(text, FormatUnsigned(text, value)),
              std::to_string(value));
  }
}

}  // namespace

}  // namespace groupsynth
