// Moving a FastEngine far ahead in its sequence without producing the
// outputs in between: a part of a run starts far into the sequence, and the
// jitter draws of E begin Amount * Dimensions draws after the rows' (both
// through DiscardDraws). Several engines can also produce consecutive
// stretches of one sequence at once, each jumped to the start of its stretch
// (FixedJump moves 2^24 draws, engine_jump_table.h).
//
// A jump applies a jump polynomial J (engine_polynomial.h) to the state by
// Horner's rule, eight coefficients at a time: J(T) v is built as
// (...(G[d_top] T^8 + G[d_top-1]) T^8 + ...) + G[d_0], where d_k are the
// bytes of J's coefficients and G[d] = d(T) v, tabled for all 256 bytes.
// About 2500 xors of whole states and 20000 word steps, whatever the
// distance.
//
// All functions are safe to call from several threads on different engines.
#ifndef GROUPSYNTH_RANDOM_ENGINE_JUMP_H_
#define GROUPSYNTH_RANDOM_ENGINE_JUMP_H_

#include <cstdint>

#include "random/engine_jump_table.h"
#include "random/engine_polynomial.h"
#include "random/fast_engine.h"

namespace groupsynth {

// The jump polynomial for any distance, reduced by the stored
// characteristic polynomial. Costs a squaring (about 30 us) per bit of
// `steps` past the 14th: about 0.3 ms for 2^24, 0.8 ms for 2^40
// (BM_MakeJumpPolynomial).
JumpPolynomial MakeJumpPolynomial(std::uint64_t steps);

// Replaces the state v by J(T) v, for the polynomial J in jump. For a jump
// polynomial (FixedJump, or one from MakeJumpPolynomial) that moves the
// engine jump.Steps outputs ahead, exactly as that many outputs or
// StepFastEngine would; Position and Path stay. Takes about 0.2 ms on the
// AVX2 path and allocates about 700 KB for the time of the call.
void JumpFastEngine(FastEngine& engine, const JumpPolynomial& jump);

// Distances from which DiscardDraws jumps rather than steps: about where
// making a polynomial and jumping (some 0.4 ms) costs as much as stepping on
// the AVX2 path (0.1 ns a draw; BM_StepFar and BM_DiscardDraws).
inline constexpr std::uint64_t MinJumpDraws = std::uint64_t{1} << 22;

// Moves the engine `count` outputs ahead: by stepping when that is cheaper
// (count < MinJumpDraws), else by a jump.
void DiscardDraws(FastEngine& engine, std::uint64_t count);

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_ENGINE_JUMP_H_
