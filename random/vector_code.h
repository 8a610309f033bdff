// What the code written once for every vector width shares (the engine's
// twist and tempering, the candidate lanes, the value batches): the
// attribute that compiles a function for AVX2, the one that forces its
// templates inline, and the lane vectors of the compiler's vector types.
//
// Such code is compiled into a binary that must also run on processors
// without AVX2, so a GROUPSYNTH_AVX2 function may only be called after the
// processor was checked (FindBestEnginePath, random/fast_engine.h).
#ifndef GROUPSYNTH_RANDOM_VECTOR_CODE_H_
#define GROUPSYNTH_RANDOM_VECTOR_CODE_H_

#include <cstdint>

#if defined(__x86_64__)
#define GROUPSYNTH_AVX2 __attribute__((target("avx2")))
#endif

// Inlined whatever the optimiser's estimate: each template marked so must
// become part of the entry point that carries the processor features. No
// vector crosses a function boundary by value, since the calling convention
// for 32-byte vectors differs without AVX.
#define GROUPSYNTH_INLINE __attribute__((always_inline)) inline

namespace groupsynth {

// Vectors of Lanes lanes: doubles, 64-bit words and comparison masks (-1
// true, 0 false), and as many 16-bit draws. Their operators act lane by lane
// with the scalar arithmetic, so each lane computes exactly the doubles the
// scalar code computes, and one text serves every width.
template <int Lanes>
struct LaneVectors {
  typedef double Doubles __attribute__((vector_size(8 * Lanes)));
  typedef std::uint64_t Words __attribute__((vector_size(8 * Lanes)));
  typedef std::int64_t Masks __attribute__((vector_size(8 * Lanes)));
  typedef std::uint16_t Draws __attribute__((vector_size(2 * Lanes)));
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_RANDOM_VECTOR_CODE_H_
