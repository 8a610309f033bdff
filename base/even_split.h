// How a count of things is split into N shares in order: the parts of a run
// (rows) and the slices of its index (stretches of candidates).
#ifndef GROUPSYNTH_BASE_EVEN_SPLIT_H_
#define GROUPSYNTH_BASE_EVEN_SPLIT_H_

#include <cstdint>

namespace groupsynth {

// Share K of N holds the things with zero-based index from
// floor((K - 1) * total / N) to floor(K * total / N) - 1; the shares 1 to N
// thus cover every thing once, in order, and are empty when N > total leaves
// them nothing.
// The product is taken in 128 bits, so any 64-bit index, count and total
// will do.
// REQUIRES: 1 <= index <= count, total >= 0
inline std::int64_t FindShareEnd(std::int64_t index, std::int64_t count,
                                 std::int64_t total) {
  __extension__ using Wide = __int128;
  return static_cast<std::int64_t>(Wide{index} * total / count);
}
inline std::int64_t FindShareBegin(std::int64_t index, std::int64_t count,
                                   std::int64_t total) {
  return FindShareEnd(index - 1, count, total);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_EVEN_SPLIT_H_
