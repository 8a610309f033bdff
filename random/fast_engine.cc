#include "random/fast_engine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/cpu_features.h"
#include "random/vector_code.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define GROUPSYNTH_HAS_X86_PATHS 1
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

void XorWordsScalar(std::uint32_t* target, const std::uint32_t* a,
                    const std::uint32_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) target[i] = a[i] ^ b[i];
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

// --- The vector kernels, one template over the vector width ---
//
// Written with the compiler's vector types, whose operators act lane by lane
// with the scalar arithmetic above, so that one text serves SSE2 (16 bytes,
// four words a step) and AVX2 (32 bytes, eight). The templates are inlined
// into the entry points below, which carry the processor features: the
// AVX2 ones are compiled for AVX2 and only called after the processor was
// checked. No vector crosses a function boundary by value, since the
// calling convention for 32-byte vectors differs without AVX.

template <int Bytes>
struct WordVector {
  typedef std::uint32_t Type __attribute__((vector_size(Bytes)));
  typedef std::int32_t Signed __attribute__((vector_size(Bytes)));
  static constexpr int Lanes = Bytes / 4;
};
using Words128 = WordVector<16>::Type;
using Words256 = WordVector<32>::Type;

template <class Words>
GROUPSYNTH_INLINE void LoadWords(Words& v, const std::uint32_t* p) {
  std::memcpy(&v, p, sizeof v);
}
template <class Words>
GROUPSYNTH_INLINE void StoreWords(std::uint32_t* p, const Words& v) {
  std::memcpy(p, &v, sizeof v);
}

// Lanes of new words at `out` from the words at `current`, `current + 1`
// and `far`, as TwistWord does for one.
template <int Bytes>
GROUPSYNTH_INLINE void TwistLanes(std::uint32_t* out,
                                  const std::uint32_t* current,
                                  const std::uint32_t* far) {
  typename WordVector<Bytes>::Type c, n, f;
  LoadWords(c, current);
  LoadWords(n, current + 1);
  LoadWords(f, far);
  using Words = typename WordVector<Bytes>::Type;
  using Signed = typename WordVector<Bytes>::Signed;
  const Words y = (c & UpperMask) | (n & LowerMask);
  // All ones in the lanes where y is odd: the low bit moved to the top and
  // spread by an arithmetic shift (two instructions, no constant).
  const auto odd = Words(Signed(y << 31) >> 31);
  StoreWords(out, f ^ (y >> 1) ^ (odd & TwistMatrix));
}

template <class Words>
GROUPSYNTH_INLINE void TemperLanesForDraw(Words& y) {
  y ^= y >> 11;
  y ^= (y << 7) & TemperMaskB;
  y ^= (y << 15) & TemperMaskC;
}

// Stores the low halves of the lanes of a and then b as draws: every lane is
// below 32768, so the signed saturating pack keeps it.
GROUPSYNTH_INLINE void StoreDrawLanes(std::uint16_t* out, const Words128& a,
                                      const Words128& b) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packs_epi32(__m128i(a), __m128i(b)));
}
// Not forced inline: it can only be inlined once TemperDrawsVectors is part
// of an AVX2 entry point, where the optimiser then inlines it.
GROUPSYNTH_AVX2 inline void StoreDrawLanes(std::uint16_t* out,
                                           const Words256& a,
                                           const Words256& b) {
  // The pack works within each 128-bit half, giving a0-3 b0-3 a4-7 b4-7;
  // the permutation puts the four 64-bit quarters back in order.
  const __m256i packed = _mm256_packs_epi32(__m256i(a), __m256i(b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permute4x64_epi64(packed, 0xd8));
}

template <int Bytes>
GROUPSYNTH_INLINE void TwistVectors(std::uint32_t* s) {
  constexpr int lanes = WordVector<Bytes>::Lanes;
  int i = 0;
  for (; i + lanes <= FirstPart; i += lanes) {
    TwistLanes<Bytes>(s + i, s + i, s + i + EngineShift);
  }
  TwistRange(s, i, FirstPart);
  // A step reads words up to 227 back, all made earlier in the pass.
  for (i = FirstPart; i + lanes <= EngineWords - 1; i += lanes) {
    TwistLanes<Bytes>(s + i, s + i, s + i - FirstPart);
  }
  TwistRange(s, i, EngineWords);
}

// A step reads words at most 227 places back, already written.
template <int Bytes>
GROUPSYNTH_INLINE void ExtendVectors(std::uint32_t* w, std::size_t count) {
  constexpr std::size_t lanes = WordVector<Bytes>::Lanes;
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    TwistLanes<Bytes>(w + EngineWords + i, w + i, w + i + EngineShift);
  }
  ExtendScalar(w + i, count - i);
}

template <int Bytes>
GROUPSYNTH_INLINE void TemperWordsVectors(const std::uint32_t* in,
                                          std::uint32_t* out, std::size_t n) {
  constexpr std::size_t lanes = WordVector<Bytes>::Lanes;
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    typename WordVector<Bytes>::Type y;
    LoadWords(y, in + i);
    TemperLanesForDraw(y);
    StoreWords(out + i, y ^ (y >> 18));
  }
  TemperWordsScalar(in + i, out + i, n - i);
}

template <int Bytes>
GROUPSYNTH_INLINE void TemperDrawsVectors(const std::uint32_t* in,
                                          std::uint16_t* out, std::size_t n) {
  constexpr std::size_t lanes = WordVector<Bytes>::Lanes;
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    typename WordVector<Bytes>::Type a, b;
    LoadWords(a, in + i);
    LoadWords(b, in + i + lanes);
    TemperLanesForDraw(a);
    TemperLanesForDraw(b);
    StoreDrawLanes(out + i, a >> 17, b >> 17);
  }
  TemperDrawsScalar(in + i, out + i, n - i);
}

