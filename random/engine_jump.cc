#include "random/engine_jump.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>

namespace groupsynth {

namespace {

constexpr std::size_t StateWords = EngineWords;
constexpr int DigitBits = 8;
constexpr std::size_t DigitValues = std::size_t{1} << DigitBits;
constexpr int Digits = (EngineDegree + 1 + DigitBits - 1) / DigitBits;

unsigned ReadDigit(const JumpPolynomial& jump, int k) {
  const int bit = k * DigitBits;
  return static_cast<unsigned>(jump.Coefficients[bit / 64] >> (bit % 64)) &
         (DigitValues - 1);
}

}  // namespace

JumpPolynomial MakeJumpPolynomial(std::uint64_t steps) {
  static const Gf2Modulus modulus = [] {
    Gf2Polynomial p;
    p.Words.assign(EngineCharacteristicPolynomial,
                   EngineCharacteristicPolynomial + JumpPolynomialWords);
    return PrepareGf2Modulus(p);
  }();
  return ComputeJumpPolynomial(modulus, steps);
}

void JumpFastEngine(FastEngine& engine, const JumpPolynomial& jump) {
  int top = Digits - 1;
  while (top > 0 && ReadDigit(jump, top) == 0) --top;
  const EnginePath path = engine.Path;
  // powers[j, j + 624) is T^j v for j < 8: the state and the words after it.
  std::uint32_t powers[StateWords + DigitBits - 1];
  std::copy(engine.State, engine.State + StateWords, powers);
  ExtendEngineSequence(path, powers, DigitBits - 1);
  // table[d] = d(T) v, each built from one with a bit fewer.
  const auto table =
      std::make_unique_for_overwrite<std::uint32_t[]>(DigitValues * StateWords);
  std::fill(table.get(), table.get() + StateWords, 0u);
  for (std::size_t d = 1; d < DigitValues; ++d) {
    XorEngineWords(path, table.get() + d * StateWords,
                   table.get() + (d & (d - 1)) * StateWords,
                   powers + std::countr_zero(d), StateWords);
  }
  // The accumulator slides along a run of words: multiplying it by T^8 is
  // appending the eight words that follow, so no step ever wraps around.
  const std::size_t runWords =
      StateWords + DigitBits * static_cast<std::size_t>(top);
  const auto run = std::make_unique_for_overwrite<std::uint32_t[]>(runWords);
  std::uint32_t* accumulator = run.get();
  std::fill(accumulator, accumulator + StateWords, 0u);
  for (int k = top; k >= 0; --k) {
    if (k != top) {
      ExtendEngineSequence(path, accumulator, DigitBits);
      accumulator += DigitBits;
    }
    const unsigned d = ReadDigit(jump, k);
    if (d != 0) {
      XorEngineWords(path, accumulator, accumulator,
                     table.get() + d * StateWords, StateWords);
    }
  }
  std::copy(accumulator, accumulator + StateWords, engine.State);
}

void DiscardDraws(FastEngine& engine, std::uint64_t count) {
  if (count < MinJumpDraws) {
    StepFastEngine(engine, count);
    return;
  }
  JumpFastEngine(engine, MakeJumpPolynomial(count));
}

}  // namespace groupsynth
