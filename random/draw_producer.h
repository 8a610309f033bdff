// Produces the run's one sequence of draws into buffers, so that the work on
// the draws can run elsewhere (on other threads, from a DrawCursor).
//
// The sequence is that of RandomSource: std::mt19937 seeded with the run's
// seed, each output shifted right by 17 bits; it is made a block of 624 words
// at a time by FastEngine, with vector instructions where the processor has
// them. A producer is a plain value: a copy remembers the position it was
// taken at and goes on from there, which is how a stretch of the sequence is
// produced again later or on another thread.
#ifndef GROUPSYNTH_RANDOM_DRAW_PRODUCER_H_
#define GROUPSYNTH_RANDOM_DRAW_PRODUCER_H_

#include <cstddef>
#include <cstdint>

#include "random/fast_engine.h"

namespace groupsynth {

struct DrawProducer {
  FastEngine Engine;
  std::uint64_t Position = 0;  // draws produced or skipped since seeding
};

// Sets `producer` at the first draw of the sequence of `seed`.
void SeedDrawProducer(DrawProducer& producer, std::uint32_t seed);

// Writes the next `count` draws of the sequence to `out`.
void ProduceDraws(DrawProducer& producer, std::uint16_t* out,
                  std::size_t count);

// Moves past the next `count` draws without writing them: by stepping the
// engine, or for long distances by a jump polynomial (engine_jump.h), which
// costs a fraction of a millisecond whatever the distance.
void SkipDraws(DrawProducer& producer, std::uint64_t count);

// The stretch of the sequence that one block of candidates of C and A
// covers when the workers produce their own draws (engine/candidate_pass.h):
// about 1.5 ms of a worker's candidates, so that blocks of them share out
// evenly. Candidates longer than this make blocks of a multiple of it.
inline constexpr std::uint64_t StrideDraws = std::uint64_t{1} << 20;

// Whether moving a producer StrideDraws on (SkipDraws, which steps at this
// distance) costs much less than producing the draws it passes over, so that
// one producer thread moving from block to block keeps up with workers that
// produce the blocks' draws themselves. It does: stepping regenerates the
// engine's blocks without tempering or storing a draw, about 0.11 ms a
// stride on the AVX2 path (BM_StepFar/log2_count:20) against about 0.27 ms
// to produce the draws (BM_FillDraws at 3.9 G draws/s).
inline constexpr bool DrawProducerStepsCheaply = true;

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_DRAW_PRODUCER_H_
