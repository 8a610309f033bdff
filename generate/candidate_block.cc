#include "generate/candidate_block.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "generate/candidate_lanes.h"
#include "random/draw_cursor.h"

namespace groupsynth {

void GenerateRowsEqually(const std::uint16_t* draws, std::size_t count,
                         std::int32_t valuesPerRow, double* rows) {
  DrawCursor cursor{draws};
  const std::size_t values = count * static_cast<std::size_t>(valuesPerRow);
  for (std::size_t v = 0; v < values; ++v) {
    rows[v] = DrawEqually(cursor, 1.0, 100.0);
  }
}

namespace {

// The evaluators below give bit for bit the doubles of the generator
// templates (GenerateCandidateCorrelated, GenerateCandidateAntiCorrelated in
// generate/distributions.h), with the same operations in the same order per
// value, arranged so that few of them wait for one another:
//
// - A draw's term in DrawPeaked is (1 - 0) * f + 0 with the fraction
//   f >= +0, which is f itself, so the sums add the fractions directly.
// - The shifts, applied in order to the working row, leave each value as one
//   expression of the centre c and the shifts h: column d >= 1 ends as
//   (c - h[d - 1]) + h[d], column 0 as (c + h[0]) - h[D - 1]. Those are
//   computed directly, each independently.
// - Acceptance is tested for all columns without a branch per column.

// Widths up to this go the arranged way; wider ones take the templates.
constexpr std::int32_t MaxArranged = 64;

// Sets x from c and the shifts h and returns whether the candidate is
// accepted.
inline bool FinishCandidate(double c, const double* h,
                            std::int32_t valuesPerRow, double* x) {
  x[0] = (c + h[0]) - h[valuesPerRow - 1];
  for (std::int32_t d = 1; d < valuesPerRow; ++d) x[d] = (c - h[d - 1]) + h[d];
  bool inside = true;
  for (std::int32_t d = 0; d < valuesPerRow; ++d) {
    inside &= (x[d] >= 1.0) & (x[d] < 100.0);
  }
  return inside;
}

bool EvaluateCorrelated(const std::uint16_t* draws, std::int32_t valuesPerRow,
                        double* x) {
  if (valuesPerRow < 2 || valuesPerRow > MaxArranged) return false;
  const double* f = DrawFractions.data();
  // c = DrawPeaked(1, 100, valuesPerRow)
  double centre = 0.0;
  for (std::int32_t t = 0; t < valuesPerRow; ++t) centre += f[draws[t]];
  const double c =
      (100.0 - 1.0) * (centre / static_cast<double>(valuesPerRow)) + 1.0;
  // h[d] = DrawBell(1, l) = DrawPeaked(1 - l, 1 + l, 12)
  const double limit = c <= 50.5 ? c : 100.0 - c;
  const double low = 1.0 - limit;
  const double high = 1.0 + limit;
  const std::uint16_t* shifts = draws + valuesPerRow;
  double h[MaxArranged];
  for (std::int32_t d = 0; d < valuesPerRow; ++d) {
    const std::uint16_t* terms = shifts + 12 * d;
    double sum = 0.0;
    for (int t = 0; t < 12; ++t) sum += f[terms[t]];
    h[d] = (high - low) * (sum / 12.0) + low;
  }
  return FinishCandidate(c, h, valuesPerRow, x);
}

bool EvaluateAntiCorrelated(const std::uint16_t* draws,
                            std::int32_t valuesPerRow, double* x) {
  if (valuesPerRow < 2 || valuesPerRow > MaxArranged) return false;
  const double* f = DrawFractions.data();
  // c = DrawBell(50.5, 25.25) = DrawPeaked(25.25, 75.75, 12)
  double centre = 0.0;
  for (std::int32_t t = 0; t < 12; ++t) centre += f[draws[t]];
  const double c =
      ((50.5 + 25.25) - (50.5 - 25.25)) * (centre / 12.0) + (50.5 - 25.25);
  // h[d] = DrawEqually(-l, l)
  const double limit = c <= 50.5 ? c : 100.0 - c;
  const double low = -limit;
  const std::uint16_t* shifts = draws + 12;
  double h[MaxArranged];
  for (std::int32_t d = 0; d < valuesPerRow; ++d) {
    h[d] = (limit - low) * f[shifts[d]] + low;
  }
  return FinishCandidate(c, h, valuesPerRow, x);
}

template <bool Correlated>
std::size_t EvaluateCandidatesOf(EnginePath path, const std::uint16_t* draws,
                                 std::size_t count, std::int32_t valuesPerRow,
                                 double* rows, std::uint32_t* accepted) {
  const auto K = static_cast<std::size_t>(MeasureCandidateDraws(
      Correlated ? Distribution::Correlated : Distribution::AntiCorrelated,
      valuesPerRow));
  const auto width = static_cast<std::size_t>(valuesPerRow);
  std::size_t kept = 0;
  if (valuesPerRow <= MaxArranged) {
    std::size_t j = 0;
    // A in lanes. C takes 13 draws a value, and gathering each lane's
    // fractions costs what the scalar evaluator spends on them: measured,
    // its lanes are slower than the scalar way, which C keeps.
    if (!Correlated && path != EnginePath::Scalar &&
        valuesPerRow <= MaxLaneDimensions) {
      // Whole groups in lanes, the few left over one by one.
      const auto lanes = static_cast<std::size_t>(CountCandidateLanes(path));
      const std::size_t groups = count / lanes;
      kept = EvaluateCandidateLanes(path, Correlated, draws, groups,
                                    valuesPerRow, rows, accepted);
      j = groups * lanes;
    }
    for (; j < count; ++j) {
      double* row = rows + kept * width;
      const bool ok =
          Correlated ? EvaluateCorrelated(draws + j * K, valuesPerRow, row)
                     : EvaluateAntiCorrelated(draws + j * K, valuesPerRow, row);
      accepted[kept] = static_cast<std::uint32_t>(j);
      kept += ok ? 1 : 0;
    }
    return kept;
  }
  DrawCursor cursor{draws};
  for (std::size_t j = 0; j < count; ++j) {
    double* row = rows + kept * width;
    const bool ok =
        Correlated ? GenerateCandidateCorrelated(cursor, row, valuesPerRow)
                   : GenerateCandidateAntiCorrelated(cursor, row, valuesPerRow);
    if (ok) accepted[kept++] = static_cast<std::uint32_t>(j);
  }
  return kept;
}

}  // namespace

std::size_t EvaluateCandidates(EnginePath path, const std::uint16_t* draws,
                               std::size_t count, std::int32_t valuesPerRow,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted) {
  if (distribution == Distribution::Correlated) {
    return EvaluateCandidatesOf<true>(path, draws, count, valuesPerRow, rows,
                                      accepted);
  }
  return EvaluateCandidatesOf<false>(path, draws, count, valuesPerRow, rows,
                                     accepted);
}

std::size_t EvaluateCandidates(const std::uint16_t* draws, std::size_t count,
                               std::int32_t valuesPerRow,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted) {
  return EvaluateCandidates(FindBestEnginePath(), draws, count, valuesPerRow,
                            distribution, rows, accepted);
}

std::size_t EvaluateProducedCandidates(DrawProducer& producer,
                                       std::size_t count,
                                       std::int32_t valuesPerRow,
                                       Distribution distribution, double* rows,
                                       std::uint32_t* accepted,
                                       std::vector<std::uint16_t>& draws) {
  return EvaluateProducedCandidates(
      producer, count, valuesPerRow, distribution,
      [rows](std::size_t, std::size_t) { return rows; }, accepted, draws);
}

std::size_t EvaluateMarkedCandidates(DrawProducer& producer, std::size_t count,
                                     const std::uint8_t* marks,
                                     std::int32_t valuesPerRow,
                                     Distribution distribution, double* rows,
                                     std::uint32_t* accepted,
                                     std::vector<std::uint16_t>& gathered,
                                     std::vector<std::uint32_t>& places) {
  const auto K = static_cast<std::size_t>(
      MeasureCandidateDraws(distribution, valuesPerRow));
  const auto width = static_cast<std::size_t>(valuesPerRow);
  const std::size_t group = std::max<std::size_t>(
      1, static_cast<std::size_t>(CandidateGroupDraws) / K);
  if (gathered.size() < group * K) gathered.resize(group * K);
  if (places.size() < group) places.resize(group);
  std::size_t kept = 0;
  std::size_t m = 0;   // marked candidates gathered, not yet evaluated
  std::size_t at = 0;  // the candidate whose first draw the producer is at
  const auto evaluate = [&] {
    const std::size_t more =
        EvaluateCandidates(gathered.data(), m, valuesPerRow, distribution,
                           rows + kept * width, accepted + kept);
    for (std::size_t a = kept; a < kept + more; ++a) {
      accepted[a] = places[accepted[a]];
    }
    kept += more;
    m = 0;
  };
  const std::size_t bytes = (count + 7) / 8;
  for (std::size_t w = 0; 8 * w < bytes; ++w) {
    std::uint64_t bits = 0;  // marks 64w to 64w + 63, whatever the byte order
    for (std::size_t b = 8 * w; b < std::min(bytes, 8 * w + 8); ++b) {
      bits |= std::uint64_t{marks[b]} << (8 * (b - 8 * w));
    }
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t p =
          64 * w + static_cast<std::size_t>(std::countr_zero(bits));
      if (p >= count) break;
      // Stepping past the rejected candidates' draws only moves the engine
      // on (its blocks regenerated, no draw tempered or stored).
      SkipDraws(producer, (p - at) * K);
      ProduceDraws(producer, gathered.data() + m * K, K);
      places[m++] = static_cast<std::uint32_t>(p);
      at = p + 1;
      if (m == group) evaluate();
    }
  }
  if (m > 0) evaluate();
  SkipDraws(producer, (count - at) * K);
  return kept;
}

}  // namespace groupsynth
