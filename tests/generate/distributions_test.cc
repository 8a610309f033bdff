// The draws, the three distributions and the checks of GenerateData.
#include "generate/distributions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace groupsynth {

namespace {

// A source that always yields the same draw.
struct ConstantSource {
  int Value;
};
// The draw functions accept several source types and reach each one through its TakeDraw overload.
// The overload has to stay in the namespace of its source type, where argument-dependent lookup
// finds it.
int TakeDraw(ConstantSource& source) { return source.Value; }

// The real source, counting its draws.
struct CountingSource {
  RandomSource Inner;
  // Runs on over all candidates; a test takes the difference around one call to learn what that
  // candidate used.
  std::int64_t Taken = 0;
};
int TakeDraw(CountingSource& source) {
  ++source.Taken;
  return TakeDraw(source.Inner);
}

// Two calls with the same seed give separate sources with the same draws, so one can serve as the
// reference for the other.
RandomSource SeededSource(std::uint32_t seed) {
  RandomSource source;
  SeedRandomSource(source, seed);
  return source;
}

TEST(DrawTest, ExtremeDrawsGiveTheBoundsExactly) {
  ConstantSource top{MaxDraw};
  ConstantSource bottom{0};
  EXPECT_EQ(DrawEqually(top, 1.0, 100.0), 100.0);
  EXPECT_EQ(DrawEqually(bottom, 1.0, 100.0), 1.0);

  for (const int value : {0, MaxDraw}) {
    ConstantSource source{value};
    GroupTable table;
    // The order of sizes differs between the two calls: the table is allocated as rows, then
    // dimensions, while GenerateData takes dimensions first and the amount after the letter.
    ASSERT_TRUE(AllocateGroupTable(table, 4, 3));
    std::int64_t failedRow = -1;
    ASSERT_EQ(GenerateData(table, 3, 'E', 4, source, failedRow),
              GenerateStatus::Generated);
    for (int i = 0; i < 4 * 3; ++i) {
      EXPECT_EQ(table.Values[i], value == 0 ? 1.0 : 100.0);
    }
  }
}

// Both sources start from the same seed and stay in step only if the two functions take equally
// many draws. A difference in the number of draws would show in a later round even if the first
// values agreed.
TEST(DrawTest, PeakedWithOneTermIsEqually) {
  RandomSource a = SeededSource(11);
  RandomSource b = SeededSource(11);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(DrawPeaked(a, 1.0, 100.0, 1), DrawEqually(b, 1.0, 100.0));
  }
}

TEST(DrawTest, BellStaysWithinItsSpread) {
  RandomSource source = SeededSource(3);
  for (int i = 0; i < 100000; ++i) {
    const double v = DrawBell(source, 50.5, 25.25);
    ASSERT_GE(v, 50.5 - 25.25);
    ASSERT_LE(v, 50.5 + 25.25);
  }
  // Random draws hardly ever reach the end of the spread, so the top draw is forced: the result
  // must be exactly 75.75, without rounding past it.
  ConstantSource top{MaxDraw};
  EXPECT_EQ(DrawBell(top, 50.5, 25.25), 50.5 + 25.25);
}

// Every accepted row lies in [1, 100) and sums to Dimensions * c, where c is
// the centre drawn first; every candidate takes its fixed number of draws.
TEST(DistributionTest, AcceptedRowsKeepTheirRangeAndSum) {
  for (const Distribution distribution :
       {Distribution::Correlated, Distribution::AntiCorrelated}) {
    for (const std::int32_t D : {2, 3, 5, 9, 16}) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<char>(distribution) << " D=" << D);
      CountingSource source{SeededSource(static_cast<std::uint32_t>(D)), 0};
      std::vector<double> x(static_cast<std::size_t>(D));
      int accepted = 0;
      for (int candidate = 0; candidate < 3000; ++candidate) {
        // The centre is the first thing a candidate draws.
        RandomSource ahead = source.Inner;
        // Drawn from a copy, so that c is known without taking anything from the source the
        // candidate is about to use. The function and its arguments have to match the generator's
        // own first step, or c would be a different number.
        const double c = distribution == Distribution::Correlated
                             ? DrawPeaked(ahead, 1.0, 100.0, D)
                             : DrawBell(ahead, 50.5, 25.25);
        const std::int64_t before = source.Taken;
        const bool ok =
            distribution == Distribution::Correlated
                ? GenerateCandidateCorrelated(source, x.data(), D)
                : GenerateCandidateAntiCorrelated(source, x.data(), D);
        // For D = 5 this is 65 draws for Correlated and 17 for AntiCorrelated. It is checked
        // before refused candidates are passed over, so it holds for them too.
        ASSERT_EQ(source.Taken - before,
                  distribution == Distribution::Correlated ? 13 * D : 12 + D);
        double sum = 0.0;
        bool inside = true;
        for (const double v : x) {
          sum += v;
          inside = inside && v >= 1.0 && v < 100.0;
        }
        // Holds both ways: an accepted row has no value outside the range, and a refused one has
        // at least one. The row is read after a refusal as well, so the generators must fill all
        // of x before they refuse.
        ASSERT_EQ(ok, inside);
        if (!ok) continue;
        ++accepted;
        // The tolerance grows with D to cover rounding in the sum; for D = 16 it is 1.6e-7.
        EXPECT_NEAR(sum, D * c, 1e-10 * D * 100.0);
      }
      // Without an accepted row the sum check above would never have run, and the test would pass
      // without proving it.
      EXPECT_GT(accepted, 0);
    }
  }
}

