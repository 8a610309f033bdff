// Polynomial arithmetic over GF(2) on small cases worked out independently:
// shift registers with known feedback polynomials, and powers of x computed
// one multiplication at a time.
#include "random/gf2_polynomial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace groupsynth {

namespace {

Gf2Polynomial MakePolynomial(std::initializer_list<int> powers) {
  Gf2Polynomial p;
  for (const int power : powers) {
    const auto w = static_cast<std::size_t>(power / 64);
    if (p.Words.size() <= w) p.Words.resize(w + 1, 0);
    p.Words[w] ^= std::uint64_t{1} << (power % 64);
  }
  return p;
}

bool HasCoefficient(const Gf2Polynomial& p, int power) {
  const auto w = static_cast<std::size_t>(power / 64);
  return w < p.Words.size() && ((p.Words[w] >> (power % 64)) & 1u) != 0;
}

// `count` bits of the recurrence with characteristic polynomial p, starting
// from `start` (its first deg p bits).
std::vector<std::uint8_t> RunRecurrence(const Gf2Polynomial& p,
                                        std::vector<std::uint8_t> start,
                                        std::size_t count) {
  const int degree = FindDegree(p);
  std::vector<std::uint8_t> bits = start;
  while (bits.size() < count) {
    const std::size_t n = bits.size();
    std::uint8_t next = 0;
    // s[n] = sum of s[n - k] over k with x^(L - k) in p.
    for (int k = 1; k <= degree; ++k) {
      if (HasCoefficient(p, degree - k))
        next ^= bits[n - static_cast<std::size_t>(k)];
    }
    bits.push_back(next);
  }
  return bits;
}

// A polynomial of the given degree with pseudo-random lower coefficients.
Gf2Polynomial MakeDensePolynomial(int degree, std::uint64_t seed) {
  Gf2Polynomial p = MakePolynomial({degree, 0});
  for (int power = 1; power < degree; ++power) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    if (seed >> 63) {
      p.Words[static_cast<std::size_t>(power / 64)] ^= std::uint64_t{1}
                                                       << (power % 64);
    }
  }
  return p;
}

TEST(FindDegreeTest, CountsFromTheTopWord) {
  EXPECT_EQ(FindDegree(Gf2Polynomial{}), -1);
  EXPECT_EQ(FindDegree(Gf2Polynomial{{0, 0}}), -1);
  EXPECT_EQ(FindDegree(MakePolynomial({0})), 0);
  EXPECT_EQ(FindDegree(MakePolynomial({63, 2})), 63);
  EXPECT_EQ(FindDegree(MakePolynomial({64})), 64);
  EXPECT_EQ(FindDegree(MakePolynomial({19937, 0})), 19937);
}

TEST(AreEqualTest, IgnoresTrailingZeroWords) {
  EXPECT_TRUE(AreEqual(MakePolynomial({3, 1}), Gf2Polynomial{{0b1010, 0, 0}}));
  EXPECT_FALSE(AreEqual(MakePolynomial({3, 1}), MakePolynomial({3, 1, 70})));
}

// Irreducible feedback polynomials, some wider than a word: a register
// started from any nonzero state has exactly that minimal polynomial.
TEST(FindMinimalPolynomialTest, RecoversIrreducibleFeedbackPolynomials) {
  const std::vector<Gf2Polynomial> polynomials = {
      MakePolynomial({7, 3, 0}), MakePolynomial({31, 3, 0}),
      MakePolynomial({89, 38, 0}), MakePolynomial({127, 1, 0})};
  for (const Gf2Polynomial& p : polynomials) {
    const int degree = FindDegree(p);
    SCOPED_TRACE(degree);
    std::vector<std::uint8_t> start(static_cast<std::size_t>(degree), 0);
    start[0] = 1;
    start[start.size() / 2] = 1;
    // Exactly twice the degree is enough; more changes nothing.
    for (const int factor : {2, 3}) {
      const auto bits =
          RunRecurrence(p, start, static_cast<std::size_t>(factor * degree));
      EXPECT_TRUE(AreEqual(FindMinimalPolynomial(bits), p));
    }
  }
}

