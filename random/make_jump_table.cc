// Writes random/engine_jump_table.cc to standard output: the engine's
// characteristic polynomial, found from std::mt19937 itself, and the jump
// polynomial for FixedJumpDraws outputs.
#include <cstdint>
#include <cstdio>

#include "random/engine_jump_table.h"
#include "random/engine_polynomial.h"
#include "random/gf2_polynomial.h"

namespace {

using groupsynth::JumpPolynomialWords;

void PrintWords(const std::uint64_t* words, int count) {
  for (int w = 0; w < count; ++w) {
    std::printf("%s0x%016llxull,%s", w % 3 == 0 ? "    " : " ",
                static_cast<unsigned long long>(words[w]),
                w % 3 == 2 || w + 1 == count ? "\n" : "");
  }
}

}  // namespace

int main() {
  using namespace groupsynth;
  const Gf2Polynomial p = ComputeEngineCharacteristicPolynomial();
  if (FindDegree(p) != EngineDegree) {
    std::fprintf(stderr, "characteristic polynomial has degree %d, not %d\n",
                 FindDegree(p), EngineDegree);
    return 1;
  }
  std::uint64_t words[JumpPolynomialWords] = {};
  for (int w = 0; w < JumpPolynomialWords; ++w) words[w] = p.Words[w];
  const JumpPolynomial jump =
      ComputeJumpPolynomial(PrepareGf2Modulus(p), FixedJumpDraws);
  std::printf(
      "// Written by groupsynth_make_jump_table (random/make_jump_table.cc);"
      "\n// do not edit.\n// clang-format off\n"
      "#include \"random/engine_jump_table.h\"\n\n"
      "namespace groupsynth {\n\n"
      "const std::uint64_t EngineCharacteristicPolynomial"
      "[JumpPolynomialWords] = {\n");
  PrintWords(words, JumpPolynomialWords);
  std::printf(
      "};\n\nconst JumpPolynomial FixedJump = {\n    FixedJumpDraws,\n"
      "    {\n");
  PrintWords(jump.Coefficients, JumpPolynomialWords);
  std::printf("    }};\n\n}  // namespace groupsynth\n");
  return std::ferror(stdout) ? 1 : 0;
}
