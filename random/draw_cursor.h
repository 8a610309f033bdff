// A source that reads draws from a buffer filled beforehand, so that the draw
// functions and generators run on any stretch of the one draw sequence, on any
// thread. The fraction of a draw comes from a table of r / 32767.0 for every r,
// the same doubles the division gives, without the division.
#ifndef GROUPSYNTH_RANDOM_DRAW_CURSOR_H_
#define GROUPSYNTH_RANDOM_DRAW_CURSOR_H_

#include <array>
#include <cstdint>

#include "random/random_source.h"

namespace groupsynth {

// DrawFractions[r] == r / 32767.0 for every r in [0, 32767].
extern const std::array<double, MaxDraw + 1> DrawFractions;

struct DrawCursor {
  const std::uint16_t* Next = nullptr;
};

// REQUIRES: the buffer holds the draw
inline int TakeDraw(DrawCursor& cursor) { return *cursor.Next++; }

// The next draw r as the fraction r / 32767.0.
// REQUIRES: the buffer holds the draw
inline double TakeFraction(DrawCursor& cursor) {
  return DrawFractions[*cursor.Next++];
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_DRAW_CURSOR_H_
