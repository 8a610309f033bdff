// The batches of values (output/value_batch.h) against their plain
// references on every path this processor runs: the spelled text against
// snprintf("%.6f"), the jitters against DrawJitter, the values of E against
// DrawEqually; and the rows formatted in batches against WriteGroupRow when
// a batch holds a value it cannot spell.
#include "output/value_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generate/draws.h"
#include "generate/jitter.h"
#include "output/group_row.h"
#include "output/row_block.h"
#include "random/draw_cursor.h"
#include "testing/engine_paths.h"
#include "testing/reference_rows.h"

namespace groupsynth {

namespace {

// The tab in front belongs to the reference because a spelled value carries it too.
std::string Reference(double value) {
  char text[400];
  const int length = std::snprintf(text, sizeof text, "\t%.6f", value);
  return std::string(text, static_cast<std::size_t>(length));
}

// The value is written into the buffer while the constructor's arguments are evaluated, so the
// text is complete before the string copies it.
std::string Spelled(std::uint64_t code) {
  char text[32];
  return std::string(text, WriteSpelledValue(text, code));
}

// Each test runs once per engine path. Skipping in SetUp keeps the test body from starting, so
// instructions the processor lacks are not executed.
class ValueBatchTest : public ::testing::TestWithParam<EnginePath> {
 protected:
  void SetUp() override {
    if (!IsEnginePathAvailable(GetParam())) {
      GTEST_SKIP() << "this processor cannot run the path";
    }
  }

