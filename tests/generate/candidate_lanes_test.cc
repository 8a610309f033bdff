// The candidates of C and A evaluated in blocks (EvaluateCandidates) and in
// vector lanes (EvaluateCandidateLanes) on every path this processor runs,
// against GenerateCandidateCorrelated and GenerateCandidateAntiCorrelated
// one candidate after the other: the same accepted candidates and bit for
// bit the same rows.
#include "generate/candidate_lanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "generate/candidate_block.h"
#include "generate/distributions.h"
#include "random/draw_cursor.h"
#include "testing/engine_paths.h"

namespace groupsynth {

namespace {

// Works out the accepted candidates and their rows with the one-at-a-time generators, then holds
// the block and lane evaluators to that reference. The reference is a list of accepted indexes
// plus the accepted rows, packed one after the other. Each test makes count times the fixed number
// of draws per candidate, so the plain cursor and the evaluators begin every candidate at the same
// draw. The evaluators fill buffers with room for all candidates, and only the kept prefix is
// compared. The whole procedure repeats for each engine path that the processor can run.
struct Evaluated {
  std::vector<std::uint32_t> Accepted;
  std::vector<double> Rows;
};

Evaluated EvaluatePlainly(const std::vector<std::uint16_t>& draws,
                          std::size_t count, std::int32_t Dimensions,
                          Distribution distribution) {
  Evaluated result;
  std::vector<double> x(static_cast<std::size_t>(Dimensions));
  // One cursor runs through all candidates, refused ones included. Candidate j therefore begins at
  // draw j * K, where the evaluators look for it, only because a refusal takes as many draws as an
  // acceptance.
  DrawCursor cursor{draws.data()};
  for (std::size_t j = 0; j < count; ++j) {
    const bool ok =
        distribution == Distribution::Correlated
            ? GenerateCandidateCorrelated(cursor, x.data(), Dimensions)
            : GenerateCandidateAntiCorrelated(cursor, x.data(), Dimensions);
    // A refused candidate leaves no gap: row a in Rows belongs to candidate Accepted[a], not to
    // candidate a.
    if (!ok) continue;
    result.Accepted.push_back(static_cast<std::uint32_t>(j));
    result.Rows.insert(result.Rows.end(), x.begin(), x.end());
  }
  return result;
}

// Random draws, and stretches of the extremes, where c, the limit and the
// acceptance bounds are reached.
std::vector<std::uint16_t> MakeDraws(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::vector<std::uint16_t> draws(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Stretches of 97 draws take turns in fives: draws 0 to 96 are random, 97 to 193 are 0, 194 to
    // 290 are 32767, 291 to 387 alternate between the two, and 388 to 484 are random again.
    const std::size_t stretch = i / 97 % 5;
    // The engine yields 32 bits, and shifting out 17 leaves 15, so random draws cover 0 to 32767,
    // the same bounds as the fixed stretches.
    draws[i] = stretch == 1   ? 0
               : stretch == 2 ? 32767
               : stretch == 3 ? static_cast<std::uint16_t>(i % 2 ? 32767 : 0)
                              : static_cast<std::uint16_t>(engine() >> 17);
  }
  return draws;
}

void ExpectSame(const Evaluated& expected, std::size_t kept,
                const std::vector<std::uint32_t>& accepted,
                const std::vector<double>& rows) {
  // This must stop the comparison on a mismatch, because the loop below indexes the expected list
  // up to kept.
  ASSERT_EQ(kept, expected.Accepted.size());
  for (std::size_t a = 0; a < kept; ++a) {
    ASSERT_EQ(accepted[a], expected.Accepted[a]) << "accepted candidate " << a;
  }
  // Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 would differ here. The length
  // comes from the expected rows, so the unused tail of the buffer is not read.
  EXPECT_EQ(std::memcmp(rows.data(), expected.Rows.data(),
                        expected.Rows.size() * sizeof(double)),
            0);
}

class CandidateLanesTest : public ::testing::TestWithParam<EnginePath> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so instructions the processor lacks are
    // not reached.
    if (!IsEnginePathAvailable(GetParam())) {
      GTEST_SKIP() << "this processor cannot run the path";
    }
  }
};

TEST_P(CandidateLanesTest, BlocksAcceptTheCandidatesOfThePlainGenerators) {
  for (const Distribution distribution :
       {Distribution::Correlated, Distribution::AntiCorrelated}) {
    for (const std::int32_t Dimensions : {2, 3, 6, 9, 17, 64, 65}) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<int>(distribution) << ", " << Dimensions);
      const std::size_t count = 1001;  // not a whole number of groups
      const auto K = static_cast<std::size_t>(
          MeasureCandidateDraws(distribution, Dimensions));
      const std::vector<std::uint16_t> draws =
          MakeDraws(count * K, static_cast<unsigned>(Dimensions));
      const Evaluated expected =
          EvaluatePlainly(draws, count, Dimensions, distribution);
      std::vector<std::uint32_t> accepted(count);
      std::vector<double> rows(count * static_cast<std::size_t>(Dimensions));
      const std::size_t kept =
          EvaluateCandidates(GetParam(), draws.data(), count, Dimensions,
                             distribution, rows.data(), accepted.data());
      ExpectSame(expected, kept, accepted, rows);
    }
  }
}

// The lanes themselves, for both distributions whichever of them the
// blocks send to the lanes.
TEST_P(CandidateLanesTest, LanesAcceptTheCandidatesOfThePlainGenerators) {
  for (const bool correlated : {true, false}) {
    const Distribution distribution =
        correlated ? Distribution::Correlated : Distribution::AntiCorrelated;
    for (const std::int32_t Dimensions : {2, 5, 9, MaxLaneDimensions}) {
      SCOPED_TRACE(testing::Message() << correlated << ", " << Dimensions);
      const auto lanes =
          static_cast<std::size_t>(CountCandidateLanes(GetParam()));
      const std::size_t groups = 250;
      // The lanes take whole groups only, so the count follows from the path's width: 4 lanes
      // would give 250 * 4 = 1000 candidates. The evaluator is passed groups, while the plain
      // reference is passed count.
      const std::size_t count = groups * lanes;
      const auto K = static_cast<std::size_t>(
          MeasureCandidateDraws(distribution, Dimensions));
      const std::vector<std::uint16_t> draws =
          MakeDraws(count * K, static_cast<unsigned>(Dimensions) + 7);
      const Evaluated expected =
          EvaluatePlainly(draws, count, Dimensions, distribution);
      std::vector<std::uint32_t> accepted(count);
      std::vector<double> rows(count * static_cast<std::size_t>(Dimensions));
      const std::size_t kept =
          EvaluateCandidateLanes(GetParam(), correlated, draws.data(), groups,
                                 Dimensions, rows.data(), accepted.data());
      ExpectSame(expected, kept, accepted, rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CandidateLanesTest,
                         ::testing::Values(EnginePath::Scalar, EnginePath::Sse2,
                                           EnginePath::Avx2),
                         DescribePath);

}  // namespace

}  // namespace groupsynth
