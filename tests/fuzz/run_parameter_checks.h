// The property of every reading of the run parameters that goes on to a run,
// shared by the fuzz targets of the command line and the dialogue.
#ifndef GROUPSYNTH_TESTS_FUZZ_RUN_PARAMETER_CHECKS_H_
#define GROUPSYNTH_TESTS_FUZZ_RUN_PARAMETER_CHECKS_H_

#include <cmath>
#include <cstdint>
#include <limits>

#include "cli/run_parameters.h"
#include "fuzz/fuzz_checks.h"

namespace groupsynth {

// What every reading that goes on to a run must give, however it was read.
inline void CheckRunParameterRanges(const RunParameters& parameters) {
  CheckProperty(parameters.Dimension < std::numeric_limits<std::int32_t>::max(),
                "Dimension + 1 fits a 32-bit integer");
  CheckProperty(std::isfinite(parameters.RangePercentage),
                "RangePercentage is finite");
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_FUZZ_RUN_PARAMETER_CHECKS_H_
