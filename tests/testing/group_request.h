// The runs the engine tests are tables of, made into requests: one builder
// of a GroupRequest (and of the IndexRun it names) for every engine test, so
// that a field added to the request has one place to be set in the tests.
// Only tests that link the engine include it.
#ifndef GROUPSYNTH_TESTS_TESTING_GROUP_REQUEST_H_
#define GROUPSYNTH_TESTS_TESTING_GROUP_REQUEST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/group_pipeline.h"
#include "engine/index_slice.h"
#include "generate/distributions.h"

namespace groupsynth {

// A run as a table of cases writes it: the distribution's letter (E, C or
// A), Dimension (as on the command line), Amount and the range share.
struct RunCase {
  char Letter;
  std::int32_t Dimension;
  std::int32_t Amount;
  float RangePercentage;
};

// "C 3 120000": the case for a trace.
inline std::string DescribeRunCase(const RunCase& c) {
  return std::string(1, c.Letter) + " " + std::to_string(c.Dimension) + " " +
         std::to_string(c.Amount);
}

// The request for the whole run of `c` from `seed` on `threads` threads,
// every other field at its default. A letter that names no distribution
// fails the test.
inline GroupRequest MakeRequest(const RunCase& c, std::uint32_t seed,
                                int threads = 1) {
  GroupRequest request;
  request.Amount = c.Amount;
  request.Dimensions = c.Dimension + 1;
  EXPECT_TRUE(MapDistributionLetter(c.Letter, request.Distribution))
      << c.Letter;
  request.RangePercentage = c.RangePercentage;
  request.Seed = seed;
  request.Threads = threads;
  return request;
}

// The run a request generates, as its index names it.
inline IndexRun MakeIndexRun(const GroupRequest& request) {
  IndexRun run;
  run.Seed = request.Seed;
  run.Amount = request.Amount;
  run.Dimensions = request.Dimensions;
  run.RangePercentage = request.RangePercentage;
  run.Distribution = request.Distribution;
  return run;
}

// The run of case `c` from `seed`, as its index names it.
inline IndexRun MakeIndexRun(const RunCase& c, std::uint32_t seed) {
  return MakeIndexRun(MakeRequest(c, seed));
}

// The bytes the request writes into memory; a run that does not complete
// fails the test.
inline std::string GenerateText(const GroupRequest& request) {
  std::string text;
  GroupSink sink(text);
  const GroupOutcome outcome = GenerateGroupRows(request, sink);
  EXPECT_EQ(outcome.Status, GroupStatus::Complete) << outcome.Error;
  return text;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_GROUP_REQUEST_H_
