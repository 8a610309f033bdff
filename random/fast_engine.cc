#include "random/fast_engine.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define GROUPSYNTH_HAS_X86_PATHS 1
// Code for processors with AVX2, compiled into a binary that must also run
// on processors without it: only called after the processor was checked.
#define GROUPSYNTH_AVX2 __attribute__((target("avx2")))
#else
#define GROUPSYNTH_HAS_X86_PATHS 0
#endif

namespace groupsynth {

namespace {

constexpr std::uint32_t UpperMask = 0x80000000u;
constexpr std::uint32_t LowerMask = 0x7fffffffu;
constexpr std::uint32_t TwistMatrix = 0x9908b0dfu;
constexpr std::uint32_t TemperMaskB = 0x9d2c5680u;
constexpr std::uint32_t TemperMaskC = 0xefc60000u;
// Words [0, 227) are made from the old words 397 further on; words
// [227, 624) from words 227 earlier, which the same pass already made new.
constexpr int FirstPart = EngineWords - EngineShift;

// New word from the top bit of `current`, the low 31 bits of `next` and
// `far`: far ^ (y >> 1), and the twist matrix on top when y is odd.
inline std::uint32_t TwistWord(std::uint32_t current, std::uint32_t next,
                               std::uint32_t far) {
  const std::uint32_t y = (current & UpperMask) | (next & LowerMask);
  return far ^ (y >> 1) ^ ((0u - (y & 1u)) & TwistMatrix);
}

// The first three of the four tempering steps. The fourth, y ^= y >> 18,
// changes only the low 14 bits, so a draw (the top 15 bits) can skip it.
inline std::uint32_t TemperWordForDraw(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & TemperMaskB;
  y ^= (y << 15) & TemperMaskC;
  return y;
}

inline std::uint32_t TemperWord(std::uint32_t y) {
  y = TemperWordForDraw(y);
  return y ^ (y >> 18);
}

// Regenerates the whole block, in three loops: far words ahead, far words
// already new, and the last word, whose next is the new word 0.
void TwistScalar(std::uint32_t* s) {
  int i = 0;
  for (; i < FirstPart; ++i) {
    s[i] = TwistWord(s[i], s[i + 1], s[i + EngineShift]);
  }
  for (; i < EngineWords - 1; ++i) {
    s[i] = TwistWord(s[i], s[i + 1], s[i - FirstPart]);
  }
  s[i] = TwistWord(s[i], s[0], s[i - FirstPart]);
}

void ExtendScalar(std::uint32_t* w, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    w[EngineWords + i] = TwistWord(w[i], w[i + 1], w[i + EngineShift]);
  }
}

void TemperWordsScalar(const std::uint32_t* in, std::uint32_t* out,
                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = TemperWord(in[i]);
}

void TemperDrawsScalar(const std::uint32_t* in, std::uint16_t* out,
                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint16_t>(TemperWordForDraw(in[i]) >> 17);
  }
}

#if GROUPSYNTH_HAS_X86_PATHS

// Regenerates words [begin, end) in order: the few words the vector loops
// leave over.
// REQUIRES: words [0, begin) already regenerated in this pass
void TwistRange(std::uint32_t* s, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    const int far = i < FirstPart ? i + EngineShift : i - FirstPart;
    const std::uint32_t next = i + 1 < EngineWords ? s[i + 1] : s[0];
    s[i] = TwistWord(s[i], next, s[far]);
  }
}

// --- SSE2: four words a step ---

inline __m128i Load128(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(void* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i TwistVector128(__m128i current, __m128i next, __m128i far) {
  const __m128i y =
      _mm_or_si128(_mm_and_si128(current, _mm_set1_epi32(int(UpperMask))),
                   _mm_and_si128(next, _mm_set1_epi32(int(LowerMask))));
  // All ones in the lanes where y is odd.
  const __m128i odd = _mm_srai_epi32(_mm_slli_epi32(y, 31), 31);
  return _mm_xor_si128(_mm_xor_si128(far, _mm_srli_epi32(y, 1)),
                       _mm_and_si128(odd, _mm_set1_epi32(int(TwistMatrix))));
}

inline __m128i TemperVectorForDraw128(__m128i y) {
  y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
  y = _mm_xor_si128(
      y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(int(TemperMaskB))));
  return _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15),
                                        _mm_set1_epi32(int(TemperMaskC))));
}

inline __m128i TemperVector128(__m128i y) {
  y = TemperVectorForDraw128(y);
  return _mm_xor_si128(y, _mm_srli_epi32(y, 18));
}

void TwistSse2(std::uint32_t* s) {
  int i = 0;
  for (; i + 4 <= FirstPart; i += 4) {
    Store128(s + i, TwistVector128(Load128(s + i), Load128(s + i + 1),
                                   Load128(s + i + EngineShift)));
  }
  TwistRange(s, i, FirstPart);
  // A step of four reads words up to 227 back, all made earlier in the pass.
  for (i = FirstPart; i + 4 <= EngineWords - 1; i += 4) {
    Store128(s + i, TwistVector128(Load128(s + i), Load128(s + i + 1),
                                   Load128(s + i - FirstPart)));
  }
  TwistRange(s, i, EngineWords);
}

