// Jumping the engine ahead, against std::mt19937::discard and against
// stepping through every output, on every code path; and the stored tables
// against a fresh computation from std::mt19937 itself.
#include "random/engine_jump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "random/engine_polynomial.h"
#include "random/gf2_polynomial.h"
#include "testing/engine_paths.h"

namespace groupsynth {

namespace {

// Words compared after each jump: more than a block, so that the jumped
// state is checked through a regeneration.
constexpr std::size_t CheckedWords = 1500;

// Where the engine stands before it jumps: fresh, inside a block, at the
// last word of one and at a block end.
const std::size_t Offsets[] = {0, 1, 397, 623, 624, 1000};

std::vector<std::uint32_t> TakeWords(FastEngine& engine) {
  std::vector<std::uint32_t> words(CheckedWords);
  FillWords(engine, words.data(), words.size());
  return words;
}

std::vector<std::uint32_t> TakeWords(std::mt19937& engine) {
  std::vector<std::uint32_t> words(CheckedWords);
  for (std::uint32_t& word : words) word = engine();
  return words;
}

class EngineJumpTest : public ::testing::TestWithParam<EnginePath> {
 protected:
  void SetUp() override {
    if (!IsEnginePathAvailable(GetParam())) {
      GTEST_SKIP() << "this processor cannot run the path";
    }
  }
  // An engine `offset` outputs after seeding, on the tested path.
  FastEngine Started(std::uint32_t seed, std::size_t offset) const {
    FastEngine engine;
    SeedFastEngine(engine, seed);
    engine.Path = GetParam();
    std::vector<std::uint32_t> skipped(offset);
    FillWords(engine, skipped.data(), offset);
    return engine;
  }
};

TEST_P(EngineJumpTest, FixedJumpMatchesDiscard) {
  for (const std::uint32_t seed : {0u, 5489u, 4294967295u}) {
    std::mt19937 jumped(seed);
    jumped.discard(FixedJumpDraws);
    for (const std::size_t offset : Offsets) {
      SCOPED_TRACE(::testing::Message()
                   << "seed " << seed << " offset " << offset);
      FastEngine engine = Started(seed, offset);
      JumpFastEngine(engine, FixedJump);
      EXPECT_EQ(engine.Path, GetParam());
      std::mt19937 reference = jumped;
      reference.discard(offset);
      EXPECT_EQ(TakeWords(engine), TakeWords(reference));
    }
  }
}

TEST_P(EngineJumpTest, JumpsCarryTheWholeOldestWord) {
  // The state as seeded, with Position 0, hands out the seeded words
  // themselves first. Their oldest word's low 31 bits never feed the
  // recurrence, yet here they are output, so the jump must move them too
  // (which reducing by P alone would not: see engine_polynomial.h). After n
  // outputs of std::mt19937 the next is word 624 + n of the sequence.
  const FastEngine seeded = Started(5489u, 0);
  for (const std::uint64_t distance :
       {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{625},
        std::uint64_t{99999}, std::uint64_t{1234567}, FixedJumpDraws}) {
    SCOPED_TRACE(distance);
    FastEngine engine = seeded;
    engine.Position = 0;
    JumpFastEngine(engine, distance == FixedJumpDraws
                               ? FixedJump
                               : MakeJumpPolynomial(distance));
    std::vector<std::uint32_t> expected;
    if (distance < EngineWords) {
      // Words `distance` on of the sequence, as a state of its own.
      std::vector<std::uint32_t> sequence(2 * EngineWords);
      std::copy(seeded.State, seeded.State + EngineWords, sequence.begin());
      ExtendEngineSequence(GetParam(), sequence.data(), EngineWords);
      FastEngine moved = seeded;
      std::copy(sequence.begin() + static_cast<std::ptrdiff_t>(distance),
                sequence.begin() + static_cast<std::ptrdiff_t>(distance) +
                    EngineWords,
                moved.State);
      moved.Position = 0;
      expected = TakeWords(moved);
    } else {
      std::mt19937 reference(5489u);
      reference.discard(distance - EngineWords);
      expected = TakeWords(reference);
    }
    EXPECT_EQ(TakeWords(engine), expected);
  }
}

TEST_P(EngineJumpTest, RepeatedFixedJumpsMatchDiscard) {
  FastEngine engine = Started(1u, 5);
  JumpFastEngine(engine, FixedJump);
  JumpFastEngine(engine, FixedJump);
  std::mt19937 reference(1u);
  reference.discard(5 + 2 * FixedJumpDraws);
  EXPECT_EQ(TakeWords(engine), TakeWords(reference));
}

TEST_P(EngineJumpTest, JumpsOfAnyDistanceMatchDiscard) {
  // Short distances around the block and the twist's 397, and long ones of
  // many blocks that do not divide into them.
  const std::uint64_t distances[] = {
      0,      1,    2,    396,  397,   623,    624,
      625,    1247, 1248, 1249, 65536, 100003, (1u << 20) + 3,
      3000017};
  for (const std::uint32_t seed : {1u, 42u}) {
    for (const std::uint64_t distance : distances) {
      const JumpPolynomial jump = MakeJumpPolynomial(distance);
      EXPECT_EQ(jump.Steps, distance);
      for (const std::size_t offset :
           {std::size_t{0}, std::size_t{623}, std::size_t{700}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " distance "
                                          << distance << " offset " << offset);
        FastEngine engine = Started(seed, offset);
        JumpFastEngine(engine, jump);
        std::mt19937 reference(seed);
        reference.discard(offset + distance);
        EXPECT_EQ(TakeWords(engine), TakeWords(reference));
      }
    }
  }
}

TEST_P(EngineJumpTest, LongJumpsMatchStepping) {
  // Stepping (checked against discard in fast_engine_test) reaches further
  // than discard in the time a test may take.
  for (const std::uint64_t distance :
       {(std::uint64_t{1} << 26) + 7, std::uint64_t{40000001}}) {
    SCOPED_TRACE(distance);
    FastEngine jumped = Started(5489u, 11);
    FastEngine stepped = jumped;
    JumpFastEngine(jumped, MakeJumpPolynomial(distance));
    StepFastEngine(stepped, distance);
    EXPECT_EQ(TakeWords(jumped), TakeWords(stepped));
  }
}

TEST_P(EngineJumpTest, JumpsBeyondReachAddUp) {
  // Distances no stepping reaches, checked by composing jumps: a then b is
  // a + b, in either order.
  struct Case {
    std::uint64_t a, b;
  };
  const Case cases[] = {
      {std::uint64_t{1} << 40, std::uint64_t{1} << 40},
      {(std::uint64_t{1} << 62) + 12345, (std::uint64_t{1} << 62) - 1},
      {999999999999ull, 1ull},
      {FixedJumpDraws, 0xfffffffffull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " + " << c.b);
    FastEngine one = Started(7u, 100);
    FastEngine other = one;
    FastEngine whole = one;
    JumpFastEngine(one, MakeJumpPolynomial(c.a));
    JumpFastEngine(one, MakeJumpPolynomial(c.b));
    JumpFastEngine(other, MakeJumpPolynomial(c.b));
    JumpFastEngine(other, MakeJumpPolynomial(c.a));
    JumpFastEngine(whole, MakeJumpPolynomial(c.a + c.b));
    const std::vector<std::uint32_t> expected = TakeWords(whole);
    EXPECT_EQ(TakeWords(one), expected);
    EXPECT_EQ(TakeWords(other), expected);
  }
}

TEST_P(EngineJumpTest, DefaultPolynomialLeavesTheEngineWhereItIs) {
  FastEngine engine = Started(3u, 300);
  FastEngine unmoved = engine;
  JumpFastEngine(engine, JumpPolynomial{});
  EXPECT_EQ(TakeWords(engine), TakeWords(unmoved));
}

TEST_P(EngineJumpTest, DiscardDrawsMatchesDiscardOnBothSidesOfTheThreshold) {
  const std::uint64_t counts[] = {
      0, 1, 624, 5000, MinJumpDraws - 1, MinJumpDraws, MinJumpDraws + 625};
  for (const std::uint64_t count : counts) {
    SCOPED_TRACE(count);
    FastEngine engine = Started(4294967295u, 301);
    DiscardDraws(engine, count);
    std::mt19937 reference(4294967295u);
    reference.discard(301 + count);
    EXPECT_EQ(TakeWords(engine), TakeWords(reference));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, EngineJumpTest,
                         ::testing::Values(EnginePath::Scalar, EnginePath::Sse2,
                                           EnginePath::Avx2),
                         DescribePath);

// The stored tables against a computation from scratch, as
// groupsynth_make_jump_table would write them.
TEST(EngineJumpTableTest, MatchesAFreshComputation) {
  const Gf2Polynomial p = ComputeEngineCharacteristicPolynomial();
  ASSERT_EQ(FindDegree(p), EngineDegree);
  Gf2Polynomial stored;
  stored.Words.assign(EngineCharacteristicPolynomial,
                      EngineCharacteristicPolynomial + JumpPolynomialWords);
  EXPECT_TRUE(AreEqual(p, stored));

  const JumpPolynomial fresh =
      ComputeJumpPolynomial(PrepareGf2Modulus(p), FixedJumpDraws);
  EXPECT_EQ(FixedJump.Steps, FixedJumpDraws);
  EXPECT_EQ(fresh.Steps, FixedJumpDraws);
  for (int w = 0; w < JumpPolynomialWords; ++w) {
    ASSERT_EQ(fresh.Coefficients[w], FixedJump.Coefficients[w]) << "word " << w;
  }
  const JumpPolynomial made = MakeJumpPolynomial(FixedJumpDraws);
  for (int w = 0; w < JumpPolynomialWords; ++w) {
    ASSERT_EQ(made.Coefficients[w], FixedJump.Coefficients[w]) << "word " << w;
  }
}

TEST(EngineJumpTableTest, CharacteristicPolynomialAnnihilatesTheSequence) {
  // P(T) sends every state reached after one output to zero: the outputs
  // that follow a jump by "P" are all zero. Checked with P itself as the
  // jump polynomial.
  JumpPolynomial p;
  for (int w = 0; w < JumpPolynomialWords; ++w) {
    p.Coefficients[w] = EngineCharacteristicPolynomial[w];
  }
  FastEngine engine;
  SeedFastEngine(engine, 5489u);
  std::vector<std::uint32_t> skipped(1);
  FillWords(engine, skipped.data(), 1);
  JumpFastEngine(engine, p);
  EXPECT_EQ(TakeWords(engine), std::vector<std::uint32_t>(CheckedWords, 0u));
}

}  // namespace

}  // namespace groupsynth
