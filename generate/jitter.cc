#include "generate/jitter.h"

namespace groupsynth {

std::int64_t CountRangeRows(std::int64_t Amount, float RangePercentage) {
  const float product = static_cast<float>(Amount) * RangePercentage;
  if (!(product > 0.0f)) return 0;
  // Infinity and every product from 2^63 on pass any Amount, and a float
  // that large does not convert to a 64-bit integer.
  if (static_cast<double>(product) >= static_cast<double>(Amount)) {
    return Amount;
  }
  return static_cast<std::int64_t>(product);
}

}  // namespace groupsynth