// A step of four reads words at most 227 places back, already written.
void ExtendSse2(std::uint32_t* w, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Store128(w + EngineWords + i,
             TwistVector128(Load128(w + i), Load128(w + i + 1),
                            Load128(w + i + EngineShift)));
  }
  ExtendScalar(w + i, count - i);
}

void TemperWordsSse2(const std::uint32_t* in, std::uint32_t* out,
                     std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    Store128(out + i, TemperVector128(Load128(in + i)));
  TemperWordsScalar(in + i, out + i, n - i);
}

void TemperDrawsSse2(const std::uint32_t* in, std::uint16_t* out,
                     std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i a =
        _mm_srli_epi32(TemperVectorForDraw128(Load128(in + i)), 17);
    const __m128i b =
        _mm_srli_epi32(TemperVectorForDraw128(Load128(in + i + 4)), 17);
    // Every lane is below 32768, so the signed saturating pack keeps it.
    Store128(out + i, _mm_packs_epi32(a, b));
  }
  TemperDrawsScalar(in + i, out + i, n - i);
}

// --- AVX2: eight words a step ---

GROUPSYNTH_AVX2 inline __m256i Load256(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
GROUPSYNTH_AVX2 inline void Store256(void* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

GROUPSYNTH_AVX2 inline __m256i TwistVector256(__m256i current, __m256i next,
                                              __m256i far) {
  const __m256i y = _mm256_or_si256(
      _mm256_and_si256(current, _mm256_set1_epi32(int(UpperMask))),
      _mm256_and_si256(next, _mm256_set1_epi32(int(LowerMask))));
  const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
  return _mm256_xor_si256(
      _mm256_xor_si256(far, _mm256_srli_epi32(y, 1)),
      _mm256_and_si256(odd, _mm256_set1_epi32(int(TwistMatrix))));
}

GROUPSYNTH_AVX2 inline __m256i TemperVectorForDraw256(__m256i y) {
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_xor_si256(y,
                       _mm256_and_si256(_mm256_slli_epi32(y, 7),
                                        _mm256_set1_epi32(int(TemperMaskB))));
  return _mm256_xor_si256(
      y, _mm256_and_si256(_mm256_slli_epi32(y, 15),
                          _mm256_set1_epi32(int(TemperMaskC))));
}

GROUPSYNTH_AVX2 inline __m256i TemperVector256(__m256i y) {
  y = TemperVectorForDraw256(y);
  return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

GROUPSYNTH_AVX2 void TwistAvx2(std::uint32_t* s) {
  int i = 0;
  for (; i + 8 <= FirstPart; i += 8) {
    Store256(s + i, TwistVector256(Load256(s + i), Load256(s + i + 1),
                                   Load256(s + i + EngineShift)));
  }
  TwistRange(s, i, FirstPart);
  for (i = FirstPart; i + 8 <= EngineWords - 1; i += 8) {
    Store256(s + i, TwistVector256(Load256(s + i), Load256(s + i + 1),
                                   Load256(s + i - FirstPart)));
  }
  TwistRange(s, i, EngineWords);
}

GROUPSYNTH_AVX2 void ExtendAvx2(std::uint32_t* w, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Store256(w + EngineWords + i,
             TwistVector256(Load256(w + i), Load256(w + i + 1),
                            Load256(w + i + EngineShift)));
  }
  ExtendScalar(w + i, count - i);
}

GROUPSYNTH_AVX2 void TemperWordsAvx2(const std::uint32_t* in,
                                     std::uint32_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    Store256(out + i, TemperVector256(Load256(in + i)));
  TemperWordsScalar(in + i, out + i, n - i);
}

GROUPSYNTH_AVX2 void TemperDrawsAvx2(const std::uint32_t* in,
                                     std::uint16_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a =
        _mm256_srli_epi32(TemperVectorForDraw256(Load256(in + i)), 17);
    const __m256i b =
        _mm256_srli_epi32(TemperVectorForDraw256(Load256(in + i + 8)), 17);
    // The pack works within each 128-bit half, giving a0-3 b0-3 a4-7 b4-7;
    // the permutation puts the four 64-bit quarters back in order.
    const __m256i packed = _mm256_packs_epi32(a, b);
    Store256(out + i, _mm256_permute4x64_epi64(packed, 0xd8));
  }
  TemperDrawsScalar(in + i, out + i, n - i);
}

#endif  // GROUPSYNTH_HAS_X86_PATHS

void Twist(EnginePath path, std::uint32_t* s) {
  switch (path) {
#if GROUPSYNTH_HAS_X86_PATHS
    case EnginePath::Sse2:
      TwistSse2(s);
      return;
    case EnginePath::Avx2:
      TwistAvx2(s);
      return;
#else
    case EnginePath::Sse2:
    case EnginePath::Avx2:
#endif
    case EnginePath::Scalar:
      break;
  }
  TwistScalar(s);
}

void TemperWords(EnginePath path, const std::uint32_t* in, std::uint32_t* out,
                 std::size_t n) {
  switch (path) {
#if GROUPSYNTH_HAS_X86_PATHS
    case EnginePath::Sse2:
      TemperWordsSse2(in, out, n);
      return;
    case EnginePath::Avx2:
      TemperWordsAvx2(in, out, n);
      return;
#else
    case EnginePath::Sse2:
    case EnginePath::Avx2:
#endif
    case EnginePath::Scalar:
      break;
  }
  TemperWordsScalar(in, out, n);
}

void TemperDraws(EnginePath path, const std::uint32_t* in, std::uint16_t* out,
                 std::size_t n) {
  switch (path) {
#if GROUPSYNTH_HAS_X86_PATHS
    case EnginePath::Sse2:
      TemperDrawsSse2(in, out, n);
      return;
    case EnginePath::Avx2:
      TemperDrawsAvx2(in, out, n);
      return;
#else
    case EnginePath::Sse2:
    case EnginePath::Avx2:
#endif
    case EnginePath::Scalar:
      break;
  }
  TemperDrawsScalar(in, out, n);
}

// Hands out the engine's words through `temper` (which writes n results from
// n state words), regenerating blocks as they run out.
template <class Out, class Temper>
void FillFromEngine(FastEngine& engine, Out* out, std::size_t count,
                    Temper temper) {
  while (count > 0) {
    if (engine.Position >= EngineWords) {
      Twist(engine.Path, engine.State);
      engine.Position = 0;
    }
    const std::size_t n = std::min<std::size_t>(
        count, static_cast<std::size_t>(EngineWords - engine.Position));
    temper(engine.State + engine.Position, out, n);
    engine.Position += static_cast<std::uint32_t>(n);
    out += n;
    count -= n;
  }
}

EnginePath DetectBestEnginePath() {
#if GROUPSYNTH_HAS_X86_PATHS
  // Needed when this runs before the runtime's own constructors.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return EnginePath::Avx2;
  return EnginePath::Sse2;
#else
  return EnginePath::Scalar;
#endif
}

}  // namespace

