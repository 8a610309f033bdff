#include "output/value_batch.h"

#include <array>

#include "random/fast_engine.h"
#include "random/vector_code.h"

namespace groupsynth {

namespace {

// 2^52 and its bits: 2^52 + r for an integer r < 2^52 has r as its low bits.
constexpr double TwoTo52 = 0x1p52;
constexpr std::uint64_t TwoTo52Bits = 0x4330000000000000;
// 1.5 * 2^52: adding and subtracting it rounds a double of magnitude below
// 2^51 to an integer, ties to even (the doubles around it are one apart, on
// both sides), and leaves that integer in the low bits.
constexpr double Rounder = 0x1.8p52;
constexpr std::uint64_t OneBits = 0x3FF0000000000000;  // 1.0

// r / 32767.0 for the draws at `draws`: the same doubles as DrawFractions
// and the division of TakeFraction. The draws become doubles as 2^52 + r,
// built from its bits, less 2^52.
template <int Lanes, class Doubles = typename LaneVectors<Lanes>::Doubles>
GROUPSYNTH_INLINE void LoadFractions(Doubles& f, const std::uint16_t* draws) {
  typename LaneVectors<Lanes>::Draws r;
  std::memcpy(&r, draws, sizeof r);
  using Words = typename LaneVectors<Lanes>::Words;
  const Words bits = __builtin_convertvector(r, Words) | TwoTo52Bits;
  f = ((Doubles)bits - TwoTo52) / 32767.0;
}

// A macro, not a function: no vector crosses a function boundary.
#define GROUPSYNTH_ROUND_TO_INTEGER(y) (((y) + Rounder) - Rounder)

// The exact round(v * 10^6), ties to even, as the header explains.
// REQUIRES: 0.5 <= v < 128 in every lane
template <int Lanes, class Doubles = typename LaneVectors<Lanes>::Doubles>
GROUPSYNTH_INLINE void ScaleToMillionths(Doubles& N, const Doubles& v) {
  using Masks = typename LaneVectors<Lanes>::Masks;
  const Doubles p = v * 1e6;
  const Doubles n = GROUPSYNTH_ROUND_TO_INTEGER(p);
  const Doubles d = p - n;
  const Doubles t = 134217729.0 * v;  // 2^27 + 1: Dekker's split
  const Doubles high = t - (t - v);
  const Doubles low = v - high;
  const Doubles e = (high * 1e6 - p) + low * 1e6;
  const Masks one = (Masks)(Masks{} + static_cast<std::int64_t>(OneBits));
  const Masks up = (d - 0.5) + e > 0.0;
  const Masks down = (d + 0.5) + e < 0.0;
  N = (n + (Doubles)(up & one)) - (Doubles)(down & one);
}

// The codes of the millionths N: N / 10^6 + 128 * (the first three
// decimals) + 2^17 * (the last three), in the low bits of `codes`.
template <int Lanes, class Doubles = typename LaneVectors<Lanes>::Doubles>
GROUPSYNTH_INLINE void CodeMillionths(std::uint64_t* codes, const Doubles& N) {
  const Doubles whole = GROUPSYNTH_ROUND_TO_INTEGER(N * 1e-6 - 0.4999995);
  const Doubles fraction = N - whole * 1e6;
  const Doubles high = GROUPSYNTH_ROUND_TO_INTEGER(fraction * 1e-3 - 0.4995);
  const Doubles low = fraction - high * 1000.0;
  const Doubles code = ((whole + high * 128.0) + low * 131072.0) + Rounder;
  std::memcpy(codes, &code, sizeof code);
}

// One vector of values, jittered first when `Jitter`; ANDs the mask of
// those within [0.5, 127) into `inside`.
template <int Lanes, bool Jitter,
          class Masks = typename LaneVectors<Lanes>::Masks>
GROUPSYNTH_INLINE void SpellLanes(Masks& inside, const double* x,
                                  const std::uint16_t* draws,
                                  std::uint64_t* codes) {
  using Doubles = typename LaneVectors<Lanes>::Doubles;
  Doubles value;
  std::memcpy(&value, x, sizeof value);
  if constexpr (Jitter) {
    Doubles f;
    LoadFractions<Lanes>(f, draws);
    const Doubles low = value - 0.05;
    const Doubles high = value + 0.05;
    value = (high - low) * f + low;
  }
  const Masks ok = (value >= 0.5) & (value < 127.0);
  inside &= ok;
  // Lanes outside are given the value 1, so that nothing overflows.
  const Masks one = (Masks)(Masks{} + static_cast<std::int64_t>(OneBits));
  const Doubles safe = (Doubles)(((Masks)value & ok) | (one & ~ok));
  Doubles N;
  ScaleToMillionths<Lanes>(N, safe);
  CodeMillionths<Lanes>(codes, N);
}

template <int Lanes, bool Jitter>
GROUPSYNTH_INLINE bool SpellAll(const double* x, const std::uint16_t* draws,
                                std::size_t count, std::uint64_t* codes) {
  using Masks = typename LaneVectors<Lanes>::Masks;
  Masks inside = Masks{} - 1;
  std::size_t i = 0;
  for (; i + Lanes <= count; i += Lanes) {
    SpellLanes<Lanes, Jitter>(inside, x + i, Jitter ? draws + i : nullptr,
                              codes + i);
  }
  if (i < count) {
    // The last few, padded with values and draws that code to anything.
    double lastX[Lanes];
    std::uint16_t lastDraws[Lanes] = {};
    std::uint64_t lastCodes[Lanes];
    for (double& v : lastX) v = 50.0;
    std::memcpy(lastX, x + i, (count - i) * sizeof(double));
    if (Jitter) {
      std::memcpy(lastDraws, draws + i, (count - i) * sizeof(std::uint16_t));
    }
    SpellLanes<Lanes, Jitter>(inside, lastX, lastDraws, lastCodes);
    std::memcpy(codes + i, lastCodes, (count - i) * sizeof(std::uint64_t));
  }
  bool all = true;
  for (int l = 0; l < Lanes; ++l) all &= inside[l] != 0;
  return all;
}

template <int Lanes>
GROUPSYNTH_INLINE void DrawEquallyLanes(const std::uint16_t* draws,
                                        std::size_t count, double* x) {
  using Doubles = typename LaneVectors<Lanes>::Doubles;
  std::size_t i = 0;
  for (; i + Lanes <= count; i += Lanes) {
    Doubles f;
    LoadFractions<Lanes>(f, draws + i);
    const Doubles value = (100.0 - 1.0) * f + 1.0;
    std::memcpy(x + i, &value, sizeof value);
  }
  for (; i < count; ++i) x[i] = (100.0 - 1.0) * (draws[i] / 32767.0) + 1.0;
}

// The entry points: two lanes (SSE2 on x86-64, NEON on ARM64) everywhere,
// four with AVX2.
bool JitterAndSpellNarrow(const double* x, const std::uint16_t* draws,
                          std::size_t count, std::uint64_t* codes) {
  return SpellAll<2, true>(x, draws, count, codes);
}
bool SpellNarrow(const double* x, std::size_t count, std::uint64_t* codes) {
  return SpellAll<2, false>(x, nullptr, count, codes);
}
void DrawEquallyNarrow(const std::uint16_t* draws, std::size_t count,
                       double* x) {
  DrawEquallyLanes<2>(draws, count, x);
}
#if defined(GROUPSYNTH_AVX2)
GROUPSYNTH_AVX2 bool JitterAndSpellWide(const double* x,
                                        const std::uint16_t* draws,
                                        std::size_t count,
                                        std::uint64_t* codes) {
  return SpellAll<4, true>(x, draws, count, codes);
}
GROUPSYNTH_AVX2 bool SpellWide(const double* x, std::size_t count,
                               std::uint64_t* codes) {
  return SpellAll<4, false>(x, nullptr, count, codes);
}
GROUPSYNTH_AVX2 void DrawEquallyWide(const std::uint16_t* draws,
                                     std::size_t count, double* x) {
  DrawEquallyLanes<4>(draws, count, x);
}
#endif

constexpr std::array<std::array<char, 8>, 128> MakeSpelledWholes() {
  std::array<std::array<char, 8>, 128> texts{};
  for (int n = 0; n < 128; ++n) {
    int length = 0;
    texts[n][length++] = '\t';
    if (n >= 100) texts[n][length++] = static_cast<char>('0' + n / 100);
    if (n >= 10) texts[n][length++] = static_cast<char>('0' + n / 10 % 10);
    texts[n][length++] = static_cast<char>('0' + n % 10);
    texts[n][length++] = '.';
  }
  return texts;
}

constexpr std::array<std::uint8_t, 128> MakeSpelledWholeLengths() {
  std::array<std::uint8_t, 128> lengths{};
  for (int n = 0; n < 128; ++n) {
    lengths[n] = static_cast<std::uint8_t>(n >= 100 ? 5 : n >= 10 ? 4 : 3);
  }
  return lengths;
}

constexpr std::array<std::array<char, 4>, 1000> MakeSpelledThousandths() {
  std::array<std::array<char, 4>, 1000> texts{};
  for (int n = 0; n < 1000; ++n) {
    texts[n][0] = static_cast<char>('0' + n / 100);
    texts[n][1] = static_cast<char>('0' + n / 10 % 10);
    texts[n][2] = static_cast<char>('0' + n % 10);
  }
  return texts;
}

}  // namespace

alignas(64) constinit const std::array<std::array<char, 8>, 128> SpelledWholes =
    MakeSpelledWholes();
constinit const std::array<std::uint8_t, 128> SpelledWholeLengths =
    MakeSpelledWholeLengths();
alignas(64) constinit const
    std::array<std::array<char, 4>, 1000> SpelledThousandths =
        MakeSpelledThousandths();

bool JitterAndSpellValues(EnginePath path, const double* x,
                          const std::uint16_t* draws, std::size_t count,
                          std::uint64_t* codes) {
#if defined(GROUPSYNTH_AVX2)
  if (path == EnginePath::Avx2) {
    return JitterAndSpellWide(x, draws, count, codes);
  }
#endif
  (void)path;
  return JitterAndSpellNarrow(x, draws, count, codes);
}

bool SpellValues(EnginePath path, const double* values, std::size_t count,
                 std::uint64_t* codes) {
#if defined(GROUPSYNTH_AVX2)
  if (path == EnginePath::Avx2) return SpellWide(values, count, codes);
#endif
  (void)path;
  return SpellNarrow(values, count, codes);
}

void DrawEquallyValues(EnginePath path, const std::uint16_t* draws,
                       std::size_t count, double* x) {
#if defined(GROUPSYNTH_AVX2)
  if (path == EnginePath::Avx2) {
    DrawEquallyWide(draws, count, x);
    return;
  }
#endif
  (void)path;
  DrawEquallyNarrow(draws, count, x);
}

}  // namespace groupsynth
