/*
 * Builds the thread-start failure line, appending the caller's reason unchanged, even when empty.
 */
#include "engine/run_outcome.h"

namespace groupsynth {

std::string DescribeThreadFailure(int threads, const std::string& reason) {
  return "Cannot start " + std::to_string(threads) + " threads: " + reason;
}

}  // namespace groupsynth
