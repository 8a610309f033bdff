#include "inspect/skyline_command.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/usable_cpus.h"
#include "base/worker_team.h"
#include "skyline/skyline.h"
#include "skyline/skyline_expectation.h"

namespace groupsynth {

namespace {

// One thread per RowsPerThread rows, up to one per CPU this process may use
// (base/usable_cpus.h): a small
// file is done in a few milliseconds on one thread, sooner than a team of
// threads would be woken for each block on a busy machine.
constexpr std::int64_t RowsPerThread = 8192;

// Under an address-space limit, fewer threads when their stacks would not
// leave room for the rows and the method, and for the room the table was
// given beyond its rows as it grew.
int ChooseSkylineThreads(const SkylineRows& rows) {
  const std::int64_t wanted = 1 + rows.Rows / RowsPerThread;
  auto threads = static_cast<int>(
      std::min(wanted, static_cast<std::int64_t>(CountUsableCpus())));
  const std::vector<double>& values = rows.Table.Values;
  const std::uint64_t need =
      CountSkylineRowBytes(rows) +
      sizeof(double) * (values.capacity() - values.size());
  const std::uint64_t perThread = MeasureTeamThreadBytes();
  while (threads > 1 &&
         need + static_cast<std::uint64_t>(threads - 1) * perThread >
             rows.Limit) {
    --threads;
  }
  return threads;
}

}  // namespace

void StartSkylineRun(SkylineRun& run, const InspectOptions& options) {
  run = SkylineRun{};
  StartSkylineRows(run.Rows, options.WantSkylineOut, options.WantSvg,
                   FindMemoryLimit());
}

LineObserver ObserveForSkyline(SkylineRun& run) {
  return [&run](const GroupLine& line, std::string_view text) {
    AddToSkylineRows(run.Rows, line, text);
  };
}

Status FinishSkylineRun(SkylineRun& run, const InspectOptions& options,
                        const GroupSummary& summary) {
  if (!run.Rows.TooLarge) {
    // The method's own buffers come on top of the rows kept; the limit
    // counted them, but the system may still refuse.
    try {
      WorkerTeam team(ChooseSkylineThreads(run.Rows));
      run.Found =
          ComputeSkyline(std::move(run.Rows.Table), options.Prefer, team);
    } catch (const std::bad_alloc&) {
      run.Rows.TooLarge = true;
      run.Rows.Refused = true;
    }
  }
  if (run.Rows.TooLarge) {
    return Status::Failure(StatusCode::OutOfMemory,
                           DescribeSkylineShortage(options.FileName, run.Rows));
  }
  run.Figures.Size = static_cast<std::int64_t>(run.Found.Rows.size());
  run.Figures.Rows = summary.Rows;
  run.Figures.HasRangeRows = summary.RangeRows > 0;
  run.Figures.Prefer = options.Prefer;
  run.Figures.ExpectedIndependent =
      ExpectSkyline(summary.Rows, summary.Columns);
  return Status::Success();
}

std::string CollectSkylineLines(const SkylineRun& run) {
  std::string lines;
  for (std::int64_t row : run.Found.Rows) {
    lines += SkylineRowText(run.Rows, row);
  }
  return lines;
}

SkylineOverlay DrawSkyline(const SkylineRun& run, const ScatterPlot& plot) {
  SkylineOverlay overlay;
  overlay.Rows = &run.Found.Rows;
  const auto count = static_cast<std::int64_t>(run.Found.Rows.size());
  overlay.Stride = ChooseStride(count);
  const std::int32_t columns = run.Rows.Columns;
  for (std::int64_t i = 0; i < count; i += overlay.Stride) {
    const std::int64_t row = run.Found.Rows[i];
    const double* values = &run.Found.Values[i * columns];
    // The range rows are the first RangeRows rows, their ends in order.
    const bool isRange = row < run.Rows.RangeRows;
    AddRowMark(plot, row + 1, isRange,
               isRange ? run.Rows.RangeEnds[2 * row] : 0.0,
               isRange ? run.Rows.RangeEnds[2 * row + 1] : 0.0,
               values[plot.ColumnX - 1], values[plot.ColumnY - 1],
               overlay.PointMarks, overlay.RangeMarks);
  }
  return overlay;
}

}  // namespace groupsynth
