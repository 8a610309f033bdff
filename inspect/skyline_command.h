// The skyline part of "groupsynth inspect --skyline": the rows kept while
// the file is summarized, the skyline found on every core once the file is
// read, its figures for the report and the lines for --skyline-out.
#ifndef GROUPSYNTH_INSPECT_SKYLINE_COMMAND_H_
#define GROUPSYNTH_INSPECT_SKYLINE_COMMAND_H_

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/group_summary.h"
#include "inspect/inspect_options.h"
#include "inspect/scatter_svg.h"
#include "inspect/skyline_report.h"
#include "skyline/skyline_rows.h"

namespace groupsynth {

struct SkylineRun {
  SkylineRows Rows;
  Skyline Found;
  SkylineFigures Figures;
};

// REQUIRES: options.WantSkyline
void StartSkylineRun(SkylineRun& run, const InspectOptions& options);

// What the summary's pass shows every line to.
LineObserver ObserveForSkyline(SkylineRun& run);

// Finds the skyline of the rows kept and its figures. Fails with the one
// line of DescribeSkylineShortage when the rows did not fit in memory.
// REQUIRES: the whole file was summarized into `summary` with the observer
Status FinishSkylineRun(SkylineRun& run, const InspectOptions& options,
                        const GroupSummary& summary);

// The skyline rows' lines, in file order, each with its "\n".
// REQUIRES: FinishSkylineRun succeeded with options.WantSkylineOut
std::string CollectSkylineLines(const SkylineRun& run);

// The skyline's marks over `plot` (see scatter_svg.h).
// REQUIRES: FinishSkylineRun succeeded with options.WantSvg; `run` outlives
//           the overlay
SkylineOverlay DrawSkyline(const SkylineRun& run, const ScatterPlot& plot);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_SKYLINE_COMMAND_H_
