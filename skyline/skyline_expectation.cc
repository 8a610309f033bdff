#include "skyline/skyline_expectation.h"

#include <cmath>
#include <vector>

namespace groupsynth {

namespace {

// Below this k the power sums are added term by term; from it on the
// Euler-Maclaurin expansion takes over. j + 20 keeps the expansion's terms,
// which grow with j / k, small.
std::int64_t DirectTerms(std::int32_t power) { return power + 20; }

// sum over k = 1 .. n of k^-power.
double SumPowers(std::int64_t n, std::int32_t power) {
  const std::int64_t a = DirectTerms(power);
  const auto j = static_cast<double>(power);
  double direct = 0.0;
  const std::int64_t last = n < a ? n : a - 1;
  // Smallest terms first, so that they are not lost against the large ones.
  for (std::int64_t k = last; k >= 1; --k) {
    direct += std::pow(static_cast<double>(k), -j);
  }
  if (n < a) return direct;

  // sum over k = a .. n of f(k), f(x) = x^-j:
  //   integral of f from a to n + (f(a) + f(n)) / 2
  //   + sum over i of B_2i / (2i)! (f^(2i-1)(n) - f^(2i-1)(a)),
  // with f^(m)(x) = (-1)^m j (j + 1) ... (j + m - 1) x^(-j-m).
  const double x0 = static_cast<double>(a);
  const double x1 = static_cast<double>(n);
  double tail = power == 1
                    ? std::log(x1 / x0)
                    : (std::pow(x0, 1 - j) - std::pow(x1, 1 - j)) / (j - 1);
  tail += (std::pow(x0, -j) + std::pow(x1, -j)) / 2;
  // B_2i / (2i)! for i = 1 .. 6.
  static constexpr double BernoulliOverFactorial[] = {
      1.0 / 6 / 2,       -1.0 / 30 / 24,     1.0 / 42 / 720,
      -1.0 / 30 / 40320, 5.0 / 66 / 3628800, -691.0 / 2730 / 479001600,
  };
  double rising = j;  // j (j + 1) ... (j + 2i - 2)
  for (int i = 1; i <= 6; ++i) {
    const double m = 2 * i - 1;
    const double derivativeAtN = -rising * std::pow(x1, -j - m);
    const double derivativeAtA = -rising * std::pow(x0, -j - m);
    tail += BernoulliOverFactorial[i - 1] * (derivativeAtN - derivativeAtA);
    rising *= (j + m) * (j + m + 1);
  }
  return tail + direct;
}

}  // namespace

double SumSkylineExpectation(std::int64_t rows, std::int32_t columns) {
  // expected[j] holds A(k, j + 1) after step k.
  std::vector<double> expected(static_cast<std::size_t>(columns), 0.0);
  expected[0] = 1.0;
  for (std::int64_t k = 1; k <= rows; ++k) {
    const double share = 1.0 / static_cast<double>(k);
    for (std::size_t j = 1; j < expected.size(); ++j) {
      expected[j] += expected[j - 1] * share;
    }
  }
  return expected.back();
}

double ApproximateSkylineExpectation(std::int64_t rows, std::int32_t columns) {
  const std::int32_t degree = columns - 1;
  std::vector<double> powers(static_cast<std::size_t>(degree) + 1, 0.0);
  for (std::int32_t j = 1; j <= degree; ++j) powers[j] = SumPowers(rows, j);
  std::vector<double> h(static_cast<std::size_t>(degree) + 1, 0.0);
  h[0] = 1.0;
  for (std::int32_t m = 1; m <= degree; ++m) {
    double sum = 0.0;
    for (std::int32_t i = m; i >= 1; --i) sum += powers[i] * h[m - i];
    h[m] = sum / m;
  }
  return h[degree];
}

double ExpectSkyline(std::int64_t rows, std::int32_t columns) {
  if (rows <= MaxSummedSteps / columns) {
    return SumSkylineExpectation(rows, columns);
  }
  return ApproximateSkylineExpectation(rows, columns);
}

}  // namespace groupsynth
