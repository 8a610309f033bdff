// The innermost loop of the skyline: finding, in an array of 64-bit grid
// codes (skyline.cc), the next code that is a subset of a given one. Almost
// every code fails the test, so the scan is the method's main cost; on
// processors with AVX2 (checked at run time) it tests eight codes a step.
#ifndef GROUPSYNTH_SKYLINE_CODE_SCAN_H_
#define GROUPSYNTH_SKYLINE_CODE_SCAN_H_

#include <cstddef>
#include <cstdint>

namespace groupsynth {

// The first t in [begin, count) with (codes[t] & ~code) == 0, or count when
// there is none. The best path this processor has.
std::size_t FindSubsetCode(const std::uint64_t* codes, std::size_t begin,
                           std::size_t count, std::uint64_t code);

// The same, one code at a time, on any processor: the reference the fast
// path is tested against.
std::size_t FindSubsetCodePortable(const std::uint64_t* codes,
                                   std::size_t begin, std::size_t count,
                                   std::uint64_t code);

}  // namespace groupsynth

#endif  // GROUPSYNTH_SKYLINE_CODE_SCAN_H_
