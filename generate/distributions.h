// The three distributions of group centres and GenerateData, which checks a
// request and fills a GroupTable with the chosen one.
//
// A table row holds Dimensions = Dimension + 1 values, one more than a line of
// the group file shows, because a range column is made from two of them.
//
// Draw counts, fixed whatever the values drawn:
//   E: Dimensions per row.
//   C: Dimensions for the centre, then 12 per shift, Dimensions shifts: one
//      candidate takes 13 * Dimensions draws.
//   A: 12 for the centre, then one per shift: one candidate takes
//      12 + Dimensions draws.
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

// Rows rows of Dimensions doubles, stored row after row: the whole run's
// rows for the reference generator, a window of them in the engine. Values
// holds Rows * Dimensions doubles; their contents are undefined until
// generated.
struct GroupTable {
  std::int64_t Rows = 0;
  std::int32_t Dimensions = 0;
  std::unique_ptr<double[]> Values;
};

// The Dimensions values of row i.
// REQUIRES: 0 <= i < table.Rows
inline double* RowOf(GroupTable& table, std::int64_t i) {
  return table.Values.get() + i * table.Dimensions;
}
inline const double* RowOf(const GroupTable& table, std::int64_t i) {
  return table.Values.get() + i * table.Dimensions;
}

// Bytes that a table of the given size needs, or -1 when the count overflows.
std::int64_t MeasureGroupTable(std::int64_t rows, std::int32_t Dimensions);

// Allocates the table's values (uninitialised). Returns false when the memory
// cannot be had; the table is then left empty.
// REQUIRES: rows > 0, Dimensions > 0
bool AllocateGroupTable(GroupTable& table, std::int64_t rows,
                        std::int32_t Dimensions);

// Draws that one row (E) or one candidate (C, A) takes: Dimensions, 13 *
// Dimensions or 12 + Dimensions (the counts above).
std::int64_t MeasureCandidateDraws(Distribution distribution,
                                   std::int32_t Dimensions);

// Candidates tried for one row of C or A before the run gives up. The
// acceptance rate of A falls with the width (about 1 in 10 at Dimensions 11),
// so no width up to 21 comes anywhere near this.
inline constexpr std::int64_t MaxCandidatesPerRow = 1000000;

// Draws that the candidates of one row may take before the run gives up:
// at widths where a candidate takes millions of draws, a million of them
// would keep a run busy for hours. 2^34 draws of C candidates take about
// 26 s on one core here, seconds on many. It is reached before
// MaxCandidatesPerRow only when a candidate takes more than 17,179 draws (C
// from Dimensions 1322 on, A from 17168 on): widths where, in the runs
// tried, C was still accepted at its first candidate up to Dimensions
// 300,001 and A never was (it fails the candidate limit from about 100).
inline constexpr std::int64_t MaxDrawsPerRow = std::int64_t{1} << 34;

// The candidates one row may try: MaxCandidatesPerRow, or as many as fit
// in MaxDrawsPerRow draws when that is fewer (at least one).
// REQUIRES: Dimensions >= 1
std::int64_t CountMaxTries(Distribution distribution, std::int32_t Dimensions);

