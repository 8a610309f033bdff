#include "generate/jitter.h"

namespace groupsynth {

std::int32_t CountRangeRows(std::int32_t Amount, float RangePercentage) {
  const float product = static_cast<float>(Amount) * RangePercentage;
  if (!(product > 0.0f)) return 0;
  if (static_cast<double>(product) >= static_cast<double>(Amount)) {
    return Amount;
  }
  return static_cast<std::int32_t>(product);
}

}  // namespace groupsynth
