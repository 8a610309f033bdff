// The figures of "groupsynth inspect" on small hand-made files whose
// statistics are worked out below, the report's text and JSON forms, and the
// running statistics behind them.
#include "inspect/inspect_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "inspect/group_summary.h"
#include "inspect/running_stats.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

class InspectReportTest : public ProgramFolderTest {
 protected:
  GroupSummary Summarize(const std::string& content) {
    const std::string path = folder_ + "/groups.txt";
    WriteFile(path, content);
    GroupSummary summary;
    EXPECT_EQ(SummarizeGroupFile(path, summary).Message(), "");
    return summary;
  }
};

// Two range rows, then two plain rows; three value columns.
//   column 1: midpoints 2 and 4, then 7 and 9. Mean 22 / 4 = 5.5; deviations
//             -3.5 -1.5 1.5 3.5, squares summing to 29; variance 29 / 3.
//   ranges:   lows 1, 2 (mean 1.5, variance 0.5); highs 3, 6 (mean 4.5,
//             variance 4.5); widths 2, 4 (mean 3, variance 2).
//   column 2: 10 20 30 40. Mean 25; deviations -15 -5 5 15, M2 500;
//             variance 500 / 3.
//   column 3: 5 5 4 6. Mean 5; deviations 0 0 -1 1, M2 2; variance 2 / 3.
//   co-moments: C12 = 52.5 + 7.5 + 7.5 + 52.5 = 120, C13 = -1.5 + 3.5 = 2,
//               C23 = -5 + 15 = 10; r = C / sqrt(M2 * M2).
constexpr const char* HandFile =
    "1\t1.000000-3.000000\t10.000000\t5.000000\n"
    "2\t2.000000-6.000000\t20.000000\t5.000000\n"
    "3\t7.000000\t30.000000\t4.000000\n"
    "4\t9.000000\t40.000000\t6.000000\n";

void ExpectStats(const RunningStats& stats, std::int64_t count, double min,
                 double max, double mean, double variance) {
  EXPECT_EQ(stats.Count, count);
  EXPECT_EQ(stats.Min, min);
  EXPECT_EQ(stats.Max, max);
  EXPECT_NEAR(stats.Mean, mean, 1e-12);
  double deviation = 0.0;
  ASSERT_TRUE(ComputeStandardDeviation(stats, deviation));
  EXPECT_NEAR(deviation, std::sqrt(variance), 1e-12);
}

double Correlation(const GroupSummary& summary, int i, int j) {
  double r = 0.0;
  EXPECT_TRUE(ComputeCorrelation(summary.Moments, i, j, r));
  return r;
}

TEST_F(InspectReportTest, GivesTheWorkedFiguresOfAHandMadeFile) {
  const GroupSummary summary = Summarize(HandFile);
  EXPECT_EQ(summary.Rows, 4);
  EXPECT_EQ(summary.Columns, 3);
  EXPECT_EQ(summary.RangeRows, 2);
  ExpectStats(summary.Values[0], 4, 2.0, 9.0, 5.5, 29.0 / 3);
  ExpectStats(summary.RangeLow, 2, 1.0, 2.0, 1.5, 0.5);
  ExpectStats(summary.RangeHigh, 2, 3.0, 6.0, 4.5, 4.5);
  ExpectStats(summary.RangeWidth, 2, 2.0, 4.0, 3.0, 2.0);
  ExpectStats(summary.Values[1], 4, 10.0, 40.0, 25.0, 500.0 / 3);
  ExpectStats(summary.Values[2], 4, 4.0, 6.0, 5.0, 2.0 / 3);
  EXPECT_NEAR(Correlation(summary, 0, 1), 120 / std::sqrt(29.0 * 500), 1e-12);
  EXPECT_NEAR(Correlation(summary, 0, 2), 2 / std::sqrt(29.0 * 2), 1e-12);
  EXPECT_NEAR(Correlation(summary, 1, 2), 10 / std::sqrt(500.0 * 2), 1e-12);
  EXPECT_EQ(Correlation(summary, 2, 1), Correlation(summary, 1, 2));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Correlation(summary, c, c), 1.0);
}

