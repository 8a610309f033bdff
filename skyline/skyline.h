// The skyline of a table of rows: the rows that no other row dominates. Row q
// dominates row p when q is at least as good as p in every column and better
// in one; good is smaller (SkylinePreference::Min) or larger (Max). Rows
// equal in every column do not dominate each other, so a skyline row's
// duplicates are skyline rows too.
//
// The method, for files where the skyline is a large share of the rows
// (anti-correlated data), after the multicore skyline methods that process
// rows in blocks against a shared skyline kept in a point-based partitioning:
//
//  1. A few strong rows (per stretch of rows the one with the smallest
//     largest value, and the one with the smallest sum) remove, in parallel,
//     every row they dominate, when a sample shows that they remove at least
//     a quarter of the rows.
//  2. The remaining rows are sorted by (sum of the columns, columns in order).
//     A row's dominators come before it in this order: q dominates p means
//     q <= p in every column, so the rounded sum of q is at most that of p
//     (rounding is monotonic) and, when the sums are equal, q is smaller in
//     the first column where they differ. So a row is a skyline row exactly
//     when no skyline row before it dominates it. Rows equal in every column
//     are neighbours in this order and go on as one row (skyline.cc), so
//     that many copies cost no comparisons among themselves.
//  3. Every row gets a 64-bit grid code: each of the first columns cut at
//     quantiles of a sample into levels, the level in unary (skyline.cc).
//     q can only dominate p when q's code is a subset of p's, one AND that
//     rules out almost every pair. The skyline found so far is kept in one
//     bucket per mask of the median bits of the first MaxMaskColumns
//     columns, and a row scans only the buckets whose mask is a subset of
//     its own, testing the codes eight at a time (code_scan.h).
//  4. The sorted rows go through in blocks: every row of a block is compared
//     with the skyline found so far (in parallel), then the survivors with
//     the block's survivors before them (in parallel), and the block's final
//     survivors join the skyline. The result is the same for every number of
//     threads.
//
// Memory: the table (8 x Columns bytes a row), a sorted copy of the rows
// that pass step 1 and the skyline found, at most as much again (the table
// is released once the copy is made), plus 32 bytes a row for the sort keys,
// codes and indexes: CountSkylineBytes.
#ifndef GROUPSYNTH_SKYLINE_SKYLINE_H_
#define GROUPSYNTH_SKYLINE_SKYLINE_H_

#include <cstdint>
#include <vector>

#include "base/worker_team.h"

namespace groupsynth {

enum class SkylinePreference { Min, Max };

// Rows x Columns values, row by row.
struct SkylineTable {
  std::int32_t Columns = 0;
  std::int64_t Rows = 0;
  std::vector<double> Values;
};

// The most columns the masks of step 3 use.
inline constexpr std::int32_t MaxMaskColumns = 10;

// The peak bytes ComputeSkyline takes for `rows` rows of `columns` columns,
// the table included: 16 x columns + 32 bytes a row.
std::uint64_t CountSkylineBytes(std::int64_t rows, std::int32_t columns);

// The skyline rows of a table.
struct Skyline {
  std::vector<std::int64_t> Rows;  // zero-based row indices, ascending
  std::vector<double> Values;      // their values, row by row, as in the table
};

// The skyline of `table`. Consumes the table (its memory is released once
// the rows are sorted).
// REQUIRES: table.Values.size() == table.Rows * table.Columns, Columns >= 1,
//           no value is NaN
Skyline ComputeSkyline(SkylineTable table, SkylinePreference prefer,
                       WorkerTeam& team);

}  // namespace groupsynth

#endif  // GROUPSYNTH_SKYLINE_SKYLINE_H_
