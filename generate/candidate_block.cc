#include "generate/candidate_block.h"

#include "generate/draw_cursor.h"

std::int64_t MeasureCandidateDraws(Distribution distribution,
                                   std::int32_t Dimensions) {
  switch (distribution) {
    case Distribution::Equally:
      return Dimensions;
    case Distribution::Correlated:
      return std::int64_t{13} * Dimensions;
    case Distribution::AntiCorrelated:
      return std::int64_t{12} + Dimensions;
  }
  return Dimensions;
}

void GenerateRowsEqually(const std::uint16_t* draws, std::size_t count,
                         std::int32_t Dimensions, double* rows) {
  DrawCursor cursor{draws};
  const std::size_t values = count * static_cast<std::size_t>(Dimensions);
  for (std::size_t v = 0; v < values; ++v) {
    rows[v] = DrawEqually(cursor, 1.0, 100.0);
  }
}

namespace {

template <bool Correlated>
std::size_t EvaluateCandidatesOf(const std::uint16_t* draws, std::size_t count,
                                 std::int32_t Dimensions, double* rows,
                                 std::uint32_t* accepted) {
  DrawCursor cursor{draws};
  std::size_t kept = 0;
  for (std::size_t j = 0; j < count; ++j) {
    double* x = rows + kept * static_cast<std::size_t>(Dimensions);
    const bool ok = Correlated
                        ? GenerateCandidateCorrelated(cursor, x, Dimensions)
                        : GenerateCandidateAntiCorrelated(cursor, x, Dimensions);
    if (ok) accepted[kept++] = static_cast<std::uint32_t>(j);
  }
  return kept;
}

}  // namespace

std::size_t EvaluateCandidates(const std::uint16_t* draws, std::size_t count,
                               std::int32_t Dimensions,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted) {
  if (distribution == Distribution::Correlated) {
    return EvaluateCandidatesOf<true>(draws, count, Dimensions, rows, accepted);
  }
  return EvaluateCandidatesOf<false>(draws, count, Dimensions, rows, accepted);
}