TEST(DistributionTest, GenerateDataFillsRowsInDrawOrder) {
  // The table is the rows of consecutive accepted candidates.
  RandomSource reference = SeededSource(99);
  RandomSource source = SeededSource(99);
  GroupTable table;
  ASSERT_TRUE(AllocateGroupTable(table, 50, 4));
  std::int64_t failedRow = -1;
  ASSERT_EQ(GenerateData(table, 4, 'a', 50, source, failedRow),
            GenerateStatus::Generated);
  double x[4];
  for (int i = 0; i < 50; ++i) {
    // Refused candidates still use up their draws in the reference. GenerateData must go on from
    // the same place after a refusal, or all later rows would differ.
    while (!GenerateCandidateAntiCorrelated(reference, x, 4)) {
    }
    for (int d = 0; d < 4; ++d) ASSERT_EQ(RowOf(table, i)[d], x[d]);
  }
}

TEST(DistributionTest, RowThatNeverPassesEndsAtTheRetryCap) {
  // Every draw 32767 makes each correlated value exactly 100: never accepted.
  ConstantSource source{MaxDraw};
  GroupTable table;
  ASSERT_TRUE(AllocateGroupTable(table, 3, 2));
  std::int64_t failedRow = -1;
  EXPECT_EQ(GenerateData(table, 2, 'C', 3, source, failedRow),
            GenerateStatus::RetriesExhausted);
  // The first row is the one that cannot be filled, so its index replaces the -1 set before the
  // call.
  EXPECT_EQ(failedRow, 0);
}

TEST(CheckTest, ChecksRunInOrderAmountDimensionsLetter) {
  struct Case {
    std::int32_t Amount;
    std::int32_t Dimensions;
    char Letter;
    GenerateStatus Expected;
  };
  // Cases that break several rules at once fix the order: {0, 1, 'x'} breaks all three and reports
  // the amount, {5, 1, 'x'} breaks two and reports the dimension.
  const Case cases[] = {
      {0, 1, 'x', GenerateStatus::AmountNotPositive},
      {-5, 3, 'E', GenerateStatus::AmountNotPositive},
      {5, 1, 'x', GenerateStatus::DimensionTooSmall},
      {5, -7, 'E', GenerateStatus::DimensionTooSmall},
      {5, 2, 'E', GenerateStatus::Generated},
      {5, 2, 'e', GenerateStatus::Generated},
      {5, 2, 'c', GenerateStatus::Generated},
      {5, 2, 'A', GenerateStatus::Generated},
      {5, 2, 'x', GenerateStatus::UnknownDistribution},
      {5, 2, '5', GenerateStatus::UnknownDistribution},
      {5, 2, ' ', GenerateStatus::UnknownDistribution},
      {5, 2, '\0', GenerateStatus::UnknownDistribution},
  };
  for (const Case& c : cases) {
    Distribution distribution;
    EXPECT_EQ(
        CheckGenerateRequest(c.Amount, c.Dimensions, c.Letter, distribution),
        c.Expected)
        << c.Amount << " " << c.Dimensions << " '" << c.Letter << "'";
  }
  EXPECT_STREQ(DescribeRefusal(GenerateStatus::AmountNotPositive),
               "Amount should be greater than 0");
  EXPECT_STREQ(DescribeRefusal(GenerateStatus::DimensionTooSmall),
               "Dimension should be greater than 2");
  EXPECT_STREQ(DescribeRefusal(GenerateStatus::UnknownDistribution),
               "Unknown data distribution error.");
}

// A row tries MaxCandidatesPerRow candidates, or fewer when they would take
// more than MaxDrawsPerRow draws: only for candidates of over 17,179 draws.
TEST(RetryLimitTest, TriesAreCutShortOnlyForVeryLongCandidates) {
  struct Case {
    Distribution Of;
    std::int32_t Dimensions;
    std::int64_t Tries;
  };
  // A Correlated candidate takes 13 draws per dimension, an AntiCorrelated one 12 plus one per
  // dimension: 13 * 1322 = 17,186 and 12 + 17168 = 17,180. The tries are the draw cap divided by
  // that length, rounded down. The last case needs 27,917,287,411 draws for one candidate, more
  // than 32 bits hold, and the quotient of 0 is raised to 1 so that a row still gets a try.
  const Case cases[] = {
      {Distribution::AntiCorrelated, 3, MaxCandidatesPerRow},
      {Distribution::Correlated, 1321, MaxCandidatesPerRow},  // 17,173 draws
      {Distribution::Correlated, 1322, 999643},               // 17,186 draws
      {Distribution::AntiCorrelated, 17167, MaxCandidatesPerRow},
      {Distribution::AntiCorrelated, 17168, 999992},  // 17,180 draws
      {Distribution::Correlated, 1000001, 1321},
      {Distribution::Correlated, 2147483647, 1},  // more draws than the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<char>(c.Of) << " " << c.Dimensions);
    EXPECT_EQ(CountMaxTries(c.Of, c.Dimensions), c.Tries);
    EXPECT_LE(
        CountMaxTries(c.Of, c.Dimensions),
        std::max<std::int64_t>(
            1, MaxDrawsPerRow / MeasureCandidateDraws(c.Of, c.Dimensions)));
  }
}

TEST(TableTest, SizesThatOverflowAreRefused) {
  // Sizes are in bytes, 8 for each double: 10 * 3 * 8 = 240.
  EXPECT_EQ(MeasureGroupTable(10, 3), 240);
  EXPECT_EQ(MeasureGroupTable(2147483647, 100), std::int64_t{2147483647} * 800);
  // The number of values, about 4.6e18, still fits a signed 64-bit integer; only the factor 8
  // takes it past the limit. A check on the count alone would miss this.
  EXPECT_EQ(MeasureGroupTable(2147483647, 2147483647), -1);
  EXPECT_EQ(MeasureGroupTable(-1, 3), -1);
}

}  // namespace

}  // namespace groupsynth
