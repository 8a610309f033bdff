#include "inspect/skyline_command.h"

#include <new>
#include <utility>

#include "inspect/skyline.h"
#include "inspect/skyline_expectation.h"
#include "inspect/worker_team.h"

namespace groupsynth {

void StartSkylineRun(SkylineRun& run, const InspectOptions& options) {
  run = SkylineRun{};
  StartSkylineRows(run.Rows, options.WantSkylineOut, FindMemoryLimit());
}

LineObserver ObserveForSkyline(SkylineRun& run) {
  return [&run](const GroupLine& line, std::string_view text) {
    AddToSkylineRows(run.Rows, line, text);
  };
}

bool FinishSkylineRun(SkylineRun& run, const InspectOptions& options,
                      const GroupSummary& summary, std::string& message) {
  if (!run.Rows.TooLarge) {
    // The method's own buffers come on top of the rows kept; the limit
    // counted them, but the system may still refuse.
    try {
      WorkerTeam team(0);
      run.Skyline =
          ComputeSkyline(std::move(run.Rows.Table), options.Prefer, team);
    } catch (const std::bad_alloc&) {
      run.Rows.TooLarge = true;
    }
  }
  if (run.Rows.TooLarge) {
    message = DescribeSkylineShortage(options.FileName, run.Rows);
    return false;
  }
  run.Figures.Size = static_cast<std::int64_t>(run.Skyline.size());
  run.Figures.Rows = summary.Rows;
  run.Figures.HasRangeRows = summary.RangeRows > 0;
  run.Figures.Prefer = options.Prefer;
  run.Figures.ExpectedIndependent =
      ExpectSkyline(summary.Rows, summary.Columns);
  return true;
}

std::string CollectSkylineLines(const SkylineRun& run) {
  std::string lines;
  for (std::int64_t row : run.Skyline) lines += SkylineRowText(run.Rows, row);
  return lines;
}

}  // namespace groupsynth
