// Batches of written values, jittered and turned into text several at a
// time: the fast counterpart of DrawJitter followed by FormatFixed6 (the
// plain references, generate/jitter.h and output/fixed_format.h), with the
// same doubles and the same characters.
//
// A value's text is found in two steps. JitterAndSpellValues works on
// whole vectors of values (compiler vector types: SSE2 on every x86-64,
// NEON on ARM64, plain code elsewhere) and gives each value a code: its
// integer part and its two groups of three decimals. WriteSpelledValue then
// writes the text of a code with three copies from small tables. Both steps
// do the same work for every value, so no branch depends on the values.
//
// How the code stays exact, for a value v with 0.5 <= v < 128 (the written
// values lie in [0.95, 100.05]):
// - v * 10^6 = p + e exactly, with p the rounded product and e its error,
//   found without fused multiply-add by Dekker's product (v split into two
//   halves of 26 bits; 10^6 needs only 20, so every partial product is
//   exact).
// - n = p rounded to an integer, ties to even ((p + 2^52) - 2^52), and
//   d = p - n exactly. The exact v * 10^6 is n + d + e, and rounding it to
//   an integer, ties to even, as printf does, gives n + 1 when
//   (d - 1/2) + e > 0, n - 1 when (d + 1/2) + e < 0, else n. Both sums are
//   of exact terms and their signs come out right (zero only when exactly
//   zero). A tie (d = +-1/2 with e = 0) stays at n, which is already even:
//   a product that is exactly half an integer below 2^28 is a double, so it
//   was p itself.
// - The integer part and the groups of decimals are divisions of integers
//   below 2^27, done in doubles: each quotient q + r / m (0 <= r < m) is
//   moved down by (m - 1) / (2m) and rounded to the nearest integer, which
//   is q whatever the few units in the last place the product with 1 / m
//   is off by.
#ifndef GROUPSYNTH_OUTPUT_VALUE_BATCH_H_
#define GROUPSYNTH_OUTPUT_VALUE_BATCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "random/fast_engine.h"

namespace groupsynth {

// Values in a batch of rows formatted at once (FormatGroupRows), at most.
inline constexpr std::size_t MaxBatchValues = 256;

// Codes the jitters of `count` values: value i is x[i] jittered with the
// draw draws[i], exactly DrawJitter(cursor, x[i]) for a cursor at draws[i].
// Returns false, with `codes` unusable, when any jittered value lies outside
// [0.5, 127) (or is not a number): those are formatted the plain way.
// `path` chooses the width: four lanes with EnginePath::Avx2, else two.
// REQUIRES: IsEnginePathAvailable(path), every draw <= 32767
bool JitterAndSpellValues(EnginePath path, const double* x,
                          const std::uint16_t* draws, std::size_t count,
                          std::uint64_t* codes);

// As JitterAndSpellValues for the values themselves, not jittered.
// REQUIRES: IsEnginePathAvailable(path)
bool SpellValues(EnginePath path, const double* values, std::size_t count,
                 std::uint64_t* codes);

// x[i] = DrawEqually(cursor, 1, 100) for a cursor at draws[i]: the values of
// rows of E.
// REQUIRES: IsEnginePathAvailable(path), every draw <= 32767
void DrawEquallyValues(EnginePath path, const std::uint16_t* draws,
                       std::size_t count, double* x);

// "\t" and the integer part and point of codes 0 to 127, eight bytes each,
// and their lengths; the six decimals, as two groups of three digits.
extern const std::array<std::array<char, 8>, 128> SpelledWholes;
extern const std::array<std::uint8_t, 128> SpelledWholeLengths;
extern const std::array<std::array<char, 4>, 1000> SpelledThousandths;

// Writes a tab and the text of `code` (from JitterAndSpellValues) and
// returns the end. Stores one byte past the end, which the next text
// overwrites.
// REQUIRES: room for 12 bytes at `out`
inline char* WriteSpelledValue(char* out, std::uint64_t code) {
  const auto whole = static_cast<std::uint32_t>(code & 127);
  std::memcpy(out, SpelledWholes[whole].data(), 8);
  out += SpelledWholeLengths[whole];
  std::memcpy(out, SpelledThousandths[(code >> 7) & 1023].data(), 4);
  std::memcpy(out + 3, SpelledThousandths[(code >> 17) & 1023].data(), 4);
  return out + 6;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_VALUE_BATCH_H_
