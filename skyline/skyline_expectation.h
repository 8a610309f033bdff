// The expected skyline size of n rows whose d columns are independent and
// continuous (no ties), the yardstick a file's skyline is set against:
//
//   A(n, 1) = 1,   A(n, d) = sum over k = 1 .. n of A(k, d - 1) / k.
//
// (Row n, the best in column d, is a skyline row with the chance that it is
// one among the first k of the other columns.) Two ways to work it out:
//
// SumSkylineExpectation runs the recurrence, n x d steps of one addition:
// A(k, j) = A(k - 1, j) + A(k, j - 1) / k. Its rounding error is below
// n x 2^-52 relative, far below a skyline's spread.
//
// ApproximateSkylineExpectation uses that A(n, d) is the complete symmetric
// polynomial h_(d-1) of 1, 1/2, ..., 1/n, which Newton's identities give from
// the power sums p_j = sum of k^-j:
//
//   h_0 = 1,   m h_m = p_1 h_(m-1) + p_2 h_(m-2) + ... + p_m h_0,
//
// every term positive, so nothing cancels. Each p_j is summed directly for
// k < j + 20 and from there to n by the Euler-Maclaurin expansion of
// sum k^-j with the Bernoulli terms up to B_12 (for j = 1 the familiar
// ln n + gamma + 1/(2n) - 1/(12 n^2) + ...); its cut-off error is below
// 2 x 10^-15 relative. About d^2 + 20 d steps, for any n. It agrees with the
// sum to 10^-12 relative for n up to 10^6 and d up to 50 (a test checks it);
// the simple (ln n + gamma)^(d-1) / (d-1)! is off by tens of percent there.
//
// ExpectSkyline takes the sum while n x d <= MaxSummedSteps (tens of
// milliseconds, cheap next to reading the file's n x d values) and the
// expansion past it.
#ifndef GROUPSYNTH_SKYLINE_SKYLINE_EXPECTATION_H_
#define GROUPSYNTH_SKYLINE_SKYLINE_EXPECTATION_H_

#include <cstdint>

namespace groupsynth {

inline constexpr std::int64_t MaxSummedSteps = std::int64_t{1} << 24;

// REQUIRES: rows >= 1, columns >= 1 (for each of the three)
double SumSkylineExpectation(std::int64_t rows, std::int32_t columns);
double ApproximateSkylineExpectation(std::int64_t rows, std::int32_t columns);
double ExpectSkyline(std::int64_t rows, std::int32_t columns);

}  // namespace groupsynth

#endif  // GROUPSYNTH_SKYLINE_SKYLINE_EXPECTATION_H_