TEST_F(InspectReportTest, WritesTheTextReport) {
  // The figures above to six and four decimals: sqrt(29 / 3) = 3.1091263,
  // sqrt(0.5) = 0.7071068, sqrt(4.5) = 2.1213203, sqrt(2) = 1.4142136,
  // sqrt(500 / 3) = 12.9099445, sqrt(2 / 3) = 0.8164966;
  // 120 / sqrt(14500) = 0.99654576, 2 / sqrt(58) = 0.26261287,
  // 10 / sqrt(1000) = 0.31622777.
  EXPECT_EQ(FormatTextReport("hand.txt", Summarize(HandFile)),
            "hand.txt: 4 rows, 3 value columns, 2 range rows (lines 1 to 2)\n"
            "\n"
            "column             count          min          max         mean"
            "       stddev\n"
            "1                      4     2.000000     9.000000     5.500000"
            "     3.109126\n"
            "1 range low            2     1.000000     2.000000     1.500000"
            "     0.707107\n"
            "1 range high           2     3.000000     6.000000     4.500000"
            "     2.121320\n"
            "1 range width          2     2.000000     4.000000     3.000000"
            "     1.414214\n"
            "2                      4    10.000000    40.000000    25.000000"
            "    12.909944\n"
            "3                      4     4.000000     6.000000     5.000000"
            "     0.816497\n"
            "\n"
            "correlation (Pearson; column 1 of a range row at its midpoint)\n"
            "             1        2        3\n"
            "1       1.0000   0.9965   0.2626\n"
            "2       0.9965   1.0000   0.3162\n"
            "3       0.2626   0.3162   1.0000\n"
            "\n"
            "stddev is the sample standard deviation (divisor count - 1)\n");
}

TEST_F(InspectReportTest, TheTextReportQuotesANameAsMessagesDo) {
  // A name the quoting rule would change is quoted on the first line, as
  // before ":LINE:" in a message, so that the line names one file.
  const GroupSummary summary = Summarize("1\t5.000000\n");
  const struct {
    std::string Name;
    std::string FirstLine;
  } cases[] = {
      {"plain.txt", "plain.txt: "},
      {"two\nlines.txt", "\"two\\nlines.txt\": "},
      {"\xff\\x.txt", "\"\\xff\\\\x.txt\": "},
  };
  for (const auto& c : cases) {
    const std::string report = FormatTextReport(c.Name, summary);
    EXPECT_EQ(report.substr(0, c.FirstLine.size()), c.FirstLine) << report;
  }
  WriteFile(folder_ + "/a\tb.txt", "1\t5.000000\n");
  const ProgramResult inspected =
      RunProgram({"inspect", "a\tb.txt"}, "", folder_);
  EXPECT_EQ(inspected.Status, 0);
  EXPECT_EQ(inspected.Output.substr(0, 21), "\"a\\tb.txt\": 1 row, 1 ")
      << inspected.Output;
}

TEST_F(InspectReportTest, ShowsADashForWhatIsNotDefined) {
  // One row: no standard deviation, no correlation. A constant column: no
  // correlation with it.
  EXPECT_EQ(FormatTextReport("one.txt", Summarize("1\t5.000000\n")),
            "one.txt: 1 row, 1 value column, 0 range rows\n"
            "\n"
            "column             count          min          max         mean"
            "       stddev\n"
            "1                      1     5.000000     5.000000     5.000000"
            "            -\n"
            "\n"
            "correlation (Pearson)\n"
            "             1\n"
            "1            -\n"
            "\n"
            "stddev is the sample standard deviation (divisor count - 1)\n");
  const std::string constant = FormatTextReport(
      "c.txt", Summarize("1\t5.000000\t1.000000\n2\t5.000000\t2.000000\n"));
  EXPECT_NE(constant.find("1            -        -\n"
                          "2            -   1.0000\n"),
            std::string::npos)
      << constant;
}