TEST(FindMinimalPolynomialTest, FindsTheShortestRecurrence) {
  struct Case {
    std::vector<std::uint8_t> bits;
    Gf2Polynomial expected;
  };
  // (x^3 + x + 1)(x^5 + x^2 + 1) = x^8 + x^6 + x^2 + x + 1, from an impulse,
  // which no shorter recurrence gives.
  const Gf2Polynomial product = MakePolynomial({8, 6, 2, 1, 0});
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0, 0}, MakePolynomial({0})},
      {{1, 1, 1, 1, 1, 1}, MakePolynomial({1, 0})},
      {{1, 0, 1, 0, 1, 0}, MakePolynomial({2, 0})},
      {RunRecurrence(product, {0, 0, 0, 0, 0, 0, 0, 1}, 16), product},
  };
  for (const Case& c : cases) {
    const Gf2Polynomial found = FindMinimalPolynomial(c.bits);
    EXPECT_TRUE(AreEqual(found, c.expected))
        << "degree " << FindDegree(found) << " for " << c.bits.size()
        << " bits";
  }
}

// x^e mod P against multiplying by x e times, for moduli with short and
// long gaps below the top term (reduced a few bits, words or the most
// MaxRunBits at a time), of a word or less and of many words.
TEST(RaiseXModuloTest, MatchesRepeatedMultiplicationByX) {
  const std::vector<Gf2Polynomial> moduli = {
      MakePolynomial({1, 0}),           MakePolynomial({8, 6, 2, 1, 0}),
      MakePolynomial({64, 4, 3, 1, 0}), MakePolynomial({127, 1, 0}),
      MakeDensePolynomial(200, 1),      MakeDensePolynomial(333, 2),
      MakePolynomial({2000, 1, 0})};
  for (const Gf2Polynomial& p : moduli) {
    const int degree = FindDegree(p);
    SCOPED_TRACE(degree);
    const Gf2Modulus modulus = PrepareGf2Modulus(p);
    Gf2Polynomial power = MakePolynomial({0});
    power.Words.resize(static_cast<std::size_t>(degree / 64 + 1), 0);
    // Every power up to twice the degree, then a sample far enough past it
    // that each needs several squarings with reductions.
    const auto d = static_cast<std::uint64_t>(degree);
    for (std::uint64_t e = 0; e <= 8 * d + 1000; ++e) {
      if (e <= 2 * d || e % 13 == 0) {
        const Gf2Polynomial raised = RaiseXModulo(modulus, e);
        ASSERT_LT(FindDegree(raised), degree);
        ASSERT_TRUE(AreEqual(raised, power)) << "e = " << e;
      }
      // power *= x, then remove x^degree by adding p.
      for (std::size_t w = power.Words.size(); w-- > 1;) {
        power.Words[w] = (power.Words[w] << 1) | (power.Words[w - 1] >> 63);
      }
      power.Words[0] <<= 1;
      if (HasCoefficient(power, degree)) {
        for (std::size_t w = 0; w < p.Words.size(); ++w) {
          power.Words[w] ^= p.Words[w];
        }
      }
    }
  }
}

// Every irreducible polynomial of degree 31 divides x^(2^31 - 1) - 1, since
// 2^31 - 1 is prime: far beyond what repeated multiplication reaches.
TEST(RaiseXModuloTest, LargeExponentsFollowTheOrderOfX) {
  const Gf2Modulus modulus = PrepareGf2Modulus(MakePolynomial({31, 3, 0}));
  const std::uint64_t order = (std::uint64_t{1} << 31) - 1;
  EXPECT_TRUE(AreEqual(RaiseXModulo(modulus, order), MakePolynomial({0})));
  EXPECT_TRUE(AreEqual(RaiseXModulo(modulus, 5 * order), MakePolynomial({0})));
  EXPECT_TRUE(
      AreEqual(RaiseXModulo(modulus, order + 30), MakePolynomial({30})));
  EXPECT_TRUE(AreEqual(RaiseXModulo(modulus, 1000 * order + 31),
                       MakePolynomial({3, 0})));
  EXPECT_TRUE(AreEqual(RaiseXModulo(modulus, order * (order + 2)),
                       MakePolynomial({0})));
}

}  // namespace

}  // namespace groupsynth
