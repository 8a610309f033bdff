// The skyline method against the definition, row by row (every pair of rows
// compared, O(n^2)), on small random tables made to hold ties and duplicate
// rows, with both preferences and every team size; and the expected size of
// an independent skyline, the recurrence against the expansion.
#include "skyline/skyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/worker_team.h"
#include "skyline/code_scan.h"
#include "skyline/skyline_expectation.h"

namespace groupsynth {

namespace {

// The definition: row p is a skyline row when no row q is at least as good
// everywhere and better somewhere.
std::vector<std::int64_t> BruteForceSkyline(const SkylineTable& table,
                                            SkylinePreference prefer) {
  const std::int32_t d = table.Columns;
  auto better = [&](double a, double b) {
    return prefer == SkylinePreference::Min ? a < b : a > b;
  };
  std::vector<std::int64_t> skyline;
  for (std::int64_t p = 0; p < table.Rows; ++p) {
    bool dominated = false;
    for (std::int64_t q = 0; q < table.Rows && !dominated; ++q) {
      bool atLeast = true;
      bool strictly = false;
      for (std::int32_t k = 0; k < d; ++k) {
        const double x = table.Values[q * d + k];
        const double y = table.Values[p * d + k];
        atLeast = atLeast && !better(y, x);
        strictly = strictly || better(x, y);
      }
      dominated = atLeast && strictly;
    }
    if (!dominated) skyline.push_back(p);
  }
  return skyline;
}

// A table of `rows` random rows: values on a grid of `levels` steps (few
// levels make many ties), some rows copies of earlier ones, and, when
// `anti`, rows near a common sum so that the skyline is large.
SkylineTable MakeTable(std::mt19937& random, std::int64_t rows,
                       std::int32_t columns, int levels, bool anti) {
  SkylineTable table;
  table.Rows = rows;
  table.Columns = columns;
  std::uniform_int_distribution<int> level(0, levels - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  for (std::int64_t r = 0; r < rows; ++r) {
    if (r > 0 && percent(random) < 10) {
      std::uniform_int_distribution<std::int64_t> earlier(0, r - 1);
      const std::int64_t copy = earlier(random);
      for (std::int32_t k = 0; k < columns; ++k) {
        table.Values.push_back(table.Values[copy * columns + k]);
      }
      continue;
    }
    int sum = 0;
    for (std::int32_t k = 0; k < columns; ++k) {
      int v = level(random);
      if (anti && k == columns - 1) v = std::max(0, levels * columns / 2 - sum);
      sum += v;
      table.Values.push_back(1.0 + 99.0 * v / levels);
    }
  }
  return table;
}

TEST(SkylineTest, EqualsTheDefinitionOnRandomTablesWithTies) {
  std::mt19937 random(7);
  WorkerTeam one(1);
  WorkerTeam four(4);
  int cases = 0;
  for (std::int32_t columns : {1, 2, 3, 5, 8, 12}) {
    for (int levels : {3, 20, 100000}) {
      for (std::int64_t rows : {1, 2, 7, 300, 1200}) {
        for (bool anti : {false, true}) {
          const SkylineTable table =
              MakeTable(random, rows, columns, levels, anti);
          for (SkylinePreference prefer :
               {SkylinePreference::Min, SkylinePreference::Max}) {
            const std::vector<std::int64_t> expected =
                BruteForceSkyline(table, prefer);
            SCOPED_TRACE(::testing::Message()
                         << "columns " << columns << ", levels " << levels
                         << ", rows " << rows << ", anti " << anti << ", max "
                         << (prefer == SkylinePreference::Max));
            const Skyline alone = ComputeSkyline(table, prefer, one);
            EXPECT_EQ(alone.Rows, expected);
            EXPECT_EQ(ComputeSkyline(table, prefer, four).Rows, expected);
            // The values come back as the table holds them.
            std::vector<double> values;
            for (std::int64_t row : expected) {
              values.insert(values.end(), &table.Values[row * columns],
                            &table.Values[row * columns] + columns);
            }
            EXPECT_EQ(alone.Values, values);
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 6 * 3 * 5 * 2 * 2);
}

TEST(SkylineTest, OneColumnKeepsEveryRowHoldingTheBestValue) {
  SkylineTable table;
  table.Rows = 6;
  table.Columns = 1;
  table.Values = {5, 2, 9, 2, 9, 3};
  WorkerTeam team(2);
  EXPECT_EQ(ComputeSkyline(table, SkylinePreference::Min, team).Rows,
            (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(ComputeSkyline(table, SkylinePreference::Max, team).Rows,
            (std::vector<std::int64_t>{2, 4}));
}

TEST(SkylineTest, EqualRowsDoNotDominateEachOther) {
  SkylineTable table;
  table.Rows = 4;
  table.Columns = 2;
  table.Values = {1, 2, 1, 2, 2, 1, 1, 3};
  WorkerTeam team(1);
  // Rows 0 and 1 are equal, row 2 trades off against them, row 3 is
  // dominated by both copies.
  EXPECT_EQ(ComputeSkyline(table, SkylinePreference::Min, team).Rows,
            (std::vector<std::int64_t>{0, 1, 2}));
}

// Tables made mostly of equal rows, which the method folds into one sorted
// row each: the skyline must still name every copy, in file order, with its
// own values, past the first block of rows (4,096) and with 0.0 beside -0.0
// (equal as values, different bits).
TEST(SkylineTest, EqualsTheDefinitionOnTablesOfEqualRows) {
  struct TiedCase {
    const char* Name;
    std::int32_t Columns;
    std::int64_t Rows;
    // The value of column k of row r.
    double (*Value)(std::int64_t r, std::int32_t k);
  };
  const TiedCase cases[] = {
      {"alternating 1 and 2", 1, 5000,
       [](std::int64_t r, std::int32_t) { return r % 2 == 0 ? 1.0 : 2.0; }},
      {"copies of one row", 3, 4500,
       [](std::int64_t, std::int32_t k) { return 1.5 + k; }},
      {"zero and minus zero", 2, 600,
       [](std::int64_t r, std::int32_t k) {
         return k == 0 ? (r % 3 == 0 ? -0.0 : 0.0) : static_cast<double>(r % 2);
       }},
      {"three rows trading off, repeated", 2, 4700,
       [](std::int64_t r, std::int32_t k) {
         const double rows[3][2] = {{1, 3}, {2, 2}, {3, 1}};
         return rows[r % 3][k];
       }},
      {"repeated rows, one better row at the end", 2, 4200,
       [](std::int64_t r, std::int32_t k) {
         return r == 4199 ? 0.5 : static_cast<double>(1 + (r + k) % 2);
       }},
  };
  WorkerTeam one(1);
  WorkerTeam four(4);
  for (const TiedCase& c : cases) {
    SkylineTable table;
    table.Columns = c.Columns;
    table.Rows = c.Rows;
    for (std::int64_t r = 0; r < c.Rows; ++r) {
      for (std::int32_t k = 0; k < c.Columns; ++k) {
        table.Values.push_back(c.Value(r, k));
      }
    }
    for (SkylinePreference prefer :
         {SkylinePreference::Min, SkylinePreference::Max}) {
      SCOPED_TRACE(::testing::Message()
                   << c.Name << ", max " << (prefer == SkylinePreference::Max));
      const std::vector<std::int64_t> expected =
          BruteForceSkyline(table, prefer);
      std::vector<double> values;
      for (std::int64_t row : expected) {
        values.insert(values.end(), &table.Values[row * c.Columns],
                      &table.Values[row * c.Columns] + c.Columns);
      }
      for (WorkerTeam* team : {&one, &four}) {
        const Skyline found = ComputeSkyline(table, prefer, *team);
        EXPECT_EQ(found.Rows, expected);
        ASSERT_EQ(found.Values.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
          // Bit for bit: -0.0 stays -0.0.
          EXPECT_EQ(std::signbit(found.Values[i]), std::signbit(values[i]));
          EXPECT_EQ(found.Values[i], values[i]);
        }
      }
    }
  }
}

TEST(SkylineTest, EmptyTableHasAnEmptySkyline) {
  SkylineTable table;
  table.Columns = 3;
  WorkerTeam team(2);
  EXPECT_TRUE(ComputeSkyline(table, SkylinePreference::Min, team).Rows.empty());
}

// The fast scan against the portable one, at every start and length around
// its steps of eight, on codes where a hit is rare and where it is common.
TEST(CodeScanTest, FindsTheSameFirstSubsetAsThePortableScan) {
  std::mt19937_64 random(3);
  for (int density : {1, 4, 16}) {
    std::vector<std::uint64_t> codes(200);
    for (std::uint64_t& code : codes) {
      code = 0;
      for (int b = 0; b < density; ++b)
        code |= std::uint64_t{1} << (random() % 64);
    }
    for (int trial = 0; trial < 50; ++trial) {
      std::uint64_t given = random() & random();
      if (trial % 5 == 0) given = ~std::uint64_t{0};
      for (std::size_t begin : {0, 1, 7, 8, 9, 100}) {
        for (std::size_t count : {0, 5, 8, 15, 16, 17, 64, 199, 200}) {
          if (begin > count) continue;
          EXPECT_EQ(FindSubsetCode(codes.data(), begin, count, given),
                    FindSubsetCodePortable(codes.data(), begin, count, given));
        }
      }
    }
  }
}

TEST(SkylineExpectationTest, SmallCasesByHand) {
  // A(n, 2) is the harmonic number; A(n, 3) = (H_n^2 + H_n^(2)) / 2.
  EXPECT_DOUBLE_EQ(SumSkylineExpectation(1, 5), 1.0);
  EXPECT_DOUBLE_EQ(SumSkylineExpectation(4, 1), 1.0);
  EXPECT_DOUBLE_EQ(SumSkylineExpectation(4, 2), 1 + 1.0 / 2 + 1.0 / 3 + 0.25);
  const double h = 1 + 1.0 / 2 + 1.0 / 3;
  const double h2 = 1 + 1.0 / 4 + 1.0 / 9;
  EXPECT_DOUBLE_EQ(SumSkylineExpectation(3, 3), (h * h + h2) / 2);
}

// The expansion's error, as the docs state it: below 1e-12 relative to the
// sum, for n up to 10^6 and Dimension up to 50.
TEST(SkylineExpectationTest, ExpansionAgreesWithTheSum) {
  for (std::int64_t rows :
       {1, 2, 3, 10, 21, 22, 100, 1000, 12345, 100000, 1000000}) {
    for (std::int32_t columns : {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 50}) {
      const double sum = SumSkylineExpectation(rows, columns);
      const double expansion = ApproximateSkylineExpectation(rows, columns);
      EXPECT_NEAR(expansion / sum, 1.0, 1e-12)
          << "n " << rows << ", d " << columns << ": " << sum << " "
          << expansion;
    }
  }
}

TEST(SkylineExpectationTest, ChoosesTheSumWhileItIsCheap) {
  EXPECT_EQ(ExpectSkyline(1000, 5), SumSkylineExpectation(1000, 5));
  const std::int64_t large = MaxSummedSteps / 4 + 1;
  EXPECT_EQ(ExpectSkyline(large, 4), ApproximateSkylineExpectation(large, 4));
  // Many columns: every row tends to be a skyline row.
  EXPECT_NEAR(ExpectSkyline(20, 400), 20.0, 1e-9);
}

}  // namespace

}  // namespace groupsynth
