#include "base/cpu_features.h"

namespace groupsynth {

namespace {

CpuFeatures DetectCpuFeatures() {
  CpuFeatures features;
#if defined(__x86_64__)
  // Needed when this runs before the runtime's own constructors.
  __builtin_cpu_init();
  features.Avx2 = __builtin_cpu_supports("avx2");
#endif
  return features;
}

}  // namespace

const CpuFeatures& FindCpuFeatures() {
  static const CpuFeatures features = DetectCpuFeatures();
  return features;
}

}  // namespace groupsynth
