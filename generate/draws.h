// The three draws that every random decision is built from. Each consumes
// draws only through DrawEqually, one draw per call, so the number of draws a
// computation takes never depends on the values drawn.
//
// The arithmetic is evaluated exactly in the order written (the build forbids
// contraction into fused multiply-add), so results are the same bytes in every
// build.
#ifndef GROUPSYNTH_GENERATE_DRAWS_H_
#define GROUPSYNTH_GENERATE_DRAWS_H_

#include <cstdint>

#include "random/random_source.h"

namespace groupsynth {

// The next draw of `source` mapped onto [0, 1]: r / 32767.0. A source may
// provide its own TakeFraction that gives the same double faster (a table
// lookup); this one divides.
template <class Source>
inline double TakeFraction(Source& source) {
  return TakeDraw(source) / 32767.0;
}

// One draw r, uniform over [min, max]: (max - min) * (r / 32767.0) + min.
// r = 0 gives min exactly; r = 32767 gives (max - min) + min, which is max
// up to rounding (exactly 100 for the bounds 1 and 100). The bounds may be
// given in either order.
template <class Source>
inline double DrawEqually(Source& source, double min, double max) {
  return (max - min) * TakeFraction(source) + min;
}

// The mean of `terms` draws on [0, 1], mapped onto [min, max]: gathers around
// the middle more tightly the more terms are taken. Takes `terms` draws.
// REQUIRES: terms >= 1
template <class Source>
inline double DrawPeaked(Source& source, double min, double max,
                         std::int32_t terms) {
  double sum = 0.0;
  for (std::int32_t t = 0; t < terms; ++t) sum += DrawEqually(source, 0.0, 1.0);
  const double mean = sum / static_cast<double>(terms);
  return (max - min) * mean + min;
}

// A bell-shaped value in [center - spread, center + spread] with mean center.
// Takes 12 draws.
template <class Source>
inline double DrawBell(Source& source, double center, double spread) {
  return DrawPeaked(source, center - spread, center + spread, 12);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_GENERATE_DRAWS_H_
