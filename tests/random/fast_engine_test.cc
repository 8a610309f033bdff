// The block engine against std::mt19937 itself, on every code path this
// processor can run: full words, draws and stepping, for request sizes that
// start and end at every kind of place in a block.
#include "random/fast_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "random/random_source.h"
#include "testing/engine_paths.h"

namespace groupsynth {

namespace {

const std::uint32_t Seeds[] = {0u,          1u,  5489u,      4294967295u,
                               2147483648u, 42u, 123456789u, 0xdeadbeefu};

// Request sizes in the order they are made: they cross block ends at many
// different offsets, and include empty requests and requests of several
// blocks at once.
const std::size_t Requests[] = {1,   623, 624, 625, 0,    3,    1247, 1,
                                1,   1,   7,   624, 1248, 5000, 0,    311,
                                313, 2,   622, 16,  15,   17,   9999, 624};

class FastEngineTest : public ::testing::TestWithParam<EnginePath> {
 protected:
  void SetUp() override {
    if (!IsEnginePathAvailable(GetParam())) {
      GTEST_SKIP() << "this processor cannot run the path";
    }
  }
  FastEngine Seeded(std::uint32_t seed) const {
    FastEngine engine;
    SeedFastEngine(engine, seed);
    engine.Path = GetParam();
    return engine;
  }
};

TEST_P(FastEngineTest, WordsMatchStdMt19937) {
  for (const std::uint32_t seed : Seeds) {
    SCOPED_TRACE(seed);
    FastEngine engine = Seeded(seed);
    std::mt19937 reference(seed);
    std::size_t done = 0;
    for (const std::size_t count : Requests) {
      std::vector<std::uint32_t> words(count + 1, 0xa5a5a5a5u);
      FillWords(engine, words.data(), count);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(words[i], reference()) << "output " << done + i;
      }
      EXPECT_EQ(words[count], 0xa5a5a5a5u) << "wrote past the request";
      done += count;
    }
  }
}

TEST_P(FastEngineTest, DrawsMatchTakeDraw) {
  for (const std::uint32_t seed : Seeds) {
    SCOPED_TRACE(seed);
    FastEngine engine = Seeded(seed);
    RandomSource reference;
    SeedRandomSource(reference, seed);
    std::size_t done = 0;
    for (const std::size_t count : Requests) {
      std::vector<std::uint16_t> draws(count + 1, 0xa5a5u);
      FillDraws(engine, draws.data(), count);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(draws[i], TakeDraw(reference)) << "draw " << done + i;
      }
      EXPECT_EQ(draws[count], 0xa5a5u) << "wrote past the request";
      done += count;
    }
  }
}

TEST_P(FastEngineTest, LongRunOfDrawsMatches) {
  FastEngine engine = Seeded(20240607u);
  RandomSource reference;
  SeedRandomSource(reference, 20240607u);
  // Large requests, as a producer filling buffers makes them, that do not
  // divide into blocks.
  std::vector<std::uint16_t> draws(100003);
  for (int round = 0; round < 20; ++round) {
    FillDraws(engine, draws.data(), draws.size());
    for (std::size_t i = 0; i < draws.size(); ++i) {
      ASSERT_EQ(draws[i], TakeDraw(reference))
          << "round " << round << " draw " << i;
    }
  }
}

TEST_P(FastEngineTest, StepMatchesDiscard) {
  // Steps from several starting offsets: a fresh engine, the middle of a
  // block and the last word of one.
  const std::size_t starts[] = {0, 1, 300, 623, 624};
  const std::uint64_t steps[] = {0,   1,   2,    226,  227,  623,
                                 624, 625, 1247, 1248, 1249, 100000};
  for (const std::size_t start : starts) {
    for (const std::uint64_t step : steps) {
      SCOPED_TRACE(::testing::Message()
                   << "start " << start << " step " << step);
      FastEngine engine = Seeded(5489u);
      std::mt19937 reference(5489u);
      std::vector<std::uint32_t> words(start + 700);
      FillWords(engine, words.data(), start);
      reference.discard(start);
      StepFastEngine(engine, step);
      reference.discard(step);
      FillWords(engine, words.data(), words.size());
      for (std::size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(words[i], reference()) << "output " << i << " after";
      }
    }
  }
}

