// The csv and npy rows against plain references: the group line written by
// WriteGroupRow (snprintf), split at its tabs, and strtod of its texts.
#include "output/row_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/csv_row.h"
#include "output/fixed_format.h"
#include "output/group_row.h"
#include "output/npy_row.h"
#include "output/row_block.h"
#include "random/draw_cursor.h"
#include "random/draw_producer.h"
#include "testing/double_neighbours.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// A fixed seed gives the same draws on every run, so a failing case can be repeated. The producer
// is local, so two calls with one seed do not affect each other.
std::vector<std::uint16_t> MakeDraws(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint16_t> draws(count);
  DrawProducer producer;
  SeedDrawProducer(producer, seed);
  ProduceDraws(producer, draws.data(), count);
  return draws;
}

// The reference: the group line (without row number and line end) turned
// into csv fields by hand: column 1 split at its "-", or doubled.
std::vector<std::string> ReferenceFields(const std::string& groupColumns) {
  // What stands before the first tab lands in columns[0] and is left out, so the text must hold at
  // least one tab. A line split into n columns gives n fields, since column 1 becomes two.
  std::vector<std::string> columns = SplitText(groupColumns, '\t');
  std::vector<std::string> fields;
  // The "-" can serve as the separator only because the values tested here stay positive.
  // "38.111037-79.903655" gives two fields, while a minus sign in front of a value would be taken
  // for the split.
  const std::size_t dash = columns[1].find('-');
  if (dash == std::string::npos) {
    fields = {columns[1], columns[1]};
  } else {
    fields = {columns[1].substr(0, dash), columns[1].substr(dash + 1)};
  }
  fields.insert(fields.end(), columns.begin() + 2, columns.end());
  return fields;
}