enum class GenerateStatus {
  Generated,
  AmountNotPositive,    // Amount <= 0
  DimensionTooSmall,    // Dimensions < 2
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
// Dimensions, then the letter. Returns Generated when all pass, and fills
// `distribution`.
GenerateStatus CheckGenerateRequest(std::int64_t Amount,
                                    std::int32_t Dimensions, char letter,
                                    Distribution& distribution);

// Fills one row of Dimensions values uniformly on [1, 100].
template <class Source>
inline void GenerateRowEqually(Source& source, double* row,
                               std::int32_t Dimensions) {
  for (std::int32_t d = 0; d < Dimensions; ++d) {
    row[d] = DrawEqually(source, 1.0, 100.0);
  }
}

// Moves the shifts of a candidate whose values all start at centre c: for each
// column d a shift h is added to x[d] and taken from x[(d + 1) mod D], so the
// row's sum stays D * c up to rounding. Returns whether every value lies in
// [1, 100), examined from column 0 upward.
template <class Source, class DrawShift>
inline bool ShiftAndCheckCandidate(Source& source, double* x,
                                   std::int32_t Dimensions, double c,
                                   DrawShift drawShift) {
  for (std::int32_t d = 0; d < Dimensions; ++d) x[d] = c;
  const double limit = c <= 50.5 ? c : 100.0 - c;
  for (std::int32_t d = 0; d < Dimensions; ++d) {
    const double h = drawShift(source, limit);
    x[d] += h;
    const std::int32_t next = d + 1 == Dimensions ? 0 : d + 1;
    x[next] -= h;
  }
  for (std::int32_t d = 0; d < Dimensions; ++d) {
    if (x[d] < 1.0 || x[d] >= 100.0) return false;
  }
  return true;
}

// One correlated candidate in x: centre DrawPeaked(1, 100, Dimensions), shifts
// DrawBell(1, l). Takes 13 * Dimensions draws. Returns whether it is accepted.
template <class Source>
inline bool GenerateCandidateCorrelated(Source& source, double* x,
                                        std::int32_t Dimensions) {
  const double c = DrawPeaked(source, 1.0, 100.0, Dimensions);
  return ShiftAndCheckCandidate(
      source, x, Dimensions, c,
      [](Source& s, double l) { return DrawBell(s, 1.0, l); });
}

// One anti-correlated candidate in x: centre DrawBell(50.5, 25.25), shifts
// DrawEqually(-l, l). Takes 12 + Dimensions draws. Returns whether it is
// accepted.
template <class Source>
inline bool GenerateCandidateAntiCorrelated(Source& source, double* x,
                                            std::int32_t Dimensions) {
  const double c = DrawBell(source, 50.5, 25.25);
  return ShiftAndCheckCandidate(
      source, x, Dimensions, c,
      [](Source& s, double l) { return DrawEqually(s, -l, l); });
}

// Draws candidates into `row` until one is accepted. Returns false when
// CountMaxTries candidates were all rejected.
template <class Source>
inline bool GenerateRowByRejection(Source& source, double* row,
                                   std::int32_t Dimensions,
                                   Distribution distribution) {
  const std::int64_t tries = CountMaxTries(distribution, Dimensions);
  for (std::int64_t attempt = 0; attempt < tries; ++attempt) {
    const bool accepted =
        distribution == Distribution::Correlated
            ? GenerateCandidateCorrelated(source, row, Dimensions)
            : GenerateCandidateAntiCorrelated(source, row, Dimensions);
    if (accepted) return true;
  }
  return false;
}

// Checks the request (CheckGenerateRequest), then fills every row of `table`
// in order with the chosen distribution, drawing from `source`, which the
// caller has seeded. On RetriesExhausted, `failedRow` is the zero-based row
// that could not be generated; rows after it are not filled.
// REQUIRES: table allocated with Amount rows of Dimensions values
template <class Source>
GenerateStatus GenerateData(GroupTable& table, std::int32_t Dimensions,
                            char letter, std::int64_t Amount, Source& source,
                            std::int64_t& failedRow) {
  Distribution distribution;
  const GenerateStatus check =
      CheckGenerateRequest(Amount, Dimensions, letter, distribution);
  if (check != GenerateStatus::Generated) return check;
  switch (distribution) {
    case Distribution::Equally:
      for (std::int64_t i = 0; i < Amount; ++i) {
        GenerateRowEqually(source, RowOf(table, i), Dimensions);
      }
      break;
    case Distribution::Correlated:
    case Distribution::AntiCorrelated:
      for (std::int64_t i = 0; i < Amount; ++i) {
        if (!GenerateRowByRejection(source, RowOf(table, i), Dimensions,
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
