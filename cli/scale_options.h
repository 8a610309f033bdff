// The options for large runs: the memory budget (--memory SIZE) and the part
// of a run to write (--part K/N), and the rows a part holds.
#ifndef GROUPSYNTH_CLI_SCALE_OPTIONS_H_
#define GROUPSYNTH_CLI_SCALE_OPTIONS_H_

#include <cstdint>

#include "base/even_split.h"

namespace groupsynth {

// The default memory budget: 1 GiB.
inline constexpr std::int64_t DefaultMemoryBudget = std::int64_t{1} << 30;

// A size in bytes: decimal digits, optionally followed by K, M or G (or k, m,
// g) for 1024, 1024^2 or 1024^3. Returns false for anything else, for 0 and
// for sizes past 2^62.
bool ConvertMemorySize(const char* text, std::int64_t& bytes);

// "K/N" with decimal digits only, 1 <= K <= N <= 9223372036854775807.
bool ConvertPart(const char* text, std::int64_t& index, std::int64_t& count);

// Part K of N holds the rows FindShareBegin(K, N, Amount) to
// FindShareEnd(K, N, Amount) - 1 (base/even_split.h), for any 64-bit
// Amount and N.
// REQUIRES: 1 <= index <= count, Amount >= 0
inline std::int64_t FindPartBegin(std::int64_t index, std::int64_t count,
                                  std::int64_t Amount) {
  return FindShareBegin(index, count, Amount);
}
inline std::int64_t FindPartEnd(std::int64_t index, std::int64_t count,
                                std::int64_t Amount) {
  return FindShareEnd(index, count, Amount);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_SCALE_OPTIONS_H_
