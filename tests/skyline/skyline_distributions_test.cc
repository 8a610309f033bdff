// The skyline sizes of the three distributions, as the built program writes
// and inspects them, against A(n, d), the expected size for independent,
// continuous columns, at Dimension 2 to 6.
//
// For each Dimension and distribution, Seeds files of Rows rows (no range
// rows) from fixed seeds; m and s are the mean and the sample standard
// deviation of their skyline sizes, and se = s / sqrt(Seeds) the standard
// error of m, measured from the spread across the seeds rather than assumed
// (the size's variance is not A(n, d); at Dimension 6 its standard deviation
// is several times sqrt(A)).
//
//   E: |m - A| <= 5 se. With 8 seeds, (m - A) / se follows Student's t with 7
//      degrees of freedom if E is independent, and |t| > 5 has a chance of
//      about 0.0016: a sound generator does not fail, one whose columns
//      depend on each other by enough to move the mean by 5 se does.
//   C: far below: A - m > A / 2 and A - m > 5 se;
//   A: far above: m - A > A / 2 and m - A > 3 se (at Dimension 2 the
//      anti-correlated skyline is only about 1.7 times A).
// The seeds are fixed, so the figures are the same on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "skyline/skyline_expectation.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

constexpr int Seeds = 8;
constexpr int Rows = 20000;

class SkylineDistributionsTest : public ProgramFolderTest {
 protected:
  // The skyline size the program reports for one generated file (written on
  // two threads: the bytes are the same for any count, and a small run
  // starts sooner with few).
  double SkylineSize(int seed, int dimension, const char* letter) {
    const ProgramResult made = RunProgram(
        {"--quiet", "--threads", "2", "--seed", std::to_string(seed),
         std::to_string(dimension), std::to_string(Rows), "0", letter, "g.txt"},
        "", folder_);
    EXPECT_EQ(made.Status, 0) << made.Output;
    const ProgramResult report = RunProgram(
        {"inspect", "g.txt", "--skyline", "--format", "json"}, "", folder_);
    EXPECT_EQ(report.Status, 0) << report.Output;
    const std::size_t at = report.Output.find("\"size\": ");
    EXPECT_NE(at, std::string::npos) << report.Output;
    return at == std::string::npos
               ? -1
               : std::strtod(report.Output.c_str() + at + 8, nullptr);
  }
};

struct Spread {
  double Mean = 0;
  double StandardError = 0;
};

Spread MeasureSpread(const std::vector<double>& sizes) {
  Spread spread;
  for (double size : sizes) spread.Mean += size;
  spread.Mean /= static_cast<double>(sizes.size());
  double squares = 0;
  for (double size : sizes) {
    squares += (size - spread.Mean) * (size - spread.Mean);
  }
  const double deviation =
      std::sqrt(squares / static_cast<double>(sizes.size() - 1));
  spread.StandardError = deviation / std::sqrt(sizes.size());
  return spread;
}

TEST_F(SkylineDistributionsTest, EMatchesIndependenceCFarBelowAFarAbove) {
  for (int dimension = 2; dimension <= 6; ++dimension) {
    const double expected = ExpectSkyline(Rows, dimension);
    std::vector<double> e, c, a;
    for (int seed = 1; seed <= Seeds; ++seed) {
      e.push_back(SkylineSize(seed, dimension, "E"));
      c.push_back(SkylineSize(seed, dimension, "C"));
      a.push_back(SkylineSize(seed, dimension, "A"));
    }
    const Spread se = MeasureSpread(e);
    const Spread sc = MeasureSpread(c);
    const Spread sa = MeasureSpread(a);
    SCOPED_TRACE(::testing::Message()
                 << "Dimension " << dimension << ": A(n, d) " << expected
                 << "; E " << se.Mean << " (se " << se.StandardError << "), C "
                 << sc.Mean << " (se " << sc.StandardError << "), A " << sa.Mean
                 << " (se " << sa.StandardError << ")");
    EXPECT_LE(std::fabs(se.Mean - expected), 5 * se.StandardError);
    EXPECT_GT(expected - sc.Mean, expected / 2);
    EXPECT_GT(expected - sc.Mean, 5 * sc.StandardError);
    EXPECT_GT(sa.Mean - expected, expected / 2);
    EXPECT_GT(sa.Mean - expected, 3 * sa.StandardError);
  }
}

}  // namespace

}  // namespace groupsynth
