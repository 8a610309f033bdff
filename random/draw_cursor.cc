#include "random/draw_cursor.h"

namespace groupsynth {

namespace {

// Evaluated by the compiler, whose double division is the same IEEE division
// as at run time (a test checks every entry against it).
constexpr std::array<double, MaxDraw + 1> MakeDrawFractions() {
  std::array<double, MaxDraw + 1> fractions{};
  for (int r = 0; r <= MaxDraw; ++r) fractions[r] = r / 32767.0;
  return fractions;
}

}  // namespace

constinit const std::array<double, MaxDraw + 1> DrawFractions =
    MakeDrawFractions();

}  // namespace groupsynth
