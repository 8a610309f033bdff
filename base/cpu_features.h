// The vector instructions of the processor the program runs on, detected
// once, for every piece of code that chooses a path at run time (the draw
// engine's, the candidate lanes', the row batches', the skyline's scan).
// Which paths a build has at all is decided where the code is compiled; this
// only says what the processor can run.
#ifndef GROUPSYNTH_BASE_CPU_FEATURES_H_
#define GROUPSYNTH_BASE_CPU_FEATURES_H_

namespace groupsynth {

struct CpuFeatures {
  bool Avx2 = false;  // an x86-64 processor with AVX2
};

// The processor's features, detected on the first call (also from a static
// initializer or from several threads at once) and the same ever after.
const CpuFeatures& FindCpuFeatures();

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_CPU_FEATURES_H_