TEST_F(InspectReportTest, WritesTheJsonReport) {
  // Figures that doubles hold exactly: column 1 is 2 (the midpoint of 1-3),
  // 4, 6: mean 4, M2 8, stddev 2; column 2 is 3, 2, 1: mean 2, stddev 1;
  // C12 = -4 = -sqrt(8 * 2), so r = -1. The single range has no stddev.
  const GroupSummary summary = Summarize(
      "1\t1.000000-3.000000\t3.000000\n2\t4.000000\t2.000000\n"
      "3\t6.000000\t1.000000\n");
  EXPECT_EQ(
      FormatJsonReport("we\"ird\\name\n.txt", summary),
      "{\n"
      "  \"file\": \"we\\\"ird\\\\name\\u000a.txt\",\n"
      "  \"rows\": 3,\n"
      "  \"value_columns\": 2,\n"
      "  \"range_rows\": 1,\n"
      "  \"stddev\": \"sample\",\n"
      "  \"columns\": [\n"
      "    {\"column\": 1, \"values\": {\"count\": 3, \"min\": 2, \"max\": 6, "
      "\"mean\": 4, \"stddev\": 2},\n"
      "     \"range\": {\"low\": {\"count\": 1, \"min\": 1, \"max\": 1, "
      "\"mean\": 1, \"stddev\": null},\n"
      "               \"high\": {\"count\": 1, \"min\": 3, \"max\": 3, "
      "\"mean\": 3, \"stddev\": null},\n"
      "               \"width\": {\"count\": 1, \"min\": 2, \"max\": 2, "
      "\"mean\": 2, \"stddev\": null}}},\n"
      "    {\"column\": 2, \"values\": {\"count\": 3, \"min\": 1, \"max\": 3, "
      "\"mean\": 2, \"stddev\": 1}}\n"
      "  ],\n"
      "  \"correlation\": [\n"
      "    [1, -1],\n"
      "    [-1, 1]\n"
      "  ]\n"
      "}\n");
}

TEST_F(InspectReportTest, TheProgramPrintsTheReportInEitherFormat) {
  WriteFile(folder_ + "/hand.txt", HandFile);
  const ProgramResult text = RunProgram({"inspect", "hand.txt"}, "", folder_);
  EXPECT_EQ(text.Status, 0);
  EXPECT_EQ(text.Output, FormatTextReport("hand.txt", Summarize(HandFile)));
  const ProgramResult json =
      RunProgram({"inspect", "--format", "json", "hand.txt"}, "", folder_);
  EXPECT_EQ(json.Status, 0);
  EXPECT_EQ(json.Output, FormatJsonReport("hand.txt", Summarize(HandFile)));
}

// A file the program writes with more value columns than correlations are
// worked out for is read whole: every column's figures, the matrix left out
// (said in the text, null in JSON), and convert reads it too.
TEST_F(InspectReportTest, AFileWiderThanTheCorrelationsIsReadWhole) {
  const ProgramResult made =
      RunProgram({"--quiet", "--seed", "1", "1001", "3", "0", "E", "wide.txt"},
                 "", folder_);
  ASSERT_EQ(made.Status, 0) << made.Output;
  const ProgramResult text = RunProgram({"inspect", "wide.txt"}, "", folder_);
  EXPECT_EQ(text.Status, 0) << text.Output;
  // Column 1001's row: its label, then the count of 3 rows.
  EXPECT_NE(text.Output.find("\n1001" + std::string(19, ' ') + "3 "),
            std::string::npos);
  EXPECT_NE(text.Output.find("\ncorrelation (Pearson): not worked out for "
                             "more than 1000 value columns\n\nstddev is"),
            std::string::npos)
      << text.Output.substr(text.Output.size() - 300);
  const ProgramResult json =
      RunProgram({"inspect", "--format", "json", "wide.txt"}, "", folder_);
  EXPECT_EQ(json.Status, 0);
  EXPECT_NE(json.Output.find("\"value_columns\": 1001,"), std::string::npos);
  EXPECT_NE(json.Output.find("\n  ],\n  \"correlation\": null\n}\n"),
            std::string::npos);
  const ProgramResult converted = RunProgram(
      {"convert", "wide.txt", "wide.csv", "--format", "csv"}, "", folder_);
  EXPECT_EQ(converted.Status, 0) << converted.Output;
  const ProgramResult svg = RunProgram(
      {"inspect", "wide.txt", "--svg", "w.svg", "--columns", "3,1001"}, "",
      folder_);
  EXPECT_EQ(svg.Status, 0) << svg.Output;
  EXPECT_NE(ReadFile(folder_ + "/w.svg")
                .find("correlation of columns 3 and 1001: not worked out "
                      "past column 1000"),
            std::string::npos);
}

