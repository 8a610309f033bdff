// The runs the engine tests are tables of, made into requests: one builder
// of a GroupRequest (and of the run it names, and that run's index) for
// every engine test, so that a field added to the request has one place to
// be set in the tests.
// Only tests that link the engine include it.
#ifndef GROUPSYNTH_TESTS_TESTING_GROUP_REQUEST_H_
#define GROUPSYNTH_TESTS_TESTING_GROUP_REQUEST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/candidate_index.h"
#include "engine/group_pipeline.h"
#include "engine/group_run.h"
#include "engine/index_slice.h"
#include "engine/index_stage.h"
#include "generate/distributions.h"
#include "groupsynth/run.h"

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

// The run of case `c` from `seed`, made by MakeGroupRun as the command line
// makes it; a case the run's checks refuse fails the test.
inline GroupRun MakeCaseRun(const RunCase& c, std::uint32_t seed) {
  RunIdentity identity;
  identity.Seed = seed;
  identity.Amount = c.Amount;
  identity.Dimension = c.Dimension;
  identity.RangeShare = c.RangePercentage;
  identity.Distribution = c.Letter;
  GroupRun run;
  EXPECT_EQ(MakeGroupRun(identity, run).Message(), "") << DescribeRunCase(c);
  return run;
}

// The request for the whole run of `c` from `seed` on `threads` threads,
// every other field at its default.
inline GroupRequest MakeRequest(const RunCase& c, std::uint32_t seed,
                                int threads = 1) {
  GroupRequest request;
  request.Run = MakeCaseRun(c, seed);
  request.Tuning.Threads = threads;
  return request;
}

// The `count` slices of the index of `run`, each evaluated on `threads`
// threads. cover >= 0 cuts the index short to that many stretches, and
// coverRange its close pairs (IndexRequest's CoverStretches). A slice that
// does not complete fails the test.
inline std::vector<IndexSlice> EvaluateSlices(const GroupRun& run, int count,
                                              int threads,
                                              std::int64_t cover = -1,
                                              std::int64_t coverRange = -1) {
  std::vector<IndexSlice> slices;
  for (int k = 1; k <= count; ++k) {
    IndexRequest request;
    request.Run = run;
    request.Slice = k;
    request.SliceCount = count;
    request.Threads = threads;
    request.CoverStretches = cover;
    request.CoverRangeStretches = coverRange;
    IndexSlice slice;
    EXPECT_EQ(EvaluateIndexSlice(request, slice).Result.Message(), "");
    slices.push_back(slice);
  }
  return slices;
}

// The slices joined into the index of `run`, as if read from the folder
// "dir"; slices that do not join fail the test.
inline CandidateIndex JoinSlices(const GroupRun& run,
                                 std::vector<IndexSlice> slices) {
  CandidateIndex index;
  EXPECT_EQ(JoinIndexSlices(std::move(slices), run, "dir", index).Message(),
            "");
  return index;
}

// The bytes the request writes into memory; a run that does not complete
// fails the test.
inline std::string GenerateText(const GroupRequest& request) {
  std::string text;
  GroupSink sink(text);
  const RunOutcome outcome = GenerateGroupRows(request, sink);
  EXPECT_EQ(outcome.Result.Message(), "");
  return text;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_GROUP_REQUEST_H_
