// The polynomials that move the engine's sequence ahead by many outputs at
// once (applied in engine_jump.h).
//
// The engine's state, 624 consecutive words of its sequence, is a vector
// over GF(2), and one output moves it on by the linear map T that drops the
// oldest word and appends the next. Any power T^n is therefore a polynomial
// in T, and can be reduced modulo a polynomial that T satisfies:
//   - on the 19937 bits that determine the future (all but the low 31 bits
//     of the oldest word) T satisfies its characteristic polynomial P, of
//     degree 19937;
//   - the low 31 bits of the oldest word never feed the recurrence again, so
//     one step sends them to zero: T itself kills them.
// Hence T satisfies x P(x), and T^n = J(T) with J(x) = x^n mod x P(x), which
// for n >= 1 is x (x^(n-1) mod P(x)): a polynomial with coefficients of x^0
// .. x^19937. (x^n mod P alone moves every state that stepping produces,
// but gets those 31 bits wrong in a state such as the freshly seeded one
// when it is handed out from Position 0.) Applying J to a state takes about
// 20000 word steps and 2500 state xors (engine_jump.h), whatever n is.
#ifndef GROUPSYNTH_RANDOM_ENGINE_POLYNOMIAL_H_
#define GROUPSYNTH_RANDOM_ENGINE_POLYNOMIAL_H_

#include <cstdint>

#include "random/gf2_polynomial.h"

namespace groupsynth {

// Degree of P, and words holding the coefficients x^0 .. x^19937 of a jump
// polynomial (or of P itself).
inline constexpr int EngineDegree = 19937;
inline constexpr int JumpPolynomialWords = EngineDegree / 64 + 1;

// J(x) = x^Steps mod x P(x): bit k % 64 of Coefficients[k / 64] is the
// coefficient of x^k. The default is the identity, J(x) = 1.
struct JumpPolynomial {
  std::uint64_t Steps = 0;
  std::uint64_t Coefficients[JumpPolynomialWords] = {1};
};

// P, found by Berlekamp-Massey from 2 * 19937 consecutive outputs of
// std::mt19937 (their lowest bits), so that it depends on nothing but the
// standard engine. Takes some tens of milliseconds.
Gf2Polynomial ComputeEngineCharacteristicPolynomial();

// The jump polynomial for `steps` outputs.
// REQUIRES: modulus prepared from the engine's characteristic polynomial
JumpPolynomial ComputeJumpPolynomial(const Gf2Modulus& modulus,
                                     std::uint64_t steps);

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_ENGINE_POLYNOMIAL_H_