TEST(RunningStatsTest, KeepsItsPrecisionFarFromZero) {
  // 1e9 + {4, 7, 13, 16}: mean 1e9 + 10, deviations -6 -3 3 6, variance
  // 90 / 3 = 30. The textbook sum of squares loses all of it: the squares
  // are near 1e18, where doubles are 128 apart.
  RunningStats stats;
  for (double x : {4.0, 7.0, 13.0, 16.0}) AddValue(stats, 1e9 + x);
  EXPECT_EQ(stats.Mean, 1e9 + 10);
  double deviation = 0.0;
  ASSERT_TRUE(ComputeStandardDeviation(stats, deviation));
  EXPECT_NEAR(deviation * deviation, 30.0, 1e-6);
  EXPECT_EQ(stats.Min, 1e9 + 4);
  EXPECT_EQ(stats.Max, 1e9 + 16);
}

TEST(RunningStatsTest, CoMomentsMatchTheTwoPassFormula) {
  // Rows near 50 with known dependence: column 1 = -column 0 + noise,
  // column 2 independent, column 3 = column 0.
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const int rows = 2000;
  std::vector<std::vector<double>> table;
  CoMoments moments;
  StartCoMoments(moments, 4);
  for (int i = 0; i < rows; ++i) {
    const double a = 1 + 99 * uniform(engine);
    std::vector<double> row = {a, 101 - a + uniform(engine),
                               1 + 99 * uniform(engine), a};
    AddRow(moments, row.data());
    table.push_back(row);
  }
  double means[4] = {};
  for (const auto& row : table) {
    for (int c = 0; c < 4; ++c) means[c] += row[c] / rows;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(moments.Means[i], means[i], 1e-9);
    for (int j = 0; j < 4; ++j) {
      double sij = 0, sii = 0, sjj = 0;
      for (const auto& row : table) {
        sij += (row[i] - means[i]) * (row[j] - means[j]);
        sii += (row[i] - means[i]) * (row[i] - means[i]);
        sjj += (row[j] - means[j]) * (row[j] - means[j]);
      }
      double r = 0.0;
      ASSERT_TRUE(ComputeCorrelation(moments, i, j, r));
      EXPECT_NEAR(r, sij / std::sqrt(sii * sjj), 1e-12) << i << "," << j;
    }
  }
  double r = 0.0;
  ASSERT_TRUE(ComputeCorrelation(moments, 0, 3, r));
  EXPECT_EQ(r, 1.0) << "identical columns, clamped against rounding";
}

// Values up to the largest double, whose squared deviations overflow
// although every figure fits. Streams of x * 2^600 must give exactly 2^600
// times the figures of x (the scaling is by a power of two), also when the
// first values are small and the scaling starts later.
TEST(RunningStatsTest, FiguresOfValuesNearTheLargestDoubleAreFinite) {
  const double top = std::numeric_limits<double>::max();
  const struct {
    const char* Name;
    std::vector<double> Values;
    double Mean;
    double Deviation;
  } cases[] = {
      {"1e200 and 0", {1e200, 0.0}, 5e199, 1e200 / std::sqrt(2.0)},
      {"0 and the largest", {0.0, top}, top / 2, top / std::sqrt(2.0)},
      {"the largest three times", {top, top, top}, top, 0.0},
      {"small, then large", {1.0, 2.0, 1e300, 3.0}, 2.5e299, 5e299},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RunningStats stats;
    for (double x : c.Values) AddValue(stats, x);
    EXPECT_NEAR(stats.Mean, c.Mean, 1e-15 * c.Mean);
    double deviation = 0.0;
    ASSERT_TRUE(ComputeStandardDeviation(stats, deviation));
    EXPECT_TRUE(std::isfinite(deviation));
    EXPECT_NEAR(deviation, c.Deviation, 1e-15 * c.Deviation);
  }
  RunningStats small;
  RunningStats large;
  CoMoments smallMoments;
  CoMoments largeMoments;
  StartCoMoments(smallMoments, 2);
  StartCoMoments(largeMoments, 2);
  for (double x : {1.0, 2.0, 4.0, 7.0, 11.0}) {
    const double row[] = {x, 20.0 - x * x / 4};
    const double scaled[] = {std::ldexp(row[0], 600), std::ldexp(row[1], 600)};
    AddValue(small, x);
    AddValue(large, scaled[0]);
    AddRow(smallMoments, row);
    AddRow(largeMoments, scaled);
  }
  double smallDeviation = 0.0;
  double largeDeviation = 0.0;
  ASSERT_TRUE(ComputeStandardDeviation(small, smallDeviation));
  ASSERT_TRUE(ComputeStandardDeviation(large, largeDeviation));
  EXPECT_EQ(largeDeviation, std::ldexp(smallDeviation, 600));
  double smallR = 0.0;
  double largeR = 0.0;
  ASSERT_TRUE(ComputeCorrelation(smallMoments, 0, 1, smallR));
  ASSERT_TRUE(ComputeCorrelation(largeMoments, 0, 1, largeR));
  EXPECT_EQ(largeR, smallR);
  // Two columns at the extremes, opposed and together.
  CoMoments extremes;
  StartCoMoments(extremes, 3);
  const double first[] = {top, 0.0, top};
  const double second[] = {0.0, top, 0.0};
  AddRow(extremes, first);
  AddRow(extremes, second);
  double r = 0.0;
  ASSERT_TRUE(ComputeCorrelation(extremes, 0, 1, r));
  EXPECT_EQ(r, -1.0);
  ASSERT_TRUE(ComputeCorrelation(extremes, 0, 2, r));
  EXPECT_EQ(r, 1.0);
}

