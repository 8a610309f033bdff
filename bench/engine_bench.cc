// The raw sequence of draws: std::mt19937 one output at a time against the
// block engine on each code path, and the cost of jumping ahead.
//
// Run: build/bench/groupsynth_bench_engine (configure with
// -DGROUPSYNTH_BENCH=ON). Every figure is per draw or per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "random/engine_jump.h"
#include "random/fast_engine.h"
#include "random/random_source.h"

namespace groupsynth {

namespace {

// Draws per benchmark iteration: a buffer a producer might fill at once.
constexpr std::size_t BufferDraws = 1 << 16;

// Seeds `engine` on the code path state.range(0) names; false, with the
// benchmark marked skipped, when this processor lacks that path.
bool SeedEngineOnPath(benchmark::State& state, FastEngine& engine) {
  const auto path = static_cast<EnginePath>(state.range(0));
  if (!IsEnginePathAvailable(path)) {
    state.SkipWithError("path not available on this processor");
    return false;
  }
  SeedFastEngine(engine, 5489u);
  engine.Path = path;
  return true;
}

// A benchmark run once for each code path of the engine.
void OnEveryPath(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("path")
      ->Arg(static_cast<int>(EnginePath::Scalar))
      ->Arg(static_cast<int>(EnginePath::Sse2))
      ->Arg(static_cast<int>(EnginePath::Avx2));
}

void BM_TakeDraw(benchmark::State& state) {
  RandomSource source;
  SeedRandomSource(source, 5489u);
  std::vector<std::uint16_t> draws(BufferDraws);
  for (auto _ : state) {
    for (std::uint16_t& d : draws)
      d = static_cast<std::uint16_t>(TakeDraw(source));
    benchmark::DoNotOptimize(draws.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BufferDraws);
}
BENCHMARK(BM_TakeDraw);

void BM_FillDraws(benchmark::State& state) {
  FastEngine engine;
  if (!SeedEngineOnPath(state, engine)) return;
  std::vector<std::uint16_t> draws(BufferDraws);
  for (auto _ : state) {
    FillDraws(engine, draws.data(), draws.size());
    benchmark::DoNotOptimize(draws.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BufferDraws);
}
BENCHMARK(BM_FillDraws)->Apply(OnEveryPath);

// Requests of one C candidate's draws at Dimension 5 (78), as a consumer
// taking draws straight from the engine would make them.
void BM_FillDrawsInSmallRequests(benchmark::State& state) {
  constexpr std::size_t Request = 78;
  FastEngine engine;
  SeedFastEngine(engine, 5489u);
  std::vector<std::uint16_t> draws(BufferDraws);
  for (auto _ : state) {
    for (std::size_t i = 0; i + Request <= draws.size(); i += Request) {
      FillDraws(engine, draws.data() + i, Request);
    }
    benchmark::DoNotOptimize(draws.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          (BufferDraws / Request * Request));
}
BENCHMARK(BM_FillDrawsInSmallRequests);

void BM_StepFastEngine(benchmark::State& state) {
  FastEngine engine;
  if (!SeedEngineOnPath(state, engine)) return;
  for (auto _ : state) {
    StepFastEngine(engine, BufferDraws);
    benchmark::DoNotOptimize(engine.State);
  }
  state.SetItemsProcessed(state.iterations() * BufferDraws);
}
BENCHMARK(BM_StepFastEngine)->Apply(OnEveryPath);

// Moving 2^k draws ahead by stepping and by DiscardDraws, which jumps from
// MinJumpDraws on (making the polynomial each time): where the two cross is
// where MinJumpDraws belongs.
void MoveFar(benchmark::State& state,
             void (*move)(FastEngine& engine, std::uint64_t count)) {
  const std::uint64_t count = std::uint64_t{1} << state.range(0);
  FastEngine engine;
  SeedFastEngine(engine, 5489u);
  for (auto _ : state) {
    move(engine, count);
    benchmark::DoNotOptimize(engine.State);
  }
}
void OnFarDistances(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("log2_count")
      ->DenseRange(20, 24)
      ->Unit(benchmark::kMicrosecond);
}
void BM_StepFar(benchmark::State& state) { MoveFar(state, StepFastEngine); }
BENCHMARK(BM_StepFar)->Apply(OnFarDistances);
void BM_DiscardDraws(benchmark::State& state) { MoveFar(state, DiscardDraws); }
BENCHMARK(BM_DiscardDraws)->Apply(OnFarDistances);

// One application of the stored 2^24-draw jump.
void BM_JumpFixed(benchmark::State& state) {
  FastEngine engine;
  if (!SeedEngineOnPath(state, engine)) return;
  for (auto _ : state) {
    JumpFastEngine(engine, FixedJump);
    benchmark::DoNotOptimize(engine.State);
  }
}
BENCHMARK(BM_JumpFixed)->Apply(OnEveryPath)->Unit(benchmark::kMicrosecond);

// The jump polynomial for 2^k + 12345 draws: its cost grows with the number
// of bits of the distance.
void BM_MakeJumpPolynomial(benchmark::State& state) {
  const std::uint64_t steps = (std::uint64_t{1} << state.range(0)) + 12345;
  for (auto _ : state) {
    JumpPolynomial jump = MakeJumpPolynomial(steps);
    benchmark::DoNotOptimize(jump.Coefficients);
  }
}
BENCHMARK(BM_MakeJumpPolynomial)
    ->ArgName("log2_steps")
    ->Arg(20)
    ->Arg(24)
    ->Arg(32)
    ->Arg(40)
    ->Arg(63)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace groupsynth
