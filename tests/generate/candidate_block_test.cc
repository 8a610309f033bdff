// The candidates of a stretch of draws (generate/candidate_block.h) each
// take a fixed number of draws (MeasureCandidateDraws), which fixes where
// every candidate of a stretch begins.
#include "generate/candidate_block.h"

#include <gtest/gtest.h>

#include "generate/distributions.h"

namespace groupsynth {

namespace {

TEST(CandidateBlockTest, CandidatesTakeTheirFixedNumberOfDraws) {
  EXPECT_EQ(MeasureCandidateDraws(Distribution::Equally, 6), 6);
  EXPECT_EQ(MeasureCandidateDraws(Distribution::Correlated, 6), 78);
  EXPECT_EQ(MeasureCandidateDraws(Distribution::AntiCorrelated, 9), 21);
}

}  // namespace

}  // namespace groupsynth
