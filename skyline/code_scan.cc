/*
 * Finds the next code whose bits all lie within a given code, through a scan picked once for the
 * processor. The AVX2 version tests blocks of eight and hands the remainder to the portable loop,
 * so both return the same index.
 */
#include "skyline/code_scan.h"

#include "base/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define GROUPSYNTH_HAS_AVX2_SCAN 1
#else
#define GROUPSYNTH_HAS_AVX2_SCAN 0
#endif

namespace groupsynth {

namespace {

#if GROUPSYNTH_HAS_AVX2_SCAN
// Only called after the processor was checked for AVX2.
__attribute__((target("avx2"))) std::size_t FindSubsetCodeAvx2(
    const std::uint64_t* codes, std::size_t begin, std::size_t count,
    std::uint64_t code) {
  const __m256i given = _mm256_set1_epi64x(static_cast<long long>(code));
  const __m256i zero = _mm256_setzero_si256();
  std::size_t t = begin;
  // Only full blocks are loaded, so no read passes count: with begin 0 and count 10, one step
  // covers 0 to 7 and the portable loop takes 8 and 9.
  for (; t + 8 <= count; t += 8) {
    // ~code & codes[t ..]: zero where codes[t] is a subset of code.
    const __m256i low = _mm256_andnot_si256(
        given, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + t)));
    const __m256i high = _mm256_andnot_si256(
        given,
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + t + 4)));
    // Each matching lane gives one bit, the high half shifted by four, so bit n stands for codes[t
    // + n].
    const int hits =
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(low, zero))) |
        (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(high, zero)))
         << 4);
    // The lowest set bit is the earliest match: hits 00100100 gives t + 2. Zero is excluded first
    // because __builtin_ctz is undefined for it.
    if (hits != 0) return t + static_cast<std::size_t>(__builtin_ctz(hits));
  }
  return FindSubsetCodePortable(codes, t, count, code);
}
#endif

using ScanFunction = std::size_t (*)(const std::uint64_t*, std::size_t,
                                     std::size_t, std::uint64_t);

ScanFunction ChooseScan() {
#if GROUPSYNTH_HAS_AVX2_SCAN
  if (FindCpuFeatures().Avx2) return FindSubsetCodeAvx2;
#endif
  return FindSubsetCodePortable;
}

}  // namespace

std::size_t FindSubsetCodePortable(const std::uint64_t* codes,
                                   std::size_t begin, std::size_t count,
                                   std::uint64_t code) {
  const std::uint64_t outside = ~code;
  for (std::size_t t = begin; t < count; ++t) {
    if ((codes[t] & outside) == 0) return t;
  }
  return count;
}

std::size_t FindSubsetCode(const std::uint64_t* codes, std::size_t begin,
                           std::size_t count, std::uint64_t code) {
  // Initialised once, even when several threads make the first call together.
  static const ScanFunction scan = ChooseScan();
  return scan(codes, begin, count, code);
}

}  // namespace groupsynth