void TwistSse2(std::uint32_t* s) { TwistVectors<16>(s); }
void ExtendSse2(std::uint32_t* w, std::size_t count) {
  ExtendVectors<16>(w, count);
}
void TemperWordsSse2(const std::uint32_t* in, std::uint32_t* out,
                     std::size_t n) {
  TemperWordsVectors<16>(in, out, n);
}
void TemperDrawsSse2(const std::uint32_t* in, std::uint16_t* out,
                     std::size_t n) {
  TemperDrawsVectors<16>(in, out, n);
}

GROUPSYNTH_AVX2 void TwistAvx2(std::uint32_t* s) { TwistVectors<32>(s); }
// The plain loop, vectorised by the compiler for AVX2.
GROUPSYNTH_AVX2 void XorWordsAvx2(std::uint32_t* target, const std::uint32_t* a,
                                  const std::uint32_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) target[i] = a[i] ^ b[i];
}
GROUPSYNTH_AVX2 void ExtendAvx2(std::uint32_t* w, std::size_t count) {
  ExtendVectors<32>(w, count);
}
GROUPSYNTH_AVX2 void TemperWordsAvx2(const std::uint32_t* in,
                                     std::uint32_t* out, std::size_t n) {
  TemperWordsVectors<32>(in, out, n);
}
GROUPSYNTH_AVX2 void TemperDrawsAvx2(const std::uint32_t* in,
                                     std::uint16_t* out, std::size_t n) {
  TemperDrawsVectors<32>(in, out, n);
}

#endif  // GROUPSYNTH_HAS_X86_PATHS

// The kernels of one path: the only place where a path is mapped to code.
struct EngineKernels {
  void (*Twist)(std::uint32_t* s);
  void (*Extend)(std::uint32_t* words, std::size_t count);
  void (*TemperWords)(const std::uint32_t* in, std::uint32_t* out,
                      std::size_t n);
  void (*TemperDraws)(const std::uint32_t* in, std::uint16_t* out,
                      std::size_t n);
  void (*Xor)(std::uint32_t* target, const std::uint32_t* a,
              const std::uint32_t* b, std::size_t n);
};

// Indexed by EnginePath. Without the x86 paths their entries are the plain
// ones (IsEnginePathAvailable says no to them anyway).
constexpr EngineKernels KernelTable[] = {
    {TwistScalar, ExtendScalar, TemperWordsScalar, TemperDrawsScalar,
     XorWordsScalar},
#if GROUPSYNTH_HAS_X86_PATHS
    {TwistSse2, ExtendSse2, TemperWordsSse2, TemperDrawsSse2, XorWordsScalar},
    {TwistAvx2, ExtendAvx2, TemperWordsAvx2, TemperDrawsAvx2, XorWordsAvx2},
#else
    {TwistScalar, ExtendScalar, TemperWordsScalar, TemperDrawsScalar,
     XorWordsScalar},
    {TwistScalar, ExtendScalar, TemperWordsScalar, TemperDrawsScalar,
     XorWordsScalar},
#endif
};
static_assert(std::size(KernelTable) == 3, "one entry per EnginePath");

const EngineKernels& KernelsOf(EnginePath path) {
  return KernelTable[static_cast<std::size_t>(path)];
}

// Hands out the engine's words through `temper` (which writes n results from
// n state words), regenerating blocks as they run out.
template <class Out>
void FillFromEngine(FastEngine& engine, Out* out, std::size_t count,
                    void (*twist)(std::uint32_t*),
                    void (*temper)(const std::uint32_t*, Out*, std::size_t)) {
  while (count > 0) {
    if (engine.Position >= EngineWords) {
      twist(engine.State);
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

}  // namespace

EnginePath FindBestEnginePath() {
#if GROUPSYNTH_HAS_X86_PATHS
  return FindCpuFeatures().Avx2 ? EnginePath::Avx2 : EnginePath::Sse2;
#else
  return EnginePath::Scalar;
#endif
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
  const EngineKernels& kernels = KernelsOf(engine.Path);
  FillFromEngine(engine, out, count, kernels.Twist, kernels.TemperDraws);
}

void FillWords(FastEngine& engine, std::uint32_t* out, std::size_t count) {
  const EngineKernels& kernels = KernelsOf(engine.Path);
  FillFromEngine(engine, out, count, kernels.Twist, kernels.TemperWords);
}

void StepFastEngine(FastEngine& engine, std::uint64_t count) {
  const std::uint64_t left = EngineWords - engine.Position;
  if (count <= left) {
    engine.Position += static_cast<std::uint32_t>(count);
    return;
  }
  count -= left;
  // Blocks passed over whole are regenerated but never tempered.
  const auto twist = KernelsOf(engine.Path).Twist;
  for (; count > EngineWords; count -= EngineWords) twist(engine.State);
  twist(engine.State);
  engine.Position = static_cast<std::uint32_t>(count);
}

void ExtendEngineSequence(EnginePath path, std::uint32_t* words,
                          std::size_t count) {
  KernelsOf(path).Extend(words, count);
}

void XorEngineWords(EnginePath path, std::uint32_t* target,
                    const std::uint32_t* a, const std::uint32_t* b,
                    std::size_t n) {
  KernelsOf(path).Xor(target, a, b, n);
}

}  // namespace groupsynth
