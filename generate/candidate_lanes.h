// Candidates of C and A evaluated several at once, one in each lane of the
// compiler's vector types (two lanes everywhere, four with AVX2): the fast
// counterpart of the arranged evaluators of generate/candidate_block.cc,
// which give bit for bit the doubles of GenerateCandidateCorrelated and
// GenerateCandidateAntiCorrelated. A candidate's evaluation is a fixed
// sequence of arithmetic on a fixed stretch of draws, so each lane runs
// the same operations in the same order as the scalar evaluator does for
// its candidate; only the acceptance test, which the scalar evaluator makes
// without a branch per column too, is read lane by lane at the end.
#ifndef GROUPSYNTH_GENERATE_CANDIDATE_LANES_H_
#define GROUPSYNTH_GENERATE_CANDIDATE_LANES_H_

#include <cstddef>
#include <cstdint>

#include "random/fast_engine.h"

namespace groupsynth {

// The widest rows evaluated in lanes; wider ones go the scalar way.
inline constexpr std::int32_t MaxLaneDimensions = 64;

// The candidates one group holds on `path`: 4 with EnginePath::Avx2, else 2.
int CountCandidateLanes(EnginePath path);

// Evaluates `groups` groups of CountCandidateLanes(path) consecutive
// candidates of C (`correlated`) or A from their draws (K =
// MeasureCandidateDraws per candidate). The accepted ones are stored in
// order in `rows` (valuesPerRow values each) and their positions (0 to
// groups * lanes - 1) in `accepted`. Returns how many were accepted.
// REQUIRES: IsEnginePathAvailable(path),
//           2 <= valuesPerRow <= MaxLaneDimensions, room for every candidate
std::size_t EvaluateCandidateLanes(EnginePath path, bool correlated,
                                   const std::uint16_t* draws,
                                   std::size_t groups,
                                   std::int32_t valuesPerRow, double* rows,
                                   std::uint32_t* accepted);

}  // namespace groupsynth

#endif  // GROUPSYNTH_GENERATE_CANDIDATE_LANES_H_
