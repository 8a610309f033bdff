// Polynomials for jumping the engine, computed once and stored as tables in
// engine_jump_table.cc, which groupsynth_make_jump_table writes:
//   build/random/groupsynth_make_jump_table > random/engine_jump_table.cc
// Tests recompute both from std::mt19937 and compare.
#ifndef GROUPSYNTH_RANDOM_ENGINE_JUMP_TABLE_H_
#define GROUPSYNTH_RANDOM_ENGINE_JUMP_TABLE_H_

#include <cstdint>

#include "random/engine_polynomial.h"

namespace groupsynth {

// The distance of FixedJump: 2^24 draws (16,777,216), a jump stored ready
// for code that moves engines on by whole stretches of that length (the
// benchmarks, the tests, docs/random_engine.md). Far enough that a jump (well
// under a millisecond) costs much less than producing the stretch it skips.
// It is not how a run shares out its work: the blocks of candidates are
// StrideDraws long (random/draw_producer.h) and reached by stepping, and
// other distances are jumped with MakeJumpPolynomial (DiscardDraws).
inline constexpr std::uint64_t FixedJumpDraws = std::uint64_t{1} << 24;

// The characteristic polynomial P of the engine (engine_polynomial.h).
extern const std::uint64_t EngineCharacteristicPolynomial[JumpPolynomialWords];

// J for FixedJumpDraws outputs.
extern const JumpPolynomial FixedJump;

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_ENGINE_JUMP_TABLE_H_
