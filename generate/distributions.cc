/*
 * Sizes and allocates the table of rows, fixes how many draws a candidate takes and how many
 * candidates a row may try, and checks a request before generation. The draw count depends on
 * distribution and width alone, and the retry limit is derived from it. Checking a request also
 * turns its letter into the distribution that the generators then use.
 */
#include "generate/distributions.h"

#include <algorithm>
#include <limits>
#include <new>

namespace groupsynth {

std::int64_t MeasureGroupTable(std::int64_t rows, std::int32_t valuesPerRow) {
  if (rows < 0 || valuesPerRow < 0) return -1;
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  const auto valueBytes = static_cast<std::int64_t>(sizeof(double));
  // Dividing the maximum keeps the test itself from overflowing, and the valuesPerRow > 0 test
  // guards the division. 10 rows of 11 values pass and need 880 bytes.
  if (valuesPerRow > 0 && rows > most / valueBytes / valuesPerRow) return -1;
  return rows * valuesPerRow * valueBytes;
}

bool AllocateGroupTable(GroupTable& table, std::int64_t rows,
                        std::int32_t valuesPerRow) {
  // Resetting first frees any earlier values before the new request and leaves the table empty on
  // either failure return.
  table = GroupTable{};
  const std::int64_t bytes = MeasureGroupTable(rows, valuesPerRow);
  if (bytes < 0 || static_cast<std::uint64_t>(bytes) >
                       std::numeric_limits<std::size_t>::max()) {
    return false;
  }
  const auto values =
      static_cast<std::size_t>(rows) * static_cast<std::size_t>(valuesPerRow);
  // Not value-initialised: every value is written by the generator.
  table.Values.reset(new (std::nothrow) double[values]);
  if (!table.Values) return false;
  table.Rows = rows;
  table.ValuesPerRow = valuesPerRow;
  return true;
}

std::int64_t MeasureCandidateDraws(Distribution distribution,
                                   std::int32_t valuesPerRow) {
  switch (distribution) {
    case Distribution::Equally:
      return valuesPerRow;
    case Distribution::Correlated:
      return std::int64_t{13} * valuesPerRow;
    case Distribution::AntiCorrelated:
      return std::int64_t{12} + valuesPerRow;
  }
  return valuesPerRow;
}

std::int64_t CountMaxTries(Distribution distribution,
                           std::int32_t valuesPerRow) {
  // C at width 11 takes 143 draws, so the quotient far exceeds the cap and 1000000 tries result;
  // at width 1322 it takes 17186, which leaves 999643. The lower bound of 1 still grants a try
  // when one candidate exceeds the whole budget.
  const std::int64_t byDraws =
      MaxDrawsPerRow / MeasureCandidateDraws(distribution, valuesPerRow);
  return std::clamp<std::int64_t>(byDraws, 1, MaxCandidatesPerRow);
}

const char* DescribeRefusal(GenerateStatus status) {
  switch (status) {
    case GenerateStatus::AmountNotPositive:
      return "Amount should be greater than 0";
    case GenerateStatus::DimensionTooSmall:
      return "Dimension should be greater than 2";
    case GenerateStatus::UnknownDistribution:
      return "Unknown data distribution error.";
    case GenerateStatus::Generated:
    case GenerateStatus::RetriesExhausted:
      break;
  }
  return "";
}

bool MapDistributionLetter(char letter, Distribution& distribution) {
  switch (letter) {
    case 'E':
    case 'e':
      distribution = Distribution::Equally;
      return true;
    case 'C':
    case 'c':
      distribution = Distribution::Correlated;
      return true;
    case 'A':
    case 'a':
      distribution = Distribution::AntiCorrelated;
      return true;
    default:
      return false;
  }
}

GenerateStatus CheckGenerateRequest(std::int64_t Amount,
                                    std::int32_t valuesPerRow, char letter,
                                    Distribution& distribution) {
  // The first failing check decides the status, and `distribution` is written only once the letter
  // maps.
  if (Amount <= 0) return GenerateStatus::AmountNotPositive;
  if (valuesPerRow < 2) return GenerateStatus::DimensionTooSmall;
  if (!MapDistributionLetter(letter, distribution)) {
    return GenerateStatus::UnknownDistribution;
  }
  return GenerateStatus::Generated;
}

}  // namespace groupsynth
