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

// Deviations this large could overflow a product, or a sum of products,
// past the largest double: from the first one on, a stream's products are
// taken of the deviations scaled by 2^-ScaleExponent, exactly (a power of
// two), and its sums are kept in units of 2^(2 ScaleExponent). Values below
// 2^448 (about 7e134) are never scaled, so ordinary files keep every figure
// as the plain update gives it. Values are at most about 1.8e308 (2^1024),
// so a scaled deviation is below 2^424 and a sum of 2^63 scaled products
// below 2^911.
constexpr double ScaleFrom = 0x1p448;
constexpr int ScaleExponent = 600;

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
  if (!stats.Scaled && std::fabs(delta) >= ScaleFrom) {
    stats.Scaled = true;
    stats.M2 = std::ldexp(stats.M2, -2 * ScaleExponent);
  }
  if (stats.Scaled) {
    stats.M2 += std::ldexp(delta, -ScaleExponent) *
                std::ldexp(x - stats.Mean, -ScaleExponent);
  } else {
    stats.M2 += delta * (x - stats.Mean);
  }
}

bool ComputeStandardDeviation(const RunningStats& stats, double& deviation) {
  if (stats.Count < 2) return false;
  deviation = std::sqrt(stats.M2 / static_cast<double>(stats.Count - 1));
  if (stats.Scaled) deviation = std::ldexp(deviation, ScaleExponent);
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

// AddRow's products, of the deviations scaled by 2^-ScaleExponent.
void AddScaledRow(CoMoments& moments, const double* row) {
  const std::int32_t k = moments.Columns;
  double* sum = moments.Sums.data();
  for (std::int32_t i = 0; i < k; ++i) {
    const double delta = std::ldexp(moments.Deltas[i], -ScaleExponent);
    for (std::int32_t j = i; j < k; ++j) {
      *sum++ += delta * std::ldexp(row[j] - moments.Means[j], -ScaleExponent);
    }
  }
}

void AddRow(CoMoments& moments, const double* row) {
  const std::int32_t k = moments.Columns;
  ++moments.Count;
  const double n = static_cast<double>(moments.Count);
  bool large = false;
  for (std::int32_t i = 0; i < k; ++i) {
    moments.Deltas[i] = row[i] - moments.Means[i];
    moments.Means[i] += moments.Deltas[i] / n;
    large = large || std::fabs(moments.Deltas[i]) >= ScaleFrom;
  }
  if (large && !moments.Scaled) {
    moments.Scaled = true;
    for (double& sum : moments.Sums) sum = std::ldexp(sum, -2 * ScaleExponent);
  }
  if (moments.Scaled) {
    AddScaledRow(moments, row);
    return;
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
  if (moments.Count < 2 || i >= moments.Columns || j >= moments.Columns) {
    return false;
  }
  if (i > j) std::swap(i, j);
  const double sii = moments.Sums[LocateCoMoment(moments.Columns, i, i)];
  const double sjj = moments.Sums[LocateCoMoment(moments.Columns, j, j)];
  if (!(sii > 0.0) || !(sjj > 0.0)) return false;
  if (i == j) {
    correlation = 1.0;
    return true;
  }
  // The product of the two sums can overflow or underflow where each sum
  // does not: then the square roots are taken one by one.
  const double product = sii * sjj;
  const double scale = std::isnormal(product) ? std::sqrt(product)
                                              : std::sqrt(sii) * std::sqrt(sjj);
  const double r = moments.Sums[LocateCoMoment(moments.Columns, i, j)] / scale;
  correlation = r > 1.0 ? 1.0 : (r < -1.0 ? -1.0 : r);
  return true;
}

}  // namespace groupsynth