// Puts the number together from byte 7 down to byte 0, so the stored bytes are read as
// little-endian whatever the byte order of the machine, as the '<f8' of the npy header demands.
// Eight bytes must be readable.
double ReadDouble(const char* bytes) {
  std::uint64_t bits = 0;
  for (int byte = 7; byte >= 0; --byte) {
    // Without the cast a byte of 0x80 or more could be sign-extended where char is signed, and
    // would set all the higher bits already gathered.
    bits = (bits << 8) | static_cast<unsigned char>(bytes[byte]);
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Stricter than ==, since 0.0 and -0.0 differ here. A NaN equals itself if its bits are the same.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct RowCase {
  std::vector<double> Row;
  bool Range;
};

// Rows of each kind, the widest values included, through all three
// formatters from the same draws: the same draws taken, csv fields equal to
// the group line's texts, npy doubles equal to strtod of those texts.
TEST(RowFormatTest, CsvAndNpyRowsCarryTheGroupLinesValues) {
  // 65536 draws serve all the cases; the loop below goes back to their start when they run low.
  const std::vector<std::uint16_t> draws = MakeDraws(1 << 16, 5);
  std::mt19937_64 engine(11);
  std::uniform_real_distribution<double> value(1.0, 100.0);
  std::vector<RowCase> cases = {
      {{50.5, 50.5}, true},        {{50.5, 100.0}, false},
      {{1.0, 100.0, 1.0}, true},   {{100.0, 100.0, 100.0}, false},
      {{10.0, 20.0, 30.0}, false}, {{99.99, 100.0, 1.0, 1.0}, true},
  };
  for (int i = 0; i < 2000; ++i) {
    // Widths run from 2 to 10 in turn. Every third row is a range row, which in this cycle falls
    // on widths 2, 5 and 8.
    const auto D = static_cast<std::size_t>(2 + i % 9);
    RowCase c{std::vector<double>(D), i % 3 == 0};
    for (double& v : c.Row) v = value(engine);
    cases.push_back(c);
  }
  const std::uint16_t* next = draws.data();
  for (const RowCase& c : cases) {
    const auto D = static_cast<std::int32_t>(c.Row.size());
    SCOPED_TRACE(testing::Message() << D << " values, range " << c.Range);
    // A cursor is handed over as a bare pointer without an end, so the room is checked before the
    // row is formatted. A row of 10 values starts only where 40 draws are left, which leaves spare
    // ones for ranges drawn again.
    if (next + 4 * D > draws.data() + draws.size()) next = draws.data();
    std::string group;
    // Each formatter gets its own cursor at the same draw. Equal end positions then show that all
    // three took the same number of draws, without which later rows of a run would differ between
    // formats.
    DrawCursor forGroup{next};
    // The row is written as row 0 of 1, so a share of 1 or 0 alone settles whether it is a range
    // row.
    WriteGroupRow(group, c.Range ? 1.0f : 0.0f, 0, 1, c.Row.data(), D,
                  forGroup);
    group.pop_back();  // the line end
    const std::vector<std::string> expected = ReferenceFields(group);

    std::vector<char> text(static_cast<std::size_t>(MeasureLineRoom(D)));
    DrawCursor forCsv{next};
    const char* csvEnd =
        FormatCsvRow(text.data(), c.Range, c.Row.data(), D, forCsv);
    EXPECT_EQ(forCsv.Next, forGroup.Next);
    const std::string csv(static_cast<const char*>(text.data()), csvEnd);
    // These two stop the test at once because the substr below cuts off the first and last
    // character unseen. The row starts with a comma, as its number is not part of what
    // FormatCsvRow writes.
    ASSERT_EQ(csv.back(), '\n');
    ASSERT_EQ(csv.front(), ',');
    EXPECT_EQ(SplitText(csv.substr(1, csv.size() - 2), ','), expected);
    // The 10 stands for the digits of the row number missing from this text: 2147483647, the
    // largest number the default line length allows for, has ten.
    EXPECT_LE(static_cast<std::int64_t>(csv.size()) + 10,
              MeasureLongestLine(D));

    std::vector<char> binary(MeasureNpyRow(D));
    DrawCursor forNpy{next};
    const char* npyEnd =
        FormatNpyRow(binary.data(), c.Range, c.Row.data(), D, forNpy);
    EXPECT_EQ(forNpy.Next, forGroup.Next);
    // The length has to be met exactly, since npy rows follow each other without separators and
    // one wrong length would shift all later rows.
    ASSERT_EQ(static_cast<std::size_t>(npyEnd - binary.data()),
              MeasureNpyRow(D));
    for (std::size_t k = 0; k < expected.size(); ++k) {
      // Field k starts at byte 8 * k. Comparing bits shows that a reader of the npy file gets the
      // very double that a reader of the csv text would parse.
      const double stored = ReadDouble(binary.data() + 8 * k);
      const double parsed = std::strtod(expected[k].c_str(), nullptr);
      EXPECT_TRUE(SameBits(stored, parsed))
          << "column " << k << ": " << expected[k] << " read as "
          << std::hexfloat << parsed << ", stored " << stored;
    }
    next = forGroup.Next;
  }
}

// RoundToFixed6 against strtod of snprintf("%.6f"), bit for bit.
class RoundToFixed6Test : public ::testing::Test {
 protected:
  // Printing to six decimals and parsing the text back defines the right answer. The extra char in
  // the buffer is for the terminating zero.
  void Check(double value) {
    char text[MaxFixed6Length + 1];
    std::snprintf(text, sizeof text, "%.6f", value);
    const double expected = std::strtod(text, nullptr);
    const double actual = RoundToFixed6(value);
    // Two NaNs count as equal whatever their sign and payload, which a trip through text need not
    // keep.
    if (SameBits(expected, actual) ||
        (std::isnan(expected) && std::isnan(actual))) {
      return;
    }
    // Every mismatch is counted but only the first ten are printed, so a broken rounding does not
    // flood the log with millions of lines.
    if (++mismatches_ <= 10) {
      ADD_FAILURE() << "value " << std::hexfloat << value << " (" << text
                    << "): expected " << expected << ", got " << actual;
    }
  }
  // Runs after each test with the full count. Each test gets a new fixture, so the count starts at
  // 0 again.
  void TearDown() override { EXPECT_EQ(mismatches_, 0); }
  int mismatches_ = 0;
};

TEST_F(RoundToFixed6Test, RandomDoublesAcrossTheWrittenRange) {
  std::mt19937_64 engine(20240601);
  std::uniform_real_distribution<double> range(0.9, 100.1);
  for (int i = 0; i < 2000000; ++i) Check(range(engine));
}

TEST_F(RoundToFixed6Test, EveryJitterOfValuesTheGeneratorsWrite) {
  for (const double v : {1.0, 100.0, 50.5, 37.123456789}) {
    for (int r = 0; r <= MaxDraw; ++r) {
      Check((v + 0.05 - (v - 0.05)) * DrawFractions[r] + (v - 0.05));
    }
  }
}

TEST_F(RoundToFixed6Test, HalfwayPointsBoundariesAndEveryMagnitude) {
  // From 115 / 128 = 0.8984375 to 12813 / 128 = 100.1015625. With an odd k the double is exact and
  // its seventh and last decimal is a 5, a true tie between two texts.
  for (int k = 115; k <= 12813; ++k) Check(k / 128.0);
  // Both signs of zero, tiny values that round to a zero with or without a sign, and the ends of
  // the double range. 9007199254.740991 and 9007199254.740993 times a million lie on either side
  // of 2^53, up to which a double holds every whole number.
  const double values[] = {
      0.0,
      -0.0,
      1e-7,
      -1e-9,
      -0.0000005,
      0.0000005,
      0.95,
      100.05,
      1024.0,
      999.9999995,
      9007199254.740991,
      9007199254.740993,
      8796093022208.0,
      1e300,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  CheckWithNeighbours(values, [this](double value) { Check(value); });
  std::mt19937_64 engine(77);
  // Drawing the exponent evenly gives each power of two the same weight, from about 1e-9 to about
  // 1e18; drawing the value itself would leave small ones almost untested.
  std::uniform_real_distribution<double> exponent(-30.0, 60.0);
  for (int i = 0; i < 300000; ++i) {
    Check(std::exp2(exponent(engine)));
    Check(-std::exp2(exponent(engine)));
  }
  for (int i = 0; i < 100000; ++i) {
    // Raw bits also reach subnormal numbers, NaNs and infinities.
    const std::uint64_t bits = engine();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    Check(value);
  }
}

TEST(CsvHeaderTest, NamesEveryColumn) {
  EXPECT_EQ(FormatCsvHeader(2), "row,c1_low,c1_high\n");
  EXPECT_EQ(FormatCsvHeader(4), "row,c1_low,c1_high,c2,c3\n");
  // Twelve values end at c11, because column 1 takes two of them; the last 9 characters cover the
  // names with two digits.
  EXPECT_EQ(FormatCsvHeader(12).substr(FormatCsvHeader(12).size() - 9),
            ",c10,c11\n");
}

TEST(CsvLineOfGroupLineTest, KeepsTheTexts) {
  const struct {
    const char* Group;
    const char* Csv;
  } cases[] = {
      {"1\t38.111037-79.903655\t95.094801",
       "1,38.111037,79.903655,95.094801\n"},
      {"5\t46.458203\t86.703761", "5,46.458203,46.458203,86.703761\n"},
      {"12\t1.000000-1.000000", "12,1.000000,1.000000\n"},
      {"3\t100.050000", "3,100.050000,100.050000\n"},
      {"7\t0.950000\t2.000000\t3.000000",
       "7,0.950000,0.950000,2.000000,3.000000\n"},
  };
  for (const auto& c : cases) {
    // The "x" put in first shows that the line is appended and what the string held is kept.
    std::string csv = "x";
    AppendCsvLineOfGroupLine(csv, c.Group);
    EXPECT_EQ(csv, std::string("x") + c.Csv) << c.Group;
  }
}

// Bytes 8 and 9 hold the length of the dictionary, low byte first. In a header of 128 bytes that
// length is 118. The header must have at least these 10 bytes.
std::string NpyDict(const std::string& header) {
  const auto length =
      static_cast<std::size_t>(static_cast<unsigned char>(header[8]) |
                               (static_cast<unsigned char>(header[9]) << 8));
  EXPECT_EQ(header.size(), 10 + length);
  return header.substr(10);
}

TEST(NpyHeaderTest, IsVersion1WithTheShapeAndAlignedData) {
  const std::string header = FormatNpyHeader(1000, 4);
  // The length 8 is passed because the text ends in a zero byte, at which a plain literal would
  // stop one byte short.
  EXPECT_EQ(header.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  EXPECT_EQ(header.size(), 128u);
  const std::string dict = NpyDict(header);
  // The spaces and the line end that pad the header are cut off before the comparison.
  EXPECT_EQ(dict.substr(0, dict.find_last_not_of(" \n") + 1),
            "{'descr': '<f8', 'fortran_order': False, 'shape': (1000, 4), }");
  EXPECT_EQ(dict.back(), '\n');
  // The largest shapes a run (or a converted file) can have keep the size.
  for (const auto& [rows, columns] :
       {std::pair<std::int64_t, std::int64_t>{0, 2},
        {2147483647, 2147483647},
        {9223372036854775807, 1001}}) {
    const std::string large = FormatNpyHeader(rows, columns);
    EXPECT_EQ(large.size(), 128u) << rows << " x " << columns;
    std::string shape = std::to_string(rows);
    shape += ", ";
    shape += std::to_string(columns);
    EXPECT_NE(NpyDict(large).find(shape), std::string::npos) << shape;
  }
}

TEST(RowFormatNamesTest, FindsEachFormatByItsNameOnly) {
  for (const RowFormat format :
       {RowFormat::Group, RowFormat::Csv, RowFormat::Npy}) {
    // Starting from Group, the comparison alone would pass for Group even if nothing were written;
    // the ASSERT_TRUE on the result covers that case.
    RowFormat found = RowFormat::Group;
    ASSERT_TRUE(FindRowFormat(NameRowFormat(format), found));
    EXPECT_EQ(found, format);
  }
  RowFormat format;
  // A match must be exact: other case, a trailing space or a longer word is refused.
  for (const char* name : {"", "CSV", "json", "text", "npy ", "groups"}) {
    EXPECT_FALSE(FindRowFormat(name, format)) << name;
  }
}

// The csv header depends on the part and not on its rows, so a first part of 0 rows still has it.
// Each npy part states its own row count.
TEST(FileStartTest, CsvHeaderInTheFirstPartNpyHeaderInEveryPart) {
  EXPECT_EQ(FormatFileStart(RowFormat::Group, 10, true, 3), "");
  EXPECT_EQ(FormatFileStart(RowFormat::Csv, 10, true, 3),
            "row,c1_low,c1_high,c2\n");
  EXPECT_EQ(FormatFileStart(RowFormat::Csv, 0, true, 3),
            "row,c1_low,c1_high,c2\n");
  EXPECT_EQ(FormatFileStart(RowFormat::Csv, 10, false, 3), "");
  EXPECT_EQ(FormatFileStart(RowFormat::Csv, 0, false, 3), "");
  EXPECT_EQ(FormatFileStart(RowFormat::Npy, 7, false, 3),
            FormatNpyHeader(7, 3));
}

// The most a file can take, which a run checks its file system's room
// against: npy exactly, text with every line as long as any can be, row
// numbers of up to 19 digits counted as the last one has them.
TEST(FileStartTest, TheLargestOutputBoundsEveryFormat) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  struct Case {
    RowFormat Format;
    std::int64_t First;
    std::int64_t End;
    bool FirstPart;
    std::int64_t Bytes;
  };
  // Rows run from First up to but not including End, so 500 to 1000 are 500 rows. The 25 is the
  // length of "row,c1_low,c1_high,c2,c3" with its line end. For the largest row count the true
  // size would overflow, and the result has to stop at the largest int64.
  const Case cases[] = {
      {RowFormat::Npy, 0, 1000, true, 128 + 1000 * 8 * 4},
      {RowFormat::Npy, 500, 1000, false, 128 + 500 * 8 * 4},
      {RowFormat::Npy, 0, 0, true, 128},
      {RowFormat::Group, 0, 1000, true, 1000 * MeasureLongestLine(4)},
      {RowFormat::Csv, 0, 1000, true,
       std::int64_t{25} + 1000 * MeasureLongestLine(4)},  // and the header
      {RowFormat::Csv, 10, 1000, false, 990 * MeasureLongestLine(4)},
      // 10^10: 11 digits, one more than every row up to 2^31 counts.
      {RowFormat::Group, 9999999999, 10000000000, false,
       MeasureLongestLine(4) + 1},
      {RowFormat::Group, 0, most, true, most},
      {RowFormat::Npy, 0, most, true, most},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.End);
    EXPECT_EQ(MeasureLargestOutput(c.Format, c.First, c.End, c.FirstPart, 4),
              c.Bytes);
  }
  // The default allows 10 digits for the row number. 10000000000 has 11 and adds one, the largest
  // int64 has 19 and adds nine, and 2147483647 adds none.
  EXPECT_EQ(MeasureLongestLine(4, 10000000000), MeasureLongestLine(4) + 1);
  EXPECT_EQ(MeasureLongestLine(4, most), MeasureLongestLine(4) + 9);
  EXPECT_EQ(MeasureLongestLine(4, 2147483647), MeasureLongestLine(4));
}

}  // namespace

}  // namespace groupsynth
