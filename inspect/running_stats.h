// Statistics taken in one pass over a stream of values, in memory that does
// not grow with the number of values.
//
// Means and sums of squared deviations are updated by Welford's method: for
// the n-th value x, d = x - mean, mean += d / n, M2 += d * (x - mean). This
// never subtracts two large sums from each other, so values far from zero
// (all near 100, say) keep their precision, which the textbook formula
// sum(x^2) - n * mean^2 loses.
//
// The co-moments of several columns extend the same update: with the old
// means' deviations d_i and the new means' deviations e_j of one row,
// C_ij += d_i * e_j. C_ii is column i's M2, and since e_j = d_j (n - 1) / n
// the update is symmetric in i and j.
//
// Values far from zero (a file may hold values up to about 1.8e308) would
// overflow the squared deviations although the figures fit: from the first
// deviation of 2^448 on, the products are taken of scaled deviations and the
// sums kept scaled (Scaled), exactly by a power of two. A mean, a standard
// deviation and a correlation of values up to the largest double are finite.
//
// Standard deviations are sample standard deviations, sqrt(M2 / (n - 1)):
// a group file is a sample of its distribution, and the divisor n - 1 gives
// the unbiased estimate of the distribution's variance.
#ifndef GROUPSYNTH_INSPECT_RUNNING_STATS_H_
#define GROUPSYNTH_INSPECT_RUNNING_STATS_H_

#include <cstdint>
#include <vector>

namespace groupsynth {

// Count, extremes, mean and M2 of one stream of values.
struct RunningStats {
  std::int64_t Count = 0;
  double Min = 0.0;  // valid when Count > 0
  double Max = 0.0;
  double Mean = 0.0;
  double M2 = 0.0;      // sum of squared deviations from the mean
  bool Scaled = false;  // M2 in units of 2^1200 (running_stats.cc)
};

void AddValue(RunningStats& stats, double x);

// The sample standard deviation. Returns false when it is not defined
// (fewer than two values).
[[nodiscard]] bool ComputeStandardDeviation(const RunningStats& stats,
                                            double& deviation);

// Means and co-moments of `Columns` columns, updated one row at a time.
struct CoMoments {
  std::int32_t Columns = 0;
  std::int64_t Count = 0;
  std::vector<double> Means;   // Columns
  std::vector<double> Deltas;  // scratch: the row's deviations from old means
  // C_ij for i <= j, row after row: C_00, C_01 ... C_0(k-1), C_11, C_12 ...
  std::vector<double> Sums;
  bool Scaled = false;  // Sums in units of 2^1200 (running_stats.cc)
};

// REQUIRES: columns >= 0
void StartCoMoments(CoMoments& moments, std::int32_t columns);

// Adds one row of moments.Columns values.
void AddRow(CoMoments& moments, const double* row);

// Pearson's correlation of columns i and j, C_ij / sqrt(C_ii * C_jj), kept
// within [-1, 1] against rounding; exactly 1 on the diagonal. Returns false
// when it is not defined: fewer than two rows, or a column whose values are
// all equal; and when i or j is not below moments.Columns (a column whose
// co-moments were not kept).
// REQUIRES: 0 <= i, j
[[nodiscard]] bool ComputeCorrelation(const CoMoments& moments, std::int32_t i,
                                      std::int32_t j, double& correlation);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_RUNNING_STATS_H_
