#include "random/engine_polynomial.h"

#include <cstddef>
#include <random>
#include <vector>

namespace groupsynth {

Gf2Polynomial ComputeEngineCharacteristicPolynomial() {
  // Every output is a linear function of the state after at least one step,
  // where the sequence obeys P and nothing shorter (P is irreducible), so
  // 2 * 19937 bits of one output bit determine P.
  std::mt19937 engine;
  std::vector<std::uint8_t> bits(2 * EngineDegree);
  for (std::uint8_t& bit : bits) bit = static_cast<std::uint8_t>(engine() & 1u);
  return FindMinimalPolynomial(bits);
}

JumpPolynomial ComputeJumpPolynomial(const Gf2Modulus& modulus,
                                     std::uint64_t steps) {
  JumpPolynomial jump;
  jump.Steps = steps;
  if (steps == 0) return jump;
  const Gf2Polynomial r = RaiseXModulo(modulus, steps - 1);
  // x r(x): r has degree below 19937, so the product fits the 19938
  // coefficients.
  std::uint64_t carry = 0;
  for (std::size_t w = 0; w < JumpPolynomialWords; ++w) {
    const std::uint64_t word = w < r.Words.size() ? r.Words[w] : 0;
    jump.Coefficients[w] = (word << 1) | carry;
    carry = word >> 63;
  }
  return jump;
}

}  // namespace groupsynth
