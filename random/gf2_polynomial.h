// Polynomials over GF(2), the two-element field in which addition is xor:
// what jumping ahead in the engine's sequence is computed with
// (engine_polynomial.h).
//
// A polynomial is a vector of 64-bit words: bit k % 64 of Words[k / 64] is
// the coefficient of x^k. Words past the highest coefficient may be present
// and zero.
#ifndef GROUPSYNTH_RANDOM_GF2_POLYNOMIAL_H_
#define GROUPSYNTH_RANDOM_GF2_POLYNOMIAL_H_

#include <cstdint>
#include <vector>

namespace groupsynth {

struct Gf2Polynomial {
  std::vector<std::uint64_t> Words;
};

// The highest power with coefficient 1, or -1 for the zero polynomial.
int FindDegree(const Gf2Polynomial& p);

// Whether the coefficients are equal (trailing zero words do not count).
bool AreEqual(const Gf2Polynomial& a, const Gf2Polynomial& b);

// The shortest linear recurrence that the bits satisfy, found by the
// Berlekamp-Massey algorithm, given as its characteristic polynomial
//   P(x) = x^L + c1 x^(L-1) + ... + cL  for  s[n] = c1 s[n-1] + ... + cL
//   s[n-L].
// When the bits come from a recurrence of order at most L, 2L of them fix
// it; fewer leave it undetermined. Each bit is 0 or 1.
Gf2Polynomial FindMinimalPolynomial(const std::vector<std::uint8_t>& bits);

// A modulus P of degree d, prepared for reduction: x^d = sum of x^t over the
// lower terms t of P, so a run of coefficients at x^(d + j) .. x^(d + j + w
// - 1) can be replaced by the same run at every x^(t + j). With w no larger
// than the gap between d and the next lower term, the runs written land
// below the run removed, so a whole run goes at once. Sparse moduli with a
// wide gap reduce fastest (the engine's P has 135 terms and a gap of 623).
inline constexpr int MaxRunBits = 1024;
struct Gf2Modulus {
  Gf2Polynomial Polynomial;
  int Degree = 0;
  std::vector<int> LowerTerms;  // powers below Degree with coefficient 1
  int RunBits = 0;              // w, in [1, MaxRunBits]
};

// REQUIRES: deg p >= 1
Gf2Modulus PrepareGf2Modulus(const Gf2Polynomial& p);

// x^e mod P, with ceil(deg P / 64) words. Square-and-multiply over the bits
// of e: costs one squaring and reduction per bit of e past the leading bits
// whose value is below deg P (about log2(deg P) of them).
Gf2Polynomial RaiseXModulo(const Gf2Modulus& modulus, std::uint64_t e);

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_GF2_POLYNOMIAL_H_