TEST_P(FastEngineTest, ExtendedSequenceGivesValidStates) {
  // Any 624 consecutive words of the sequence, at any position, are a state:
  // with window start s and Position p the next output is output
  // s + p - 624 of std::mt19937.
  FastEngine seeded = Seeded(5489u);
  std::vector<std::uint32_t> sequence(EngineWords + 3000);
  std::copy(seeded.State, seeded.State + EngineWords, sequence.begin());
  ExtendEngineSequence(GetParam(), sequence.data(), 3000);
  struct Case {
    std::size_t start;
    std::uint32_t position;
  };
  const Case cases[] = {{624, 0},  {625, 0}, {851, 0},   {1000, 0},
                        {1248, 0}, {1, 623}, {400, 300}, {2000, 624}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "start " << c.start << " position " << c.position);
    FastEngine engine = seeded;
    std::copy(
        sequence.begin() + static_cast<std::ptrdiff_t>(c.start),
        sequence.begin() + static_cast<std::ptrdiff_t>(c.start) + EngineWords,
        engine.State);
    engine.Position = c.position;
    std::mt19937 reference(5489u);
    reference.discard(c.start + c.position - EngineWords);
    std::vector<std::uint32_t> words(2000);
    FillWords(engine, words.data(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(words[i], reference()) << "output " << i;
    }
  }
}

TEST_P(FastEngineTest, CopyContinuesTheSameSequence) {
  FastEngine engine = Seeded(77u);
  std::vector<std::uint16_t> skipped(1000);
  FillDraws(engine, skipped.data(), skipped.size());
  FastEngine copy = engine;
  std::vector<std::uint16_t> a(2000), b(2000);
  FillDraws(engine, a.data(), a.size());
  FillDraws(copy, b.data(), b.size());
  EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, FastEngineTest,
                         ::testing::Values(EnginePath::Scalar, EnginePath::Sse2,
                                           EnginePath::Avx2),
                         DescribePath);

TEST(FastEnginePaths, SwitchingPathsMidSequenceKeepsTheSequence) {
  // All paths keep the state in the same form, so an engine may change path
  // between any two requests.
  std::vector<EnginePath> paths;
  for (const EnginePath path :
       {EnginePath::Scalar, EnginePath::Sse2, EnginePath::Avx2}) {
    if (IsEnginePathAvailable(path)) paths.push_back(path);
  }
  FastEngine engine;
  SeedFastEngine(engine, 4294967295u);
  std::mt19937 reference(4294967295u);
  std::size_t done = 0;
  std::size_t turn = 0;
  for (const std::size_t count : Requests) {
    engine.Path = paths[turn++ % paths.size()];
    std::vector<std::uint32_t> words(count);
    FillWords(engine, words.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(words[i], reference()) << "output " << done + i;
    }
    done += count;
  }
}

TEST(FastEnginePaths, SeedingPicksTheBestAvailablePath) {
  EXPECT_TRUE(IsEnginePathAvailable(EnginePath::Scalar));
  EXPECT_TRUE(IsEnginePathAvailable(FindBestEnginePath()));
  FastEngine engine;
  SeedFastEngine(engine, 1u);
  EXPECT_EQ(engine.Path, FindBestEnginePath());
  EXPECT_EQ(engine.Position, static_cast<std::uint32_t>(EngineWords));
#if defined(__x86_64__)
  EXPECT_TRUE(IsEnginePathAvailable(EnginePath::Sse2));
  EXPECT_EQ(IsEnginePathAvailable(EnginePath::Avx2),
            __builtin_cpu_supports("avx2") != 0);
#endif
}

}  // namespace

}  // namespace groupsynth
