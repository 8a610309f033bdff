// Names of the engine's paths, for tests parameterised by path.
#ifndef GROUPSYNTH_TESTS_TESTING_ENGINE_PATHS_H_
#define GROUPSYNTH_TESTS_TESTING_ENGINE_PATHS_H_

#include <gtest/gtest.h>

#include <string>

#include "random/fast_engine.h"

namespace groupsynth {

inline std::string DescribePath(
    const ::testing::TestParamInfo<EnginePath>& info) {
  switch (info.param) {
    case EnginePath::Scalar:
      return "Scalar";
    case EnginePath::Sse2:
      return "Sse2";
    case EnginePath::Avx2:
      return "Avx2";
  }
  return "Unknown";
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_ENGINE_PATHS_H_
