// The skyline of groupsynth inspect against the plain sort-filter baseline
// (skyline_baseline.h), on the same tables: anti-correlated files written by
// the built program with a fixed seed and read back as inspect reads them.
// Only the skyline is timed, not the reading. The counter "skyline" is the
// skyline's size, the same for both.
//
//   build/bench/groupsynth_bench_skyline --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/worker_team.h"
#include "skyline/skyline.h"
#include "skyline_baseline.h"

namespace groupsynth {

namespace {

struct Case {
  const char* Name;
  const char* Arguments;  // Dimension Amount RangePercentage Distribution
};

// Generates the file once per case and keeps its table.
const SkylineTable& LoadCase(const Case& c) {
  static std::map<std::string, SkylineTable> tables;
  auto found = tables.find(c.Name);
  if (found != tables.end()) return found->second;
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder != nullptr ? folder : "/tmp") +
                           "/groupsynth-skyline-bench-" + c.Name + ".txt";
  const std::string command = std::string(GROUPSYNTH_BINARY) +
                              " --quiet --seed 1 " + c.Arguments + " '" + path +
                              "' >/dev/null";
  SkylineTable table;
  const Status loaded = std::system(command.c_str()) != 0
                            ? Status::Failure(StatusCode::RunFailed, "")
                            : LoadSkylineTable(path, table);
  if (!loaded.IsOk()) {
    std::fprintf(stderr, "cannot make %s: %s\n", c.Name,
                 loaded.Message().c_str());
    std::exit(1);
  }
  std::remove(path.c_str());
  return tables.emplace(c.Name, std::move(table)).first->second;
}

constexpr Case A8{"A8", "8 200000 0 A"};
constexpr Case A5{"A5", "5 1000000 0 A"};
constexpr Case E8{"E8", "8 1000000 0 E"};

void BM_Skyline(benchmark::State& state, const Case& c) {
  const SkylineTable& table = LoadCase(c);
  WorkerTeam team(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    size = ComputeSkyline(table, SkylinePreference::Min, team).Rows.size();
  }
  state.counters["skyline"] = static_cast<double>(size);
  state.counters["threads"] = team.Size();
}

void BM_SortFilterBaseline(benchmark::State& state, const Case& c) {
  const SkylineTable& table = LoadCase(c);
  std::int64_t size = 0;
  for (auto _ : state) size = CountSkylineBySortFilter(table);
  state.counters["skyline"] = static_cast<double>(size);
}

// The fastest of the repetitions, the figure least disturbed by other work
// on a shared machine (--benchmark_repetitions=5).
double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Thread count 0: one per hardware thread.
#define GROUPSYNTH_SKYLINE_CASE(NAME)                  \
  BENCHMARK_CAPTURE(BM_Skyline, NAME, NAME)            \
      ->Arg(0)                                         \
      ->Arg(1)                                         \
      ->Unit(benchmark::kMillisecond)                  \
      ->UseRealTime()                                  \
      ->ComputeStatistics("min", Fastest);             \
  BENCHMARK_CAPTURE(BM_SortFilterBaseline, NAME, NAME) \
      ->Unit(benchmark::kMillisecond)                  \
      ->Iterations(1)

GROUPSYNTH_SKYLINE_CASE(A8);
GROUPSYNTH_SKYLINE_CASE(A5);
GROUPSYNTH_SKYLINE_CASE(E8);

// Tables of many equal rows, made here rather than by the program: one
// column alternating 1 and 2 (half the rows are skyline rows, all equal),
// and copies of one row of three columns (every row a skyline row); beside
// each, a table of its size without ties (random values), which the tied
// one should cost no more than. Arguments: rows, threads (0: one per
// hardware thread).
enum class Shape { Alternating, Copies, Untied };

SkylineTable MakeShapedTable(Shape shape, std::int64_t rows,
                             std::int32_t columns) {
  SkylineTable table;
  table.Rows = rows;
  table.Columns = columns;
  table.Values.resize(static_cast<std::size_t>(rows * columns));
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> value(1.0, 100.0);
  for (std::int64_t i = 0; i < rows * columns; ++i) {
    switch (shape) {
      case Shape::Alternating:
        table.Values[i] = (i / columns) % 2 == 0 ? 1.0 : 2.0;
        break;
      case Shape::Copies:
        table.Values[i] = 1.5 + static_cast<double>(i % columns);
        break;
      case Shape::Untied:
        table.Values[i] = value(random);
        break;
    }
  }
  return table;
}

void BM_ShapedSkyline(benchmark::State& state, Shape shape,
                      std::int32_t columns) {
  const SkylineTable table = MakeShapedTable(shape, state.range(0), columns);
  WorkerTeam team(static_cast<int>(state.range(1)));
  std::size_t size = 0;
  for (auto _ : state) {
    size = ComputeSkyline(table, SkylinePreference::Min, team).Rows.size();
  }
  state.counters["skyline"] = static_cast<double>(size);
  state.counters["threads"] = team.Size();
}

#define GROUPSYNTH_SHAPED_CASE(NAME, SHAPE, COLUMNS, ROWS)  \
  BENCHMARK_CAPTURE(BM_ShapedSkyline, NAME, SHAPE, COLUMNS) \
      ->Args({ROWS, 0})                                     \
      ->Args({ROWS, 1})                                     \
      ->Unit(benchmark::kMillisecond)                       \
      ->UseRealTime()                                       \
      ->ComputeStatistics("min", Fastest)

GROUPSYNTH_SHAPED_CASE(Alternating1, Shape::Alternating, 1, 100000);
GROUPSYNTH_SHAPED_CASE(Alternating1, Shape::Alternating, 1, 1000000);
GROUPSYNTH_SHAPED_CASE(Untied1, Shape::Untied, 1, 1000000);
GROUPSYNTH_SHAPED_CASE(Copies3, Shape::Copies, 3, 300000);
GROUPSYNTH_SHAPED_CASE(Untied3, Shape::Untied, 3, 300000);

}  // namespace

}  // namespace groupsynth
