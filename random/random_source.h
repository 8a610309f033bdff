// The random source of a run: std::mt19937 seeded with a 32-bit value, each
// draw being the engine's next 32-bit output shifted right by 17 bits, an
// integer from 0 to 32767. The same seed gives the same sequence of draws on
// every machine and compiler, which is what makes a run reproducible.
//
// Every draw function takes its source as a template parameter `Source`; any
// type works for which `TakeDraw(Source&)` returns the next integer in
// [0, 32767]. Tests substitute sources that always return the same value.
#ifndef GROUPSYNTH_RANDOM_RANDOM_SOURCE_H_
#define GROUPSYNTH_RANDOM_RANDOM_SOURCE_H_

#include <cstdint>
#include <random>

namespace groupsynth {

// Largest draw a source returns; also the divisor that maps a draw onto [0, 1].
inline constexpr int MaxDraw = 32767;

struct RandomSource {
  std::mt19937 Engine;
};

inline void SeedRandomSource(RandomSource& source, std::uint32_t seed) {
  source.Engine.seed(seed);
}

// Returns the next draw, in [0, 32767].
inline int TakeDraw(RandomSource& source) {
  return static_cast<int>(source.Engine() >> 17);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_RANDOM_SOURCE_H_
