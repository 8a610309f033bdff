// The rows of a group file kept for its skyline: counted and refused past
// the limit, with the bytes the text and the range ends take beside the
// values.
#include "skyline/skyline_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/group_line.h"

namespace groupsynth {

namespace {

TEST(SkylineRowsTest, RowsPastTheLimitAreCountedAndRefusedWithTheBytes) {
  GroupLine line;
  line.Values = {1.0, 2.0, 3.0};
  SkylineRows rows;
  // Room for 10 rows of 3 columns: 10 x (16 x 3 + 32) bytes.
  StartSkylineRows(rows, false, false, 800);
  for (int i = 0; i < 10; ++i) AddToSkylineRows(rows, line, "1\t1\t2\t3");
  EXPECT_FALSE(rows.TooLarge);
  EXPECT_EQ(rows.Table.Values.size(), 30u);
  for (int i = 0; i < 5; ++i) AddToSkylineRows(rows, line, "1\t1\t2\t3");
  EXPECT_TRUE(rows.TooLarge);
  EXPECT_TRUE(rows.Table.Values.empty());
  EXPECT_EQ(rows.Rows, 15);
  EXPECT_EQ(DescribeSkylineShortage("g.txt", rows),
            "Not enough memory for the skyline of \"g.txt\": 1200 bytes "
            "asked for, 800 available");
  // The lines' text counts too with --skyline-out: 8 bytes with the line
  // end and 8 for where it ends; 8 rows take 8 x (80 + 16) = 768 bytes, the
  // ninth is too many.
  StartSkylineRows(rows, true, false, 800);
  for (int i = 0; i < 8; ++i) AddToSkylineRows(rows, line, "1\t1\t2\t3");
  EXPECT_FALSE(rows.TooLarge);
  EXPECT_EQ(CountSkylineRowBytes(rows), 768u);
  EXPECT_EQ(SkylineRowText(rows, 7), "1\t1\t2\t3\n");
  AddToSkylineRows(rows, line, "1\t1\t2\t3");
  EXPECT_TRUE(rows.TooLarge);
  // And the ends of range rows for the plot: 16 bytes each.
  GroupLine range = line;
  range.IsRange = true;
  range.Low = 0.5;
  range.High = 1.5;
  StartSkylineRows(rows, false, true, 800);
  AddToSkylineRows(rows, range, "1\t0.5-1.5\t2\t3");
  AddToSkylineRows(rows, line, "2\t1\t2\t3");
  EXPECT_EQ(CountSkylineRowBytes(rows), 2u * 80 + 16);
  EXPECT_EQ(rows.RangeEnds, (std::vector<double>{0.5, 1.5}));
}

}  // namespace

}  // namespace groupsynth
