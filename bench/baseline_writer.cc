// The deliberately simple writer that the whole-run benchmark measures the
// program against: the same rows and bytes, generated into a table and then
// written through an ofstream with fixed notation and std::endl after every
// line. Usage: groupsynth_baseline SEED Dimension Amount RangePercentage
// Distribution FileName
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

#include "generate/distributions.h"
#include "output/group_row.h"
#include "random/random_source.h"

int main(int argc, char** argv) {
  using namespace groupsynth;
  if (argc != 7) {
    std::cout << "usage: groupsynth_baseline SEED Dimension Amount "
                 "RangePercentage Distribution FileName"
              << std::endl;
    return 2;
  }
  const auto seed =
      static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::int32_t Dimensions = std::atoi(argv[2]) + 1;
  const std::int32_t Amount = std::atoi(argv[3]);
  const float RangePercentage = std::stof(argv[4]);
  const char letter = argv[5][0];

  GroupTable table;
  if (!AllocateGroupTable(table, Amount, Dimensions)) return 1;
  RandomSource source;
  SeedRandomSource(source, seed);
  std::int64_t failedRow = -1;
  if (GenerateData(table, Dimensions, letter, Amount, source, failedRow) !=
      GenerateStatus::Generated) {
    return 1;
  }

  std::ofstream file(argv[6]);
  file << std::fixed;
  const std::int32_t rangeRows = CountRangeRows(Amount, RangePercentage);
  for (std::int32_t i = 0; i < Amount; ++i) {
    const double* row = RowOf(table, i);
    file << i + 1;
    std::int32_t first = 1;
    if (i < rangeRows) {
      double a;
      double b;
      do {
        a = DrawJitter(source, row[0]);
        b = DrawJitter(source, row[1]);
      } while (a == b);
      file << '\t' << (a < b ? a : b) << '-' << (a < b ? b : a);
      first = 2;
    }
    for (std::int32_t d = first; d < Dimensions; ++d) {
      file << '\t' << DrawJitter(source, row[d]);
    }
    file << std::endl;
  }
  return file ? 0 : 1;
}
