// The plain sort-filter skyline the skyline benchmarks compare against: the
// rows sorted by the sum of their columns (then column by column, so that
// rows with equal sums keep their dominators first), a window of the
// skyline rows found so far, and each row compared with the whole window in
// turn until one dominates it. Smaller is better. One thread; quadratic in
// the skyline's size.
//
// Also the loader both benchmarks share: a group file read through the
// checks of groupsynth inspect into a table.
#ifndef GROUPSYNTH_BENCH_SKYLINE_BASELINE_H_
#define GROUPSYNTH_BENCH_SKYLINE_BASELINE_H_

#include <cstdint>
#include <string>

#include "groupsynth/status.h"
#include "skyline/skyline.h"

namespace groupsynth {

// The number of skyline rows of `table`.
std::int64_t CountSkylineBySortFilter(const SkylineTable& table);

// Reads the group file `name` into `table`, or fails with the fault's line.
Status LoadSkylineTable(const std::string& name, SkylineTable& table);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BENCH_SKYLINE_BASELINE_H_