// The report of a file of such values: the midpoint of a range whose ends'
// sum overflows, and JSON that holds numbers only (no inf, no nan).
TEST_F(InspectReportTest, TheReportOfValuesNearTheLargestDoubleHoldsNumbers) {
  char text[400];
  std::snprintf(text, sizeof text, "%.6f", std::numeric_limits<double>::max());
  const std::string top = text;
  const std::string e200 = "1" + std::string(200, '0') + ".000000";
  const GroupSummary summary =
      Summarize("1\t" + top + "-" + top + "\t" + e200 + "\n" +  //
                "2\t0.000000-" + top + "\t0.000000\n" +         //
                "3\t" + top + "\t" + top + "\n");
  const double largest = std::numeric_limits<double>::max();
  const RunningStats& column1 = summary.Values[0];
  EXPECT_EQ(column1.Max, largest);  // the midpoint of top-top
  EXPECT_EQ(column1.Min, largest / 2);
  double deviation = 0.0;
  ASSERT_TRUE(ComputeStandardDeviation(summary.Values[1], deviation));
  EXPECT_TRUE(std::isfinite(deviation));
  const std::string json = FormatJsonReport("big.txt", summary);
  for (const char* word : {"inf", "nan"}) {
    EXPECT_EQ(json.find(word), std::string::npos) << word << "\n" << json;
  }
  const std::string report = FormatTextReport("big.txt", summary);
  for (const char* word : {"inf", "nan"}) {
    EXPECT_EQ(report.find(word), std::string::npos) << word << "\n" << report;
  }
}

TEST(RunningStatsTest, SaysWhenAFigureIsNotDefined) {
  RunningStats stats;
  double deviation = 0.0;
  EXPECT_FALSE(ComputeStandardDeviation(stats, deviation));
  AddValue(stats, 3.0);
  EXPECT_FALSE(ComputeStandardDeviation(stats, deviation));
  AddValue(stats, 3.0);
  ASSERT_TRUE(ComputeStandardDeviation(stats, deviation));
  EXPECT_EQ(deviation, 0.0);

  CoMoments moments;
  StartCoMoments(moments, 2);
  double r = 0.0;
  const double first[] = {1.0, 7.0};
  AddRow(moments, first);
  EXPECT_FALSE(ComputeCorrelation(moments, 0, 1, r)) << "one row";
  const double second[] = {2.0, 7.0};
  AddRow(moments, second);
  EXPECT_FALSE(ComputeCorrelation(moments, 0, 1, r)) << "constant column";
  EXPECT_TRUE(ComputeCorrelation(moments, 0, 0, r));
  EXPECT_FALSE(ComputeCorrelation(moments, 1, 1, r));
}

}  // namespace

}  // namespace groupsynth
