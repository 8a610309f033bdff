#include "random/gf2_polynomial.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace groupsynth {

namespace {

// Bits [offset, offset + 64) of a word array that has a zero word past every
// bit read.
std::uint64_t ExtractWord(const std::uint64_t* words, std::size_t offset) {
  const std::size_t w = offset / 64;
  const unsigned s = offset % 64;
  if (s == 0) return words[w];
  return (words[w] >> s) | (words[w + 1] << (64 - s));
}

// target ^= source * x^shift, for the first `count` words of source; target
// must have room for count + 1 words past shift / 64.
void XorShifted(std::uint64_t* target, const std::uint64_t* source,
                std::size_t count, std::size_t shift) {
  std::uint64_t* t = target + shift / 64;
  const unsigned s = shift % 64;
  if (s == 0) {
    for (std::size_t j = 0; j < count; ++j) t[j] ^= source[j];
    return;
  }
  t[0] ^= source[0] << s;
  for (std::size_t j = 1; j < count; ++j) {
    t[j] ^= (source[j] << s) | (source[j - 1] >> (64 - s));
  }
  t[count] ^= source[count - 1] >> (64 - s);
}

// The 32 bits of x spread to the even bit positions: over GF(2) the square
// of a polynomial has exactly the coefficients of the polynomial at twice the
// powers, because the cross terms come in equal pairs and cancel.
std::uint64_t SpreadBits(std::uint32_t x) {
  std::uint64_t v = x;
  v = (v | (v << 16)) & 0x0000ffff0000ffffull;
  v = (v | (v << 8)) & 0x00ff00ff00ff00ffull;
  v = (v | (v << 4)) & 0x0f0f0f0f0f0f0f0full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v;
}

// Reduces the `words` words of `value` modulo the modulus, one run of w
// coefficients at a time from the top.
// REQUIRES: two zero words after value[words - 1]
void ReduceInPlace(const Gf2Modulus& modulus, std::uint64_t* value,
                   std::size_t words) {
  const auto d = static_cast<std::size_t>(modulus.Degree);
  const auto w = static_cast<std::size_t>(modulus.RunBits);
  const std::size_t bits = words * 64;
  if (bits <= d) return;
  const std::size_t runWords = (w + 63) / 64;
  const std::uint64_t lastMask =
      w % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (w % 64)) - 1;
  std::uint64_t run[MaxRunBits / 64];
  for (std::size_t k = (bits - 1 - d) / w + 1; k-- > 0;) {
    const std::size_t shift = w * k;
    const std::size_t start = d + shift;
    // Only the words of the run below the top of value; the rest is zero.
    const std::size_t used = std::min(runWords, (bits - start + 63) / 64);
    std::uint64_t any = 0;
    for (std::size_t j = 0; j < used; ++j) {
      run[j] = ExtractWord(value, start + 64 * j);
      if (j + 1 == runWords) run[j] &= lastMask;
      any |= run[j];
    }
    if (any == 0) continue;
    XorShifted(value, run, used, start);
    for (const int t : modulus.LowerTerms) {
      XorShifted(value, run, used, static_cast<std::size_t>(t) + shift);
    }
  }
}

}  // namespace

int FindDegree(const Gf2Polynomial& p) {
  for (std::size_t w = p.Words.size(); w-- > 0;) {
    if (p.Words[w] != 0) {
      return static_cast<int>(w * 64) + 63 - std::countl_zero(p.Words[w]);
    }
  }
  return -1;
}

bool AreEqual(const Gf2Polynomial& a, const Gf2Polynomial& b) {
  const std::size_t n = std::max(a.Words.size(), b.Words.size());
  for (std::size_t w = 0; w < n; ++w) {
    const std::uint64_t x = w < a.Words.size() ? a.Words[w] : 0;
    const std::uint64_t y = w < b.Words.size() ? b.Words[w] : 0;
    if (x != y) return false;
  }
  return true;
}

