// Micro-benchmarks: one value formatted, one row jittered and formatted, a
// block of rows as the writing pass formats it, one row (or candidate) of
// each generator, from draws read beforehand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "generate/candidate_block.h"
#include "output/fixed_format.h"
#include "output/row_block.h"
#include "output/row_format.h"
#include "random/draw_cursor.h"
#include "random/draw_producer.h"

namespace groupsynth {

namespace {

std::vector<std::uint16_t> MakeDraws(std::size_t count) {
  std::vector<std::uint16_t> draws(count);
  DrawProducer producer;
  SeedDrawProducer(producer, 12345);
  ProduceDraws(producer, draws.data(), count);
  return draws;
}

std::vector<double> MakeValues(std::size_t count) {
  std::mt19937_64 engine(9);
  std::uniform_real_distribution<double> range(0.95, 100.05);
  std::vector<double> values(count);
  for (double& v : values) v = range(engine);
  return values;
}

void BM_FormatFixed6(benchmark::State& state) {
  const std::vector<double> values = MakeValues(4096);
  char text[MaxFixed6Length];
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = FormatFixed6(text, values[i++ & 4095]);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed6);

void BM_SnprintfFixed6(benchmark::State& state) {
  const std::vector<double> values = MakeValues(4096);
  char text[MaxFixed6Length];
  std::size_t i = 0;
  for (auto _ : state) {
    const int length =
        std::snprintf(text, sizeof text, "%.6f", values[i++ & 4095]);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfFixed6);

// Jitter and format one plain row of Dimensions = state.range(0).
void BM_JitterAndFormatRow(benchmark::State& state) {
  const auto D = static_cast<std::int32_t>(state.range(0));
  const std::vector<double> rows =
      MakeValues(1024 * static_cast<std::size_t>(D));
  const std::vector<std::uint16_t> draws = MakeDraws(1 << 20);
  std::vector<char> text(static_cast<std::size_t>(MeasureLineRoom(D)));
  std::size_t row = 0;
  DrawCursor cursor{draws.data()};
  for (auto _ : state) {
    if (cursor.Next + D > draws.data() + draws.size())
      cursor.Next = draws.data();
    char* end = FormatGroupRow(text.data(), false,
                               rows.data() + (row++ & 1023) * D, D, cursor);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JitterAndFormatRow)->Arg(2)->Arg(6)->Arg(9);

// A block of 1024 plain rows of Dimensions = state.range(0) jittered and
// formatted as the writing pass does (FormatGroupRows: the values in
// batches, output/value_batch.h); items are rows.
void BM_FormatRowBlock(benchmark::State& state) {
  const auto D = static_cast<std::int32_t>(state.range(0));
  constexpr std::int64_t Rows = 1024;
  const std::vector<double> rows =
      MakeValues(static_cast<std::size_t>(Rows * D));
  const std::vector<std::uint16_t> draws =
      MakeDraws(static_cast<std::size_t>(Rows * D));
  TextBuffer text;
  for (auto _ : state) {
    text.Size = 0;
    DrawCursor cursor{draws.data()};
    FormatGroupRows(RowFormat::Group, {1000000, Rows, 0, D}, rows.data(),
                    cursor, text);
    benchmark::DoNotOptimize(text.Data.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_FormatRowBlock)->Arg(2)->Arg(6)->Arg(9);

// The same for a block of 1024 plain rows in each format, through the block
// formatter the workers call; items are rows.
void BM_FormatRowsInFormat(benchmark::State& state) {
  const auto format = static_cast<RowFormat>(state.range(0));
  const auto D = static_cast<std::int32_t>(state.range(1));
  const std::vector<double> rows =
      MakeValues(1024 * static_cast<std::size_t>(D));
  const std::vector<std::uint16_t> draws = MakeDraws(1024 * (D - 1));
  TextBuffer text;
  for (auto _ : state) {
    text.Size = 0;
    DrawCursor cursor{draws.data()};
    FormatGroupRows(format, {1000000, 1024, 0, D}, rows.data(), cursor, text);
    benchmark::DoNotOptimize(text.Data.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  state.SetLabel(std::string(NameRowFormat(format)));
}
BENCHMARK(BM_FormatRowsInFormat)
    ->ArgsProduct({{static_cast<int>(RowFormat::Group),
                    static_cast<int>(RowFormat::Csv),
                    static_cast<int>(RowFormat::Npy)},
                   {2, 6}});

// One row of E, or one candidate of C or A, with Dimensions = state.range(0),
// generated 64 at a time from draws read beforehand as the workers do;
// items are rows or candidates.
// The draws of batches of Batch candidates (rows of E) of a distribution at
// Dimensions D, about 2^20 draws in all, handed out a batch at a time in
// turn.
class CandidateBatches {
 public:
  static constexpr std::size_t Batch = 64;
  CandidateBatches(Distribution letter, std::int32_t D)
      : K(static_cast<std::size_t>(MeasureCandidateDraws(letter, D))),
        Count((std::size_t{1} << 20) / (K * Batch)),
        Draws(MakeDraws(Count * Batch * K)) {}
  const std::uint16_t* Next() {
    return Draws.data() + (Taken++ % Count) * Batch * K;
  }

 private:
  std::size_t K;      // draws per candidate
  std::size_t Count;  // batches
  std::vector<std::uint16_t> Draws;
  std::size_t Taken = 0;
};

template <Distribution Letter>
void BM_GenerateOneCandidate(benchmark::State& state) {
  const auto D = static_cast<std::int32_t>(state.range(0));
  constexpr std::size_t Batch = CandidateBatches::Batch;
  CandidateBatches batches(Letter, D);
  std::vector<double> rows(Batch * static_cast<std::size_t>(D));
  std::uint32_t accepted[Batch];
  for (auto _ : state) {
    const std::uint16_t* at = batches.Next();
    if (Letter == Distribution::Equally) {
      GenerateRowsEqually(at, Batch, D, rows.data());
    } else {
      benchmark::DoNotOptimize(
          EvaluateCandidates(at, Batch, D, Letter, rows.data(), accepted));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(Batch));
}
BENCHMARK(BM_GenerateOneCandidate<Distribution::Equally>)->Arg(6)->Arg(2);
BENCHMARK(BM_GenerateOneCandidate<Distribution::Correlated>)->Arg(6);
BENCHMARK(BM_GenerateOneCandidate<Distribution::AntiCorrelated>)->Arg(9);

// The plain generator templates on the same draws, for comparison.
template <Distribution Letter>
void BM_GenerateOneCandidatePlainly(benchmark::State& state) {
  const auto D = static_cast<std::int32_t>(state.range(0));
  constexpr std::size_t Batch = CandidateBatches::Batch;
  CandidateBatches batches(Letter, D);
  std::vector<double> row(static_cast<std::size_t>(D));
  for (auto _ : state) {
    DrawCursor cursor{batches.Next()};
    for (std::size_t j = 0; j < Batch; ++j) {
      benchmark::DoNotOptimize(
          Letter == Distribution::Correlated
              ? GenerateCandidateCorrelated(cursor, row.data(), D)
              : GenerateCandidateAntiCorrelated(cursor, row.data(), D));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(Batch));
}
BENCHMARK(BM_GenerateOneCandidatePlainly<Distribution::Correlated>)->Arg(6);
BENCHMARK(BM_GenerateOneCandidatePlainly<Distribution::AntiCorrelated>)->Arg(9);

// The raw draw sequence, a block at a time.
void BM_ProduceDraws(benchmark::State& state) {
  std::vector<std::uint16_t> draws(1 << 16);
  DrawProducer producer;
  SeedDrawProducer(producer, 1);
  for (auto _ : state) {
    ProduceDraws(producer, draws.data(), draws.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(draws.size()));
}
BENCHMARK(BM_ProduceDraws);

}  // namespace

}  // namespace groupsynth