EnginePath FindBestEnginePath() {
  static const EnginePath best = DetectBestEnginePath();
  return best;
}

bool IsEnginePathAvailable(EnginePath path) {
  switch (path) {
    case EnginePath::Scalar:
      return true;
    case EnginePath::Sse2:
      return GROUPSYNTH_HAS_X86_PATHS != 0;
    case EnginePath::Avx2:
      return FindBestEnginePath() == EnginePath::Avx2;
  }
  return false;
}

void SeedFastEngine(FastEngine& engine, std::uint32_t seed) {
  std::uint32_t* s = engine.State;
  s[0] = seed;
  for (int i = 1; i < EngineWords; ++i) {
    s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) +
           static_cast<std::uint32_t>(i);
  }
  engine.Position = EngineWords;
  engine.Path = FindBestEnginePath();
}

void FillDraws(FastEngine& engine, std::uint16_t* out, std::size_t count) {
  const EnginePath path = engine.Path;
  FillFromEngine(engine, out, count,
                 [path](const std::uint32_t* in, std::uint16_t* o,
                        std::size_t n) { TemperDraws(path, in, o, n); });
}

void FillWords(FastEngine& engine, std::uint32_t* out, std::size_t count) {
  const EnginePath path = engine.Path;
  FillFromEngine(engine, out, count,
                 [path](const std::uint32_t* in, std::uint32_t* o,
                        std::size_t n) { TemperWords(path, in, o, n); });
}

void StepFastEngine(FastEngine& engine, std::uint64_t count) {
  const std::uint64_t left = EngineWords - engine.Position;
  if (count <= left) {
    engine.Position += static_cast<std::uint32_t>(count);
    return;
  }
  count -= left;
  // Blocks passed over whole are regenerated but never tempered.
  for (; count > EngineWords; count -= EngineWords) {
    Twist(engine.Path, engine.State);
  }
  Twist(engine.Path, engine.State);
  engine.Position = static_cast<std::uint32_t>(count);
}

void ExtendEngineSequence(EnginePath path, std::uint32_t* words,
                          std::size_t count) {
  switch (path) {
#if GROUPSYNTH_HAS_X86_PATHS
    case EnginePath::Sse2:
      ExtendSse2(words, count);
      return;
    case EnginePath::Avx2:
      ExtendAvx2(words, count);
      return;
#else
    case EnginePath::Sse2:
    case EnginePath::Avx2:
#endif
    case EnginePath::Scalar:
      break;
  }
  ExtendScalar(words, count);
}

}  // namespace groupsynth