Gf2Polynomial FindMinimalPolynomial(const std::vector<std::uint8_t>& bits) {
  const std::size_t n = bits.size();
  // The discrepancy at step i is the sum of c[k] s[i - k] over k, a dot
  // product of the connection polynomial with the bits read backwards from
  // s[i]. Storing the sequence reversed makes those bits a forward run:
  // s[i - k] is bit n - 1 - i + k of `reversed`.
  const std::size_t words = n / 64 + 2;
  std::vector<std::uint64_t> reversed(2 * words + 2, 0);
  for (std::size_t j = 0; j < n; ++j) {
    if (bits[n - 1 - j] & 1u) reversed[j / 64] |= std::uint64_t{1} << (j % 64);
  }
  // Connection polynomials: c(x) = 1 + c1 x + ... + cL x^L; b is the last
  // one before the length changed.
  // Room for b(x) x^shift written out word by word, zero words included.
  std::vector<std::uint64_t> c(2 * words + 4, 0), b(2 * words + 4, 0), saved;
  c[0] = 1;
  b[0] = 1;
  std::size_t length = 0;
  std::size_t shift = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t used = length / 64 + 1;
    std::uint64_t sum = 0;
    for (std::size_t w = 0; w < used; ++w) {
      sum ^= c[w] & ExtractWord(reversed.data(), n - 1 - i + 64 * w);
    }
    if ((std::popcount(sum) & 1) == 0) {
      ++shift;
      continue;
    }
    // b has degree at most i + 1, so only its first (i + 1) / 64 + 1 words
    // can be nonzero.
    const std::size_t active = (i + 1) / 64 + 1;
    if (2 * length <= i) {
      saved = c;
      XorShifted(c.data(), b.data(), active, shift);
      length = i + 1 - length;
      b = saved;
      shift = 1;
    } else {
      XorShifted(c.data(), b.data(), active, shift);
      ++shift;
    }
  }
  // P(x) = x^L c(1/x): the coefficient of x^(L - k) is c[k].
  Gf2Polynomial p;
  p.Words.assign(length / 64 + 1, 0);
  for (std::size_t k = 0; k <= length; ++k) {
    if ((c[k / 64] >> (k % 64)) & 1u) {
      const std::size_t power = length - k;
      p.Words[power / 64] |= std::uint64_t{1} << (power % 64);
    }
  }
  return p;
}

Gf2Modulus PrepareGf2Modulus(const Gf2Polynomial& p) {
  Gf2Modulus modulus;
  modulus.Degree = FindDegree(p);
  const auto d = static_cast<std::size_t>(modulus.Degree);
  modulus.Polynomial.Words.assign(p.Words.begin(),
                                  p.Words.begin() + (d / 64 + 1));
  for (std::size_t t = 0; t < d; ++t) {
    if ((p.Words[t / 64] >> (t % 64)) & 1u) {
      modulus.LowerTerms.push_back(static_cast<int>(t));
    }
  }
  const int gap = modulus.LowerTerms.empty()
                      ? modulus.Degree
                      : modulus.Degree - modulus.LowerTerms.back();
  modulus.RunBits = std::min(gap, MaxRunBits);
  return modulus;
}

Gf2Polynomial RaiseXModulo(const Gf2Modulus& modulus, std::uint64_t e) {
  const auto d = static_cast<std::uint64_t>(modulus.Degree);
  const std::size_t words = (d + 63) / 64;
  // One spare word for the multiplication by x, two past the square for the
  // reduction.
  std::vector<std::uint64_t> result(words + 1, 0);
  std::vector<std::uint64_t> square(2 * words + 2, 0);
  // Start from x^v for the longest leading run of bits of e whose value v
  // is below d: that power needs no reduction.
  int bit = 64 - std::countl_zero(e);
  std::uint64_t v = 0;
  while (bit > 0 && 2 * v + ((e >> (bit - 1)) & 1u) < d) {
    v = 2 * v + ((e >> (bit - 1)) & 1u);
    --bit;
  }
  result[v / 64] = std::uint64_t{1} << (v % 64);
  const std::uint64_t* p = modulus.Polynomial.Words.data();
  const std::size_t pWords = modulus.Polynomial.Words.size();
  while (bit-- > 0) {
    for (std::size_t w = 0; w < words; ++w) {
      square[2 * w] = SpreadBits(static_cast<std::uint32_t>(result[w]));
      square[2 * w + 1] =
          SpreadBits(static_cast<std::uint32_t>(result[w] >> 32));
    }
    square[2 * words] = 0;
    square[2 * words + 1] = 0;
    ReduceInPlace(modulus, square.data(), 2 * words);
    std::copy(square.begin(), square.begin() + words, result.begin());
    if ((e >> bit) & 1u) {
      // Times x: shift up one place; a coefficient reaching x^d is removed
      // by adding P.
      for (std::size_t w = words + 1; w-- > 1;) {
        result[w] = (result[w] << 1) | (result[w - 1] >> 63);
      }
      result[0] <<= 1;
      if ((result[d / 64] >> (d % 64)) & 1u) {
        for (std::size_t w = 0; w < pWords; ++w) result[w] ^= p[w];
      }
    }
  }
  result.resize(words);
  return Gf2Polynomial{result};
}

}  // namespace groupsynth
