// The range-row count, the value format and the layout of one group line.
#include "output/group_row.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "output/row_block.h"

namespace groupsynth {

namespace {

// A source that yields a fixed list of draws, then fails the test.
struct ScriptedSource {
  std::vector<int> Draws;
  std::size_t Next = 0;
};
int TakeDraw(ScriptedSource& source) {
  if (source.Next >= source.Draws.size()) {
    ADD_FAILURE() << "more draws taken than scripted";
    return 0;
  }
  return source.Draws[source.Next++];
}

TEST(RangeRowsTest, CountIsTheTruncatedSinglePrecisionProduct) {
  struct Case {
    std::int64_t Amount;
    float Share;
    std::int64_t Expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float most = std::numeric_limits<float>::max();
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {10, 0.25f, 2},
      {10, 0.7f, 7},
      {100, 0.29f, 29},
      {10, 1.5f, 10},
      {10, 1.0f, 10},
      {10, 0.0f, 0},
      {10, -0.3f, 0},
      {10, nan, 0},
      {7, 0.5f, 3},
      {1 << 24, 1.0f, 1 << 24},
      {2147483647, 2.0f, 2147483647},
      {2147483647, 0.5f, 1073741824},
      // Past 32 bits the product stays single precision: 5e9 * 0.1f is
      // 500000007.45..., rounded to the float 500000000. float(Amount) is
      // the nearest float, 512 apart here: below Amount, a share of 1 gives
      // that many rows; above, the clamp gives Amount.
      {5000000000, 0.1f, 500000000},
      {5000000000, 1.0f, 5000000000},
      {5000000255, 1.0f, 5000000000},
      {5000000300, 1.0f, 5000000300},
      {5000000001, 2.0f, 5000000001},
      // float(2^63 - 1) is 2^63: a product at or past it, or infinite, is
      // every row; one below it is truncated.
      {top, 1.0f, top},
      {top, 0.5f, std::int64_t{1} << 62},
      {top, most, top},
      {top, inf, top},
      {5, inf, 5},
      {top, -inf, 0},
      {top, nan, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountRangeRows(c.Amount, c.Share), c.Expected)
        << c.Amount << " * " << c.Share;
  }
}

TEST(FormatTest, ValuesHaveSixDecimalsAndNoExponent) {
  const double values[] = {1.0,  100.0,      0.95,      100.05,     50.5,
                           1e-7, 99.9999996, 0.0000005, 12345678.9, -0.0000004};
  for (const double v : values) {
    std::string text;
    AppendFixed6(text, v);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.6f", v);
    EXPECT_EQ(text, expected);
  }
  std::string one;
  AppendFixed6(one, 1.0);
  EXPECT_EQ(one, "1.000000");
}

TEST(FormatTest, RowNumbersArePlainDecimals) {
  for (const std::int64_t n : {1LL, 9LL, 10LL, 2147483647LL}) {
    std::string text;
    AppendRowNumber(text, n);
    EXPECT_EQ(text, std::to_string(n));
  }
}

struct LineCase {
  const char* Name;
  std::vector<double> Row;
  std::int32_t RowIndex;
  std::int32_t Amount;
  float Share;
  std::vector<int> Draws;
  const char* Expected;
};

TEST(GroupRowTest, WritesTheColumnsOfEachKindOfRow) {
  const LineCase cases[] = {
      {"plain row skips x[0]",
       {99.0, 10.0, 20.0},
       0,
       1,
       0.0f,
       {0, 0},
       "\t9.950000\t19.950000\n"},
      {"range row: x[0] and x[1], then the rest",
       {10.0, 20.0, 30.0},
       0,
       1,
       1.0f,
       {0, 0, 32767},
       "\t9.950000-19.950000\t30.050000\n"},
      {"smaller value first whichever column it came from",
       {60.0, 40.0, 5.0},
       0,
       1,
       1.0f,
       {0, 0, 0},
       "\t39.950000-59.950000\t4.950000\n"},
      {"equal pair drawn again, both, the first first",
       {50.5, 50.5, 10.0},
       0,
       1,
       1.0f,
       {32767, 32767, 0, 32767, 0},
       "\t50.450000-50.550000\t9.950000\n"},
      {"dimension 1 range line is one range",
       {50.5, 100.0},
       0,
       1,
       1.0f,
       {16383, 0},
       "\t50.499998-99.950000\n"},
      {"dimension 1 plain line is one value",
       {50.5, 100.0},
       0,
       1,
       0.0f,
       {32767},
       "\t100.050000\n"},
      {"rows past the range block are plain",
       {1.0, 2.0, 3.0},
       2,
       10,
       0.25f,
       {0, 0},
       "\t1.950000\t2.950000\n"},
      {"last row of the range block",
       {1.0, 2.0, 3.0},
       1,
       10,
       0.25f,
       {0, 0, 0},
       "\t0.950000-1.950000\t2.950000\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedSource source{c.Draws};
    std::string line;
    WriteGroupRow(line, c.Share, c.RowIndex, c.Amount, c.Row.data(),
                  static_cast<std::int32_t>(c.Row.size()), source);
    EXPECT_EQ(line, c.Expected);
    EXPECT_EQ(source.Next, c.Draws.size()) << "draws left unused";
  }
}

// The driver's memory check counts on MeasureLongestLine: the widest values
// (100 jittered upward) and the longest row number must fit within it.
TEST(GroupRowTest, NoLineIsLongerThanMeasureLongestLine) {
  for (const std::int32_t Dimensions : {2, 3, 17}) {
    std::vector<double> row(static_cast<std::size_t>(Dimensions), 100.0);
    row[0] = 99.99;  // the range's two draws must differ
    for (const std::int32_t rowIndex : {0, 1}) {  // a range row, a plain row
      SCOPED_TRACE(testing::Message()
                   << Dimensions << " values, row " << rowIndex);
      ScriptedSource source{
          std::vector<int>(static_cast<std::size_t>(Dimensions), 32767)};
      std::string line;
      AppendRowNumber(line, 2147483647);
      WriteGroupRow(line, 0.5f, rowIndex, 2, row.data(), Dimensions, source);
      EXPECT_NE(line.find("100.050000"), std::string::npos) << line;
      EXPECT_LE(static_cast<std::int64_t>(line.size()),
                MeasureLongestLine(Dimensions));
    }
  }
}

// The fast formatter asks for MeasureLineRoom before each line and stores
// nothing past it (AddressSanitizer sees a store past the buffer, which is
// exactly that room for a first line), for the widest values, the longest row
// number and the shortest lines, whose row-number copy reaches furthest; in
// every format, since csv and npy rows are built in the same room; a range
// row and a plain row.
TEST(GroupRowTest, FastFormatterStaysWithinMeasureLineRoom) {
  for (const RowFormat format :
       {RowFormat::Group, RowFormat::Csv, RowFormat::Npy}) {
    for (const std::int32_t Dimensions : {2, 3, 17}) {
      for (const double value : {100.0, 1.0}) {
        for (const std::int64_t first :
             {std::int64_t{0}, std::int64_t{2147483646}}) {
          for (const std::int64_t ranges : {1, 0}) {
            SCOPED_TRACE(testing::Message()
                         << NameRowFormat(format) << ": " << Dimensions
                         << " values of " << value << ", row " << first + 1
                         << ", " << ranges << " range rows");
            std::vector<double> row(static_cast<std::size_t>(Dimensions),
                                    value);
            row[0] = value - 0.01;  // the range's two draws must differ
            const std::vector<std::uint16_t> draws(
                static_cast<std::size_t>(Dimensions), 32767);
            TextBuffer text;
            DrawCursor cursor{draws.data()};
            FormatGroupRows(format, {first, 1, first + ranges, Dimensions},
                            row.data(), cursor, text);
            EXPECT_EQ(text.Capacity,
                      static_cast<std::size_t>(MeasureLineRoom(Dimensions)));
            EXPECT_LE(static_cast<std::int64_t>(text.Size),
                      MeasureLongestLine(Dimensions));
          }
        }
      }
    }
  }
}

}  // namespace

}  // namespace groupsynth
