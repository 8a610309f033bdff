// The three distributions of group centres and GenerateData, which checks a
// request and fills a GroupTable with the chosen one.
//
// A table row holds valuesPerRow = Dimension + 1 values, one more than a line
// of the group file shows, because a range column is made from two of them.
//
// Draw counts, fixed whatever the values drawn:
//   E: valuesPerRow per row.
//   C: valuesPerRow for the centre, then 12 per shift, valuesPerRow shifts: one
//      candidate takes 13 * valuesPerRow draws.
//   A: 12 for the centre, then one per shift: one candidate takes
//      12 + valuesPerRow draws.
// C and A draw candidates until one is accepted; a rejected candidate still
// takes its draws.
#ifndef GROUPSYNTH_GENERATE_DISTRIBUTIONS_H_
#define GROUPSYNTH_GENERATE_DISTRIBUTIONS_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "generate/draws.h"
#include "random/random_source.h"

namespace groupsynth {

enum class Distribution : char {
  Equally = 'E',
  Correlated = 'C',
  AntiCorrelated = 'A',
};

// Rows rows of valuesPerRow doubles, stored row after row: the whole run's
// rows for the reference generator, a window of them in the engine. Values
// holds Rows * valuesPerRow doubles; their contents are undefined until
// generated.
struct GroupTable {
  std::int64_t Rows = 0;
  std::int32_t ValuesPerRow = 0;
  std::unique_ptr<double[]> Values;
};

// The valuesPerRow values of row i.
// REQUIRES: 0 <= i < table.Rows
inline double* RowOf(GroupTable& table, std::int64_t i) {
  return table.Values.get() + i * table.ValuesPerRow;
}
inline const double* RowOf(const GroupTable& table, std::int64_t i) {
  return table.Values.get() + i * table.ValuesPerRow;
}

// Bytes that a table of the given size needs, or -1 when the count overflows.
std::int64_t MeasureGroupTable(std::int64_t rows, std::int32_t valuesPerRow);

// Allocates the table's values (uninitialised). Returns false when the memory
// cannot be had; the table is then left empty.
// REQUIRES: rows > 0, valuesPerRow > 0
bool AllocateGroupTable(GroupTable& table, std::int64_t rows,
                        std::int32_t valuesPerRow);

// Draws that one row (E) or one candidate (C, A) takes: valuesPerRow, 13 *
// valuesPerRow or 12 + valuesPerRow (the counts above).
std::int64_t MeasureCandidateDraws(Distribution distribution,
                                   std::int32_t valuesPerRow);

// Candidates tried for one row of C or A before the run gives up. The
// acceptance rate of A falls with the width (about 1 in 10 at valuesPerRow 11),
// so no width up to 21 comes anywhere near this.
inline constexpr std::int64_t MaxCandidatesPerRow = 1000000;

// Draws that the candidates of one row may take before the run gives up:
// at widths where a candidate takes millions of draws, a million of them
// would keep a run busy for hours. 2^34 draws of C candidates take about
// 26 s on one core here, seconds on many. It is reached before
// MaxCandidatesPerRow only when a candidate takes more than 17,179 draws (C
// from valuesPerRow 1322 on, A from 17168 on): widths where, in the runs
// tried, C was still accepted at its first candidate up to valuesPerRow
// 300,001 and A never was (it fails the candidate limit from about 100).
inline constexpr std::int64_t MaxDrawsPerRow = std::int64_t{1} << 34;

// The candidates one row may try: MaxCandidatesPerRow, or as many as fit
// in MaxDrawsPerRow draws when that is fewer (at least one).
// REQUIRES: valuesPerRow >= 1
std::int64_t CountMaxTries(Distribution distribution,
                           std::int32_t valuesPerRow);

enum class GenerateStatus {
  Generated,
  AmountNotPositive,    // Amount <= 0
  DimensionTooSmall,    // valuesPerRow < 2
  UnknownDistribution,  // a letter other than E, C, A in either case
  RetriesExhausted,     // a row of C or A had CountMaxTries rejections
};

// The refusal message for a status other than Generated and RetriesExhausted,
// exactly as the console shows it, without the line end.
const char* DescribeRefusal(GenerateStatus status);

// Maps a distribution letter, in either case. Returns false for any other
// character.
bool MapDistributionLetter(char letter, Distribution& distribution);

// The checks that come before any generation, in this order: Amount, then
// valuesPerRow, then the letter. Returns Generated when all pass, and fills
// `distribution`.
GenerateStatus CheckGenerateRequest(std::int64_t Amount,
                                    std::int32_t valuesPerRow, char letter,
                                    Distribution& distribution);

// Fills one row of valuesPerRow values uniformly on [1, 100].
template <class Source>
inline void GenerateRowEqually(Source& source, double* row,
                               std::int32_t valuesPerRow) {
  for (std::int32_t d = 0; d < valuesPerRow; ++d) {
    row[d] = DrawEqually(source, 1.0, 100.0);
  }
}

// Moves the shifts of a candidate whose values all start at centre c: for each
// column d a shift h is added to x[d] and taken from x[(d + 1) mod D], so the
// row's sum stays D * c up to rounding. Returns whether every value lies in
// [1, 100), examined from column 0 upward.
template <class Source, class DrawShift>
inline bool ShiftAndCheckCandidate(Source& source, double* x,
                                   std::int32_t valuesPerRow, double c,
                                   DrawShift drawShift) {
  for (std::int32_t d = 0; d < valuesPerRow; ++d) x[d] = c;
  const double limit = c <= 50.5 ? c : 100.0 - c;
  for (std::int32_t d = 0; d < valuesPerRow; ++d) {
    const double h = drawShift(source, limit);
    x[d] += h;
    const std::int32_t next = d + 1 == valuesPerRow ? 0 : d + 1;
    x[next] -= h;
  }
  for (std::int32_t d = 0; d < valuesPerRow; ++d) {
    if (x[d] < 1.0 || x[d] >= 100.0) return false;
  }
  return true;
}

// One correlated candidate in x: centre DrawPeaked(1, 100, valuesPerRow),
// shifts DrawBell(1, l). Takes 13 * valuesPerRow draws. Returns whether it is
// accepted.
template <class Source>
inline bool GenerateCandidateCorrelated(Source& source, double* x,
                                        std::int32_t valuesPerRow) {
  const double c = DrawPeaked(source, 1.0, 100.0, valuesPerRow);
  return ShiftAndCheckCandidate(
      source, x, valuesPerRow, c,
      [](Source& s, double l) { return DrawBell(s, 1.0, l); });
}

// One anti-correlated candidate in x: centre DrawBell(50.5, 25.25), shifts
// DrawEqually(-l, l). Takes 12 + valuesPerRow draws. Returns whether it is
// accepted.
template <class Source>
inline bool GenerateCandidateAntiCorrelated(Source& source, double* x,
                                            std::int32_t valuesPerRow) {
  const double c = DrawBell(source, 50.5, 25.25);
  return ShiftAndCheckCandidate(
      source, x, valuesPerRow, c,
      [](Source& s, double l) { return DrawEqually(s, -l, l); });
}

// Draws candidates into `row` until one is accepted. Returns false when
// CountMaxTries candidates were all rejected.
template <class Source>
inline bool GenerateRowByRejection(Source& source, double* row,
                                   std::int32_t valuesPerRow,
                                   Distribution distribution) {
  const std::int64_t tries = CountMaxTries(distribution, valuesPerRow);
  for (std::int64_t attempt = 0; attempt < tries; ++attempt) {
    const bool accepted =
        distribution == Distribution::Correlated
            ? GenerateCandidateCorrelated(source, row, valuesPerRow)
            : GenerateCandidateAntiCorrelated(source, row, valuesPerRow);
    if (accepted) return true;
  }
  return false;
}

// Checks the request (CheckGenerateRequest), then fills every row of `table`
// in order with the chosen distribution, drawing from `source`, which the
// caller has seeded. On RetriesExhausted, `failedRow` is the zero-based row
// that could not be generated; rows after it are not filled.
// REQUIRES: table allocated with Amount rows of valuesPerRow values
template <class Source>
GenerateStatus GenerateData(GroupTable& table, std::int32_t valuesPerRow,
                            char letter, std::int64_t Amount, Source& source,
                            std::int64_t& failedRow) {
  Distribution distribution;
  const GenerateStatus check =
      CheckGenerateRequest(Amount, valuesPerRow, letter, distribution);
  if (check != GenerateStatus::Generated) return check;
  switch (distribution) {
    case Distribution::Equally:
      for (std::int64_t i = 0; i < Amount; ++i) {
        GenerateRowEqually(source, RowOf(table, i), valuesPerRow);
      }
      break;
    case Distribution::Correlated:
    case Distribution::AntiCorrelated:
      for (std::int64_t i = 0; i < Amount; ++i) {
        if (!GenerateRowByRejection(source, RowOf(table, i), valuesPerRow,
                                    distribution)) {
          failedRow = i;
          return GenerateStatus::RetriesExhausted;
        }
      }
      break;
  }
  return GenerateStatus::Generated;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_GENERATE_DISTRIBUTIONS_H_
