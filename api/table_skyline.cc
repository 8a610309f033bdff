// FindSkyline and ExpectSkylineRows: the skyline method and A(n, d) of
// "groupsynth inspect --skyline" (inspect/skyline.h,
// inspect/skyline_expectation.h) on a table in memory.
#include <cmath>
#include <new>

#include "base/worker_team.h"
#include "groupsynth/groupsynth.h"
#include "skyline/skyline.h"
#include "skyline/skyline_expectation.h"

namespace groupsynth {

Status FindSkyline(const DoubleTableView& table, SkylinePrefer prefer,
                   int threads, std::vector<std::int64_t>& rows) {
  // Cleared before the first check, so a failed call leaves no rows of an earlier result behind.
  rows.clear();
  if (table.Columns < 1 || table.Rows < 0) {
    return Status::Failure(StatusCode::InvalidArgument,
                           "a skyline needs a table of one column or more");
  }
  // Both factors are converted before the product is taken, so it is computed as a size_t. A table
  // of 0 rows passes the check above and gives size 0, so the scan below does not run.
  const std::size_t size = static_cast<std::size_t>(table.Rows) *
                           static_cast<std::size_t>(table.Columns);
  for (std::size_t i = 0; i < size; ++i) {
    // Every ordering comparison with NaN is false, so such a row could not be ranked. Values are
    // stored row by row: with 3 columns, i = 7 is reported as row 7 / 3 + 1 = 3, column 7 % 3 + 1
    // = 2.
    if (std::isnan(table.Values[i])) {
      return Status::Failure(
          StatusCode::InvalidArgument,
          "row " + std::to_string(i / table.Columns + 1) + ", column " +
              std::to_string(i % table.Columns + 1) +
              " is NaN: a skyline needs values that compare");
    }
  }
  try {
    SkylineTable copy;
    copy.Columns = table.Columns;
    copy.Rows = table.Rows;
    // The caller's table is only viewed, so its values are copied into a table that ComputeSkyline
    // can take over by move.
    copy.Values.assign(table.Values, table.Values + size);
    WorkerTeam team(threads);
    Skyline skyline =
        ComputeSkyline(std::move(copy),
                       prefer == SkylinePrefer::Min ? SkylinePreference::Min
                                                    : SkylinePreference::Max,
                       team);
    // Reached only when nothing threw, so rows stays empty on both failures below.
    rows = std::move(skyline.Rows);
  } catch (const std::bad_alloc&) {
    return Status::Failure(
        StatusCode::OutOfMemory,
        "The skyline of " + std::to_string(table.Rows) + " rows needs " +
            std::to_string(CountSkylineBytes(table.Rows, table.Columns)) +
            " bytes: out of memory",
        ENOMEM);
  } catch (const std::system_error& failure) {
    return Status::Failure(
        StatusCode::RunFailed,
        std::string("Cannot start the skyline's threads: ") + failure.what());
  }
  return Status::Success();
}

double ExpectSkylineRows(std::int64_t rows, std::int32_t columns) {
  return ExpectSkyline(rows, columns);
}

}  // namespace groupsynth
