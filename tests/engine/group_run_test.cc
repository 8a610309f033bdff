/*
 * Checks how MakeGroupRun turns a RunIdentity into a GroupRun, and when two runs count as equal.
 * MakeIdentity builds the inputs, which table-driven cases pass through MakeGroupRun to compare
 * either the resulting fields or the refusal's code and message. The last test changes one field
 * at a time in a copy of a valid run.
 */
#include "engine/group_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace groupsynth {
namespace {

RunIdentity MakeIdentity(std::int64_t amount, std::int32_t dimension,
                         float share, char letter) {
  RunIdentity identity;
  identity.Seed = 42;
  identity.Amount = amount;
  identity.Dimension = dimension;
  identity.RangeShare = share;
  identity.Distribution = letter;
  return identity;
}

TEST(GroupRunTest, MakesTheRunOfAnIdentityWithTheRowsWidth) {
  struct Case {
    RunIdentity Identity;
    Distribution Of;
  };
  // The edges of what is accepted: an Amount of 2^40, past 32 bits, a lowercase letter, a share
  // above 1, and Dimension 2147483646, whose width 2147483647 is the largest that fits.
  const Case cases[] = {
      {MakeIdentity(1, 1, 0.0f, 'E'), Distribution::Equally},
      {MakeIdentity(std::int64_t{1} << 40, 9, 0.25f, 'c'),
       Distribution::Correlated},
      {MakeIdentity(7, std::numeric_limits<std::int32_t>::max() - 1, 1.5f, 'A'),
       Distribution::AntiCorrelated},
  };
  for (const Case& c : cases) {
    GroupRun run;
    ASSERT_TRUE(MakeGroupRun(c.Identity, run).IsOk());
    EXPECT_EQ(run.Seed, 42u);
    EXPECT_EQ(run.Amount, c.Identity.Amount);
    EXPECT_EQ(run.ValuesPerRow, c.Identity.Dimension + 1);
    EXPECT_EQ(run.RangePercentage, c.Identity.RangeShare);
    EXPECT_EQ(run.Distribution, c.Of);
  }
}

// The refusals are the command line's, first failing check first.
TEST(GroupRunTest, RefusesAsTheCommandLineDoes) {
  struct Case {
    RunIdentity Identity;
    std::string Message;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Each case mends only what the case before was refused for and keeps the later faults, so a
  // message proves the order of the checks: Dimension's upper bound, share, Amount, Dimension's
  // lower bound, letter.
  const Case cases[] = {
      {MakeIdentity(0, std::numeric_limits<std::int32_t>::max(), inf, 'Q'),
       "Dimension 2147483647 is too large: Dimension + 1 must fit a 32-bit "
       "integer"},
      {MakeIdentity(0, 0, inf, 'Q'),
       "RangePercentage inf is not a finite number"},
      {MakeIdentity(0, 0, 0.5f, 'Q'),
       DescribeRefusal(GenerateStatus::AmountNotPositive)},
      {MakeIdentity(5, 0, 0.5f, 'Q'),
       DescribeRefusal(GenerateStatus::DimensionTooSmall)},
      {MakeIdentity(5, 1, 0.5f, 'Q'),
       DescribeRefusal(GenerateStatus::UnknownDistribution)},
  };
  for (const Case& c : cases) {
    GroupRun run;
    const Status made = MakeGroupRun(c.Identity, run);
    EXPECT_EQ(made.Code(), StatusCode::InvalidArgument) << c.Message;
    EXPECT_EQ(made.Message(), c.Message);
  }
}

TEST(GroupRunTest, RunsAreEqualInEveryValueAndTheSharesBits) {
  GroupRun run;
  ASSERT_TRUE(MakeGroupRun(MakeIdentity(100, 3, 0.0f, 'C'), run).IsOk());
  EXPECT_TRUE(run == run);
  GroupRun other = run;
  other.RangePercentage = -0.0f;  // equal as floats, another run's bits
  EXPECT_FALSE(run == other);
  // Start again from the equal run, so that the width alone makes the difference.
  other = run;
  other.ValuesPerRow += 1;
  EXPECT_FALSE(run == other);
}

}  // namespace
}  // namespace groupsynth
