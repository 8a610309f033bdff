#include "generate/candidate_lanes.h"

#include <cstring>

#include "random/draw_cursor.h"
#include "random/vector_code.h"

namespace groupsynth {

namespace {

// Lane l of every vector (LaneVectors) belongs to candidate l of the group,
// and computes exactly the doubles of the scalar evaluator for its
// candidate.

// The fraction of draw t of each candidate of the group (the candidates'
// draws are K apart).
template <int Lanes, class Doubles = typename LaneVectors<Lanes>::Doubles>
GROUPSYNTH_INLINE void LoadTerm(Doubles& f, const std::uint16_t* draws,
                                std::size_t K, std::size_t t) {
  double terms[Lanes];
  for (int l = 0; l < Lanes; ++l) {
    terms[l] = DrawFractions[draws[static_cast<std::size_t>(l) * K + t]];
  }
  std::memcpy(&f, terms, sizeof f);
}

// The sum of `count` fractions from draw `first` on, added in order.
template <int Lanes, class Doubles = typename LaneVectors<Lanes>::Doubles>
GROUPSYNTH_INLINE void SumTerms(Doubles& sum, const std::uint16_t* draws,
                                std::size_t K, std::size_t first,
                                std::size_t count) {
  sum = Doubles{} + 0.0;
  for (std::size_t t = first; t < first + count; ++t) {
    Doubles f;
    LoadTerm<Lanes>(f, draws, K, t);
    sum += f;
  }
}

// l = c when c <= 50.5, else 100 - c.
template <int Lanes, class Doubles = typename LaneVectors<Lanes>::Doubles>
GROUPSYNTH_INLINE void FindLimit(Doubles& limit, const Doubles& c) {
  using Masks = typename LaneVectors<Lanes>::Masks;
  const Masks low = c <= 50.5;
  const Doubles other = 100.0 - c;
  limit = (Doubles)(((Masks)c & low) | ((Masks)other & ~low));
}

// Evaluates the group of Lanes candidates at `draws`; stores the accepted
// ones' rows and positions (first + l) and returns how many.
template <int Lanes, bool Correlated>
GROUPSYNTH_INLINE std::size_t EvaluateGroup(const std::uint16_t* draws,
                                            std::int32_t valuesPerRow,
                                            std::uint32_t first, double* rows,
                                            std::uint32_t* accepted) {
  using Doubles = typename LaneVectors<Lanes>::Doubles;
  using Masks = typename LaneVectors<Lanes>::Masks;
  const auto D = static_cast<std::size_t>(valuesPerRow);
  if (D < 2 || D > MaxLaneDimensions) return 0;  // as the scalar evaluator
  const std::size_t K = Correlated ? 13 * D : 12 + D;
  Doubles c;
  Doubles limit;
  Doubles h[MaxLaneDimensions];
  if constexpr (Correlated) {
    // c = DrawPeaked(1, 100, D); h[d] = DrawBell(1, l)
    Doubles centre;
    SumTerms<Lanes>(centre, draws, K, 0, D);
    c = (100.0 - 1.0) * (centre / static_cast<double>(valuesPerRow)) + 1.0;
    FindLimit<Lanes>(limit, c);
    const Doubles low = 1.0 - limit;
    const Doubles high = 1.0 + limit;
    for (std::size_t d = 0; d < D; ++d) {
      Doubles sum;
      SumTerms<Lanes>(sum, draws, K, D + 12 * d, 12);
      h[d] = (high - low) * (sum / 12.0) + low;
    }
  } else {
    // c = DrawBell(50.5, 25.25); h[d] = DrawEqually(-l, l)
    Doubles centre;
    SumTerms<Lanes>(centre, draws, K, 0, 12);
    c = ((50.5 + 25.25) - (50.5 - 25.25)) * (centre / 12.0) + (50.5 - 25.25);
    FindLimit<Lanes>(limit, c);
    const Doubles low = -limit;
    for (std::size_t d = 0; d < D; ++d) {
      Doubles f;
      LoadTerm<Lanes>(f, draws, K, 12 + d);
      h[d] = (limit - low) * f + low;
    }
  }
  // The shifts applied in order leave column d >= 1 at (c - h[d-1]) + h[d]
  // and column 0 at (c + h[0]) - h[D-1], as FinishCandidate computes them.
  Masks inside = Masks{} - 1;
  Doubles x[MaxLaneDimensions];
  x[0] = (c + h[0]) - h[D - 1];
  for (std::size_t d = 1; d < D; ++d) x[d] = (c - h[d - 1]) + h[d];
  for (std::size_t d = 0; d < D; ++d) {
    inside &= (x[d] >= 1.0) & (x[d] < 100.0);
  }
  std::size_t kept = 0;
  for (int l = 0; l < Lanes; ++l) {
    if (inside[l] == 0) continue;
    double* row = rows + kept * D;
    for (std::size_t d = 0; d < D; ++d) row[d] = x[d][l];
    accepted[kept++] = first + static_cast<std::uint32_t>(l);
  }
  return kept;
}

template <int Lanes, bool Correlated>
GROUPSYNTH_INLINE std::size_t EvaluateGroups(const std::uint16_t* draws,
                                             std::size_t groups,
                                             std::int32_t valuesPerRow,
                                             double* rows,
                                             std::uint32_t* accepted) {
  const auto D = static_cast<std::size_t>(valuesPerRow);
  const std::size_t K = Correlated ? 13 * D : 12 + D;
  std::size_t kept = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t j = g * Lanes;
    kept += EvaluateGroup<Lanes, Correlated>(draws + j * K, valuesPerRow,
                                             static_cast<std::uint32_t>(j),
                                             rows + kept * D, accepted + kept);
  }
  return kept;
}

// The entry points: two lanes (SSE2 on x86-64, NEON on ARM64) everywhere,
// four with AVX2.
std::size_t EvaluateNarrow(bool correlated, const std::uint16_t* draws,
                           std::size_t groups, std::int32_t valuesPerRow,
                           double* rows, std::uint32_t* accepted) {
  return correlated ? EvaluateGroups<2, true>(draws, groups, valuesPerRow, rows,
                                              accepted)
                    : EvaluateGroups<2, false>(draws, groups, valuesPerRow,
                                               rows, accepted);
}
#if defined(GROUPSYNTH_AVX2)
GROUPSYNTH_AVX2 std::size_t EvaluateWide(
    bool correlated, const std::uint16_t* draws, std::size_t groups,
    std::int32_t valuesPerRow, double* rows, std::uint32_t* accepted) {
  return correlated ? EvaluateGroups<4, true>(draws, groups, valuesPerRow, rows,
                                              accepted)
                    : EvaluateGroups<4, false>(draws, groups, valuesPerRow,
                                               rows, accepted);
}
#endif

}  // namespace

int CountCandidateLanes(EnginePath path) {
#if defined(GROUPSYNTH_AVX2)
  if (path == EnginePath::Avx2) return 4;
#endif
  (void)path;
  return 2;
}

std::size_t EvaluateCandidateLanes(EnginePath path, bool correlated,
                                   const std::uint16_t* draws,
                                   std::size_t groups,
                                   std::int32_t valuesPerRow, double* rows,
                                   std::uint32_t* accepted) {
#if defined(GROUPSYNTH_AVX2)
  if (path == EnginePath::Avx2) {
    return EvaluateWide(correlated, draws, groups, valuesPerRow, rows,
                        accepted);
  }
#endif
  (void)path;
  return EvaluateNarrow(correlated, draws, groups, valuesPerRow, rows,
                        accepted);
}

}  // namespace groupsynth
