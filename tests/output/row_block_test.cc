// The block formatters (output/row_block.h) against each other: rows of E
// generated on the way (FormatEqualRows) against the same rows generated
// whole first (GenerateRowsEqually, then FormatGroupRows), in every format,
// for blocks of plain rows, of range rows and across the last range row.
#include "output/row_block.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "generate/candidate_block.h"
#include "random/draw_cursor.h"

namespace groupsynth {

namespace {

struct BlockCase {
  const char* Name;
  RowBlock Block;
};

std::string TextOf(const TextBuffer& text) {
  return std::string(text.Data.get(), text.Size);
}

TEST(RowBlockTest, EqualRowsOnTheWayAreTheRowsGeneratedWhole) {
  const BlockCase cases[] = {
      {"plain rows only", {1000, 300, 0, 6}},
      {"range rows only", {0, 300, 1000, 6}},
      {"across the last range row", {200, 300, 350, 6}},
      {"first row is the first plain row", {350, 300, 350, 6}},
      {"one value column: the range alone", {10, 300, 100, 2}},
      {"the widest row on the way", {40, 100, 90, MaxRowOnTheWay}},
      {"a single range row", {0, 1, 1, 4}},
  };
  std::mt19937 random(5);
  std::uniform_int_distribution<int> draw(0, 32767);
  for (const BlockCase& c : cases) {
    const RowBlock& block = c.Block;
    const auto values =
        static_cast<std::size_t>(block.Count * block.ValuesPerRow);
    std::vector<std::uint16_t> rowDraws(values);
    for (auto& d : rowDraws) d = static_cast<std::uint16_t>(draw(random));
    // Enough jitter draws for every range to be drawn again several times.
    std::vector<std::uint16_t> jitterDraws(2 * values + 64);
    for (auto& d : jitterDraws) d = static_cast<std::uint16_t>(draw(random));
    std::vector<double> rows(values);
    GenerateRowsEqually(rowDraws.data(), static_cast<std::size_t>(block.Count),
                        block.ValuesPerRow, rows.data());
    for (const RowFormat format :
         {RowFormat::Group, RowFormat::Csv, RowFormat::Npy}) {
      SCOPED_TRACE(testing::Message()
                   << c.Name << ", " << NameRowFormat(format));
      TextBuffer whole;
      DrawCursor wholeCursor{jitterDraws.data()};
      FormatGroupRows(format, block, rows.data(), wholeCursor, whole);
      TextBuffer onTheWay;
      DrawCursor onTheWayCursor{jitterDraws.data()};
      FormatEqualRows(format, block, rowDraws.data(), onTheWayCursor, onTheWay);
      EXPECT_EQ(TextOf(onTheWay), TextOf(whole));
      EXPECT_EQ(onTheWayCursor.Next, wholeCursor.Next)
          << "the two took different jitter draws";
    }
  }
}

}  // namespace

}  // namespace groupsynth
