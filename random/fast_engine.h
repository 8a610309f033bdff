// A block-at-a-time MT19937 engine giving exactly the outputs of std::mt19937
// with the same seed, at a fraction of its cost per output.
//
// The state is 624 consecutive words of the engine's word sequence; Position
// says how many of them have been handed out. When all 624 are used, the
// whole block is regenerated at once (the "twist"): new word i is made from
// old words i and i + 1 and from word i + 397, which for i >= 227 is a word
// already regenerated in the same pass. Each output is the word "tempered" by
// four shift-and-xor steps, and a draw is that output shifted right by 17,
// an integer in [0, 32767], as TakeDraw gives.
//
// Twist and tempering run on one of three code paths, chosen by `Path`:
// plain C++ (every machine), SSE2 (every x86-64) or AVX2 (x86-64 processors
// that have it, detected at run time, so one binary runs everywhere). All
// paths give the same words; the choice only changes speed.
//
// A FastEngine is plain data: copying one copies the position in the
// sequence, and engines share nothing, so different threads may use
// different engines freely. One engine must not be used by two threads at
// once.
#ifndef GROUPSYNTH_RANDOM_FAST_ENGINE_H_
#define GROUPSYNTH_RANDOM_FAST_ENGINE_H_

#include <cstddef>
#include <cstdint>

namespace groupsynth {

// Words in the engine's state, and the distance of the third word the twist
// reads.
inline constexpr int EngineWords = 624;
inline constexpr int EngineShift = 397;

enum class EnginePath : std::uint8_t {
  Scalar,  // plain C++, available everywhere
  Sse2,    // x86-64 only
  Avx2,    // x86-64 processors with AVX2 only
};

// The fastest path this processor can run (base/cpu_features.h, detected
// once); safe to call from any thread.
EnginePath FindBestEnginePath();

// Whether this processor can run `path`.
bool IsEnginePathAvailable(EnginePath path);

// The 64-byte alignment lets the vector paths store whole cache lines; loads
// and stores that straddle them are still correct. Allocating a FastEngine
// with new or in a std::vector honours the alignment (C++17 aligned new).
struct alignas(64) FastEngine {
  std::uint32_t State[EngineWords];
  // Words of State already handed out, in [0, 624]; 624 means the next
  // output regenerates the block first.
  std::uint32_t Position = EngineWords;
  // REQUIRES: IsEnginePathAvailable(Path)
  EnginePath Path = EnginePath::Scalar;
};

// Puts the engine in the state of std::mt19937(seed) and picks the fastest
// path of this processor (FindBestEnginePath); set Path afterwards to force
// another one.
void SeedFastEngine(FastEngine& engine, std::uint32_t seed);

// Writes the next `count` draws, each the next output shifted right by 17,
// exactly as `count` calls of TakeDraw on a RandomSource in the same state
// would give. Any count, from any position.
void FillDraws(FastEngine& engine, std::uint16_t* out, std::size_t count);

// Writes the next `count` full 32-bit outputs, as `count` calls of
// std::mt19937::operator() would give.
void FillWords(FastEngine& engine, std::uint32_t* out, std::size_t count);

// Moves the engine `count` outputs forward without producing them. Whole
// blocks are regenerated but not tempered, so this costs about half of
// producing the draws; for long distances DiscardDraws (engine_jump.h)
// jumps instead.
void StepFastEngine(FastEngine& engine, std::uint64_t count);

// Continues the engine's word sequence: given 624 consecutive words of it in
// words[0, 624), writes the `count` words that follow into
// words[624, 624 + count). Any 624 consecutive words are a valid State, so
// words[count, count + 624) with the same Position is the state `count`
// outputs later. This is the twist written out along the sequence instead
// of in place.
// REQUIRES: IsEnginePathAvailable(path)
void ExtendEngineSequence(EnginePath path, std::uint32_t* words,
                          std::size_t count);

// target[i] = a[i] ^ b[i] for i in [0, n): the sum of two states over GF(2),
// which jumps (engine_jump.h) are made of. target may be a or b.
// REQUIRES: IsEnginePathAvailable(path)
void XorEngineWords(EnginePath path, std::uint32_t* target,
                    const std::uint32_t* a, const std::uint32_t* b,
                    std::size_t n);

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_FAST_ENGINE_H_