  // Spells `values` in batches of every size from 1 to 13 in turn, so that
  // every value is once a full lane and once in a padded tail, and compares
  // each text with printf's, reporting the first few mismatches.
  void CheckSpelled(const std::vector<double>& values) {
    std::vector<std::uint64_t> codes(values.size());
    int mismatches = 0;
    // The step adds the size just used to i and only then moves to the next size, 13 being
    // followed by 1. The other order would leave gaps. The last batch is cut to the values left.
    for (std::size_t i = 0, size = 1; i < values.size();
         i += size, size = size % 13 + 1) {
      const std::size_t count = std::min(size, values.size() - i);
      // One value outside the range makes the whole batch fail, so callers pass only values from
      // 0.5 up to but below 127. The ASSERT leaves this helper, as codes of a refused batch are
      // not worth comparing.
      ASSERT_TRUE(
          SpellValues(GetParam(), values.data() + i, count, codes.data() + i))
          << "a batch from value " << values[i];
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string expected = Reference(values[i]);
      const std::string actual = Spelled(codes[i]);
      // The count goes up only when the texts differ, since && skips its right side otherwise.
      if (expected != actual && ++mismatches <= 10) {
        ADD_FAILURE() << "value " << std::hexfloat << values[i] << ": expected "
                      << expected << ", got " << actual;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
};

TEST_P(ValueBatchTest, SpellsExactHalfwayCasesAsPrintfRoundsThem) {
  std::vector<double> values;
  // k / 128 with an odd k is halfway at the seventh decimal.
  for (int k = 64; k < 127 * 128; ++k) values.push_back(k / 128.0);
  // Odd multiples of 2^-7 ... 2^-21 above every whole number.
  for (int whole = 0; whole < 127; ++whole) {
    // At most 28 bits are needed, 7 for the whole number and 21 for the fraction, so each sum is
    // exact and nothing is rounded before the code under test sees it.
    for (int s = 7; s <= 21; ++s) {
      for (int j = 1; j < 40; j += 2) {
        const double v = whole + std::ldexp(j, -s);
        // The largest fraction is 39 / 128 = 0.3046875, so what is dropped here are the values
        // above a whole number of 0.
        if (v >= 0.5) values.push_back(v);
      }
    }
  }
  CheckSpelled(values);
}

TEST_P(ValueBatchTest, SpellsTheNeighboursOfDecimalHalfwayPoints) {
  std::vector<double> values;
  for (const double base : {0.5, 0.95, 1.0, 9.9999995, 10.0, 50.0, 99.95,
                            99.9999995, 100.0, 100.05, 126.9999}) {
    for (int k = -1000; k <= 1000; ++k) {
      // Most decimal halfway points, such as 1.0000005, have no exact double. The nearest one lies
      // slightly above or below, and the right rounding depends on which.
      double value = base + (k + 0.5) / 1e6;
      // Three steps down, then seven values going up: three below the point, the point itself and
      // three above it.
      for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
      for (int step = 0; step < 7; ++step) {
        // Needed for the bases near the ends: 0.5 with a negative k falls below the range, and
        // 126.9999 with a large k goes past 127.
        if (value >= 0.5 && value < 127.0) values.push_back(value);
        value = std::nextafter(value, 200.0);
      }
    }
  }
  // The ends of the range: 0.5 belongs to it, 127 does not, so the last double below 127 is the
  // largest value allowed.
  values.push_back(0.5);
  values.push_back(std::nextafter(127.0, 0.0));
  CheckSpelled(values);
}

TEST_P(ValueBatchTest, SpellsRandomValuesOfTheWholeRange) {
  std::mt19937_64 engine(20261222);
  std::uniform_real_distribution<double> range(0.5, 127.0);
  std::vector<double> values(3000000);
  for (double& v : values) v = range(engine);
  CheckSpelled(values);
}

TEST_P(ValueBatchTest, RefusesABatchWithAValueItCannotSpell) {
  const double outside[] = {std::nextafter(0.5, 0.0),
                            127.0,
                            1e300,
                            0.0,
                            -1.0,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (const double bad : outside) {
    // The bad value takes each of the seven places in turn, because a check that looked at full
    // lanes only would miss it in the tail.
    for (std::size_t at = 0; at < 7; ++at) {
      SCOPED_TRACE(testing::Message() << bad << " at " << at);
      std::vector<double> values(7, 42.25);
      values[at] = bad;
      std::uint64_t codes[7];
      EXPECT_FALSE(SpellValues(GetParam(), values.data(), 7, codes));
    }
  }
  // Shows that the refusals above come from the bad values and not from a function that refuses
  // everything.
  const double inside[] = {0.5, 1.0, 126.999999};
  std::uint64_t codes[3];
  EXPECT_TRUE(SpellValues(GetParam(), inside, 3, codes));
}

TEST_P(ValueBatchTest, JittersAsDrawJitterForEveryDraw) {
  std::vector<double> x;
  std::vector<std::uint16_t> draws;
  for (const double v :
       {1.0, 100.0, 1.0 + 99.0 * (1 / 32767.0), 50.5, 37.123456789, 99.99999}) {
    // Pairs each of the six values with every possible draw, so no draw is left to chance.
    for (int r = 0; r <= MaxDraw; ++r) {
      x.push_back(v);
      draws.push_back(static_cast<std::uint16_t>(r));
    }
  }
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> range(1.0, 100.0);
  for (int i = 0; i < 1000000; ++i) {
    x.push_back(range(engine));
    // Shifting a 32-bit number right by 17 leaves 15 bits, a draw from 0 to 32767.
    draws.push_back(static_cast<std::uint16_t>(engine() >> 17));
  }
  std::vector<std::uint64_t> codes(x.size());
  // The step and the largest count are the same, so the batches join without a gap and stay below
  // MaxBatchValues.
  for (std::size_t i = 0; i < x.size(); i += MaxBatchValues - 3) {
    const std::size_t count = std::min(MaxBatchValues - 3, x.size() - i);
    ASSERT_TRUE(JitterAndSpellValues(GetParam(), x.data() + i, draws.data() + i,
                                     count, codes.data() + i));
  }
  int mismatches = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The cursor starts at draw i, so DrawJitter reads the very draw that the batch paired with
    // x[i].
    DrawCursor cursor{draws.data() + i};
    const std::string expected = Reference(DrawJitter(cursor, x[i]));
    if (Spelled(codes[i]) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "x " << x[i] << ", draw " << draws[i] << ": expected "
                    << expected << ", got " << Spelled(codes[i]);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(ValueBatchTest, DrawsTheValuesOfEAsDrawEqually) {
  std::vector<std::uint16_t> draws;
  for (int r = 0; r <= MaxDraw; ++r) {
    draws.push_back(static_cast<std::uint16_t>(r));
  }
  std::vector<double> x(draws.size());
  // Blocks of 255 draws, with the last one cut to what is left.
  for (std::size_t i = 0; i < draws.size(); i += 255) {
    DrawEquallyValues(GetParam(), draws.data() + i,
                      std::min<std::size_t>(255, draws.size() - i),
                      x.data() + i);
  }
  for (std::size_t i = 0; i < draws.size(); ++i) {
    DrawCursor cursor{draws.data() + i};
    // The doubles must be equal, not just close: a difference in the last bit could tip a later
    // rounding to six decimals.
    ASSERT_EQ(x[i], DrawEqually(cursor, 1.0, 100.0)) << "draw " << draws[i];
  }
}

// A path the processor cannot run is reported as skipped and does not vanish from the results.
INSTANTIATE_TEST_SUITE_P(EveryPath, ValueBatchTest,
                         ::testing::Values(EnginePath::Scalar, EnginePath::Sse2,
                                           EnginePath::Avx2),
                         DescribePath);

// A batch of rows with a value outside what a batch spells is formatted the
// plain way, from the same draws: range rows and plain rows, the odd value
// in each place of a batch.
TEST(ValueBatchRowsTest, RowsWithAValueABatchCannotSpellAreFormattedPlainly) {
  for (const std::int32_t Dimensions : {2, 3, 6}) {
    // One value above and one below what a batch can spell, both far enough out that a jitter of
    // 0.05 does not bring them back in.
    for (const double odd : {300.0, 0.2}) {
      SCOPED_TRACE(testing::Message() << Dimensions << " values, " << odd);
      const std::int64_t Amount = 400;
      const std::int64_t rangeRows = 150;
      std::vector<double> rows(static_cast<std::size_t>(Amount * Dimensions));
      std::mt19937 engine(static_cast<unsigned>(Dimensions));
      std::uniform_real_distribution<double> range(1.0, 100.0);
      for (double& v : rows) v = range(engine);
      // Rows 0, 37, 74 and so on to 370 get the odd value: five of the 150 range rows and six
      // plain rows. The offset runs from 1 to Dimensions - 1, so the first value of a row is left
      // as it was; with six values, all of the places 1 to 5 occur.
      for (std::int64_t i = 0; i < Amount; i += 37) {
        rows[static_cast<std::size_t>(i * Dimensions + 1 +
                                      i % (Dimensions - 1))] = odd;
      }
      // Two draws for each value, so that ranges which have to be drawn again do not run past the
      // end.
      std::vector<std::uint16_t> draws(
          static_cast<std::size_t>(Amount * Dimensions) * 2);
      for (std::uint16_t& r : draws) {
        r = static_cast<std::uint16_t>(engine() >> 17);
      }
      // 150 / 400 = 0.375 is exact in a float. The reference works from this share and the block
      // from the row count, so the ASSERT first makes sure that both mean the same 150 rows.
      const float share = 150.0f / 400.0f;
      ASSERT_EQ(CountRangeRows(static_cast<std::int32_t>(Amount), share),
                rangeRows);

      DrawCursor reference{draws.data()};
      const std::string expected =
          WriteRowsInOrder(rows.data(), static_cast<std::int32_t>(Amount),
                           Dimensions, share, reference);
      TextBuffer text;
      DrawCursor cursor{draws.data()};
      FormatGroupRows(RowFormat::Group, {0, Amount, rangeRows, Dimensions},
                      rows.data(), cursor, text);
      EXPECT_EQ(std::string(text.Data.get(), text.Size), expected);
      // Equal texts are not enough: after falling back to the plain way the cursor must stand
      // where the reference left it, or the rows that follow would get other draws.
      EXPECT_EQ(cursor.Next, reference.Next);
    }
  }
}

}  // namespace

}  // namespace groupsynth
