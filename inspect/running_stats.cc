#include "inspect/running_stats.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace groupsynth {

namespace {

// Index of C_ij, i <= j, in the packed upper triangle of k columns: rows
// 0 .. i-1 take k + (k - 1) + ... + (k - i + 1) = i * k - i * (i - 1) / 2
// entries before row i.
std::size_t LocateCoMoment(std::int32_t k, std::int32_t i, std::int32_t j) {
  const auto row = static_cast<std::size_t>(i);
  const auto width = static_cast<std::size_t>(k);
  return row * width - row * (row - 1) / 2 + static_cast<std::size_t>(j - i);
}

}  // namespace

void AddValue(RunningStats& stats, double x) {
  ++stats.Count;
  if (stats.Count == 1) {
    stats.Min = x;
    stats.Max = x;
  } else {
    if (x < stats.Min) stats.Min = x;
    if (x > stats.Max) stats.Max = x;
  }
  const double delta = x - stats.Mean;
  stats.Mean += delta / static_cast<double>(stats.Count);
  stats.M2 += delta * (x - stats.Mean);
}

bool ComputeStandardDeviation(const RunningStats& stats, double& deviation) {
  if (stats.Count < 2) return false;
  deviation = std::sqrt(stats.M2 / static_cast<double>(stats.Count - 1));
  return true;
}

void StartCoMoments(CoMoments& moments, std::int32_t columns) {
  const auto k = static_cast<std::size_t>(columns);
  moments.Columns = columns;
  moments.Count = 0;
  moments.Means.assign(k, 0.0);
  moments.Deltas.assign(k, 0.0);
  moments.Sums.assign(k * (k + 1) / 2, 0.0);
}

void AddRow(CoMoments& moments, const double* row) {
  const std::int32_t k = moments.Columns;
  ++moments.Count;
  const double n = static_cast<double>(moments.Count);
  for (std::int32_t i = 0; i < k; ++i) {
    moments.Deltas[i] = row[i] - moments.Means[i];
    moments.Means[i] += moments.Deltas[i] / n;
  }
  double* sum = moments.Sums.data();
  for (std::int32_t i = 0; i < k; ++i) {
    const double delta = moments.Deltas[i];
    for (std::int32_t j = i; j < k; ++j) {
      *sum++ += delta * (row[j] - moments.Means[j]);
    }
  }
}

bool ComputeCorrelation(const CoMoments& moments, std::int32_t i,
                        std::int32_t j, double& correlation) {
  if (moments.Count < 2) return false;
  if (i > j) std::swap(i, j);
  const double sii = moments.Sums[LocateCoMoment(moments.Columns, i, i)];
  const double sjj = moments.Sums[LocateCoMoment(moments.Columns, j, j)];
  if (!(sii > 0.0) || !(sjj > 0.0)) return false;
  if (i == j) {
    correlation = 1.0;
    return true;
  }
  const double r = moments.Sums[LocateCoMoment(moments.Columns, i, j)] /
                   std::sqrt(sii * sjj);
  correlation = r > 1.0 ? 1.0 : (r < -1.0 ? -1.0 : r);
  return true;
}

}  // namespace groupsynth
