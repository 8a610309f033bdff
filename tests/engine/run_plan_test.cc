// The memory plan of a run: the budget and threads it leaves a request, and
// the line that refuses a run that cannot fit, for given limits.
#include "engine/run_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "output/group_row.h"
#include "testing/group_request.h"

namespace groupsynth {

namespace {

constexpr std::int64_t MiB = std::int64_t{1} << 20;
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// The whole run of `Amount` rows `Dimensions` values wide, its last row
// named, on `threads` threads.
GroupRequest WholeRun(char letter, std::int32_t Dimensions, std::int32_t Amount,
                      int threads) {
  GroupRequest request =
      MakeRequest({letter, Dimensions - 1, Amount, 0.0f}, 0, threads);
  request.Part.EndRow = Amount;
  return request;
}

MemoryLimits Limits(std::int64_t physical, std::int64_t addressRoom) {
  MemoryLimits limits;
  limits.Physical = physical;
  limits.AddressRoom = addressRoom;
  limits.ThreadBytes = 9 * MiB;
  return limits;
}

TEST(RunPlanTest, PlansTheBudgetAndTheThreadsWithinTheLimits) {
  struct Case {
    const char* What;
    char Of;
    std::int32_t Dimensions;
    std::int32_t Amount;
    std::int64_t Budget;
    MemoryLimits Given;
    int Threads;                // as planned, from 15 asked for
    std::int64_t MemoryBudget;  // as planned
  };
  const Case cases[] = {
      {"no limit but the machine", 'C', 6, 1000000, GiB, Limits(24 * GiB, -1),
       15, GiB},
      {"a budget above the machine", 'C', 6, 1000000, 64 * GiB,
       Limits(8 * GiB, -1), 15, 8 * GiB},
      // 15 threads: 32 slots of 4 MiB and 256 bytes a row of 4 values, 16
      // stacks of 9 MiB (the progress line's too), 16 MiB kept free.
      {"E: the threads' buffers and stacks fit", 'E', 4, 1000000, GiB,
       Limits(24 * GiB, 400 * MiB), 15,
       400 * MiB - 32 * (4 * MiB + 256) - 16 * 9 * MiB - 16 * MiB -
           MeasureLongestLine(4)},
      // 10 threads would take 22 slots and 11 stacks, 203 MiB; 9 take 20
      // slots and 10 stacks.
      {"E: fewer threads", 'E', 4, 1000000, GiB, Limits(24 * GiB, 200 * MiB), 9,
       200 * MiB - 20 * (4 * MiB + 256) - 10 * 9 * MiB - 16 * MiB -
           MeasureLongestLine(4)},
      // The table of 80 MB does not fit 80 MiB: it is streamed in what the
      // buffers of two threads (6 slots) and their stacks leave, more than
      // the smallest window (4 MiB); three threads would leave less.
      {"C: streamed", 'C', 10, 1000000, GiB, Limits(24 * GiB, 80 * MiB), 2,
       80 * MiB - 6 * (4 * MiB + 640) - 3 * 9 * MiB - 16 * MiB -
           MeasureLongestLine(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    GroupRequest request = WholeRun(c.Of, c.Dimensions, c.Amount, 15);
    const MemoryPlan plan = PlanMemory(request, c.Budget, c.Given);
    EXPECT_TRUE(plan.Fits) << plan.Shortage;
    EXPECT_EQ(request.Tuning.Threads, c.Threads);
    EXPECT_EQ(request.Tuning.MemoryBudget, c.MemoryBudget);
  }
}

TEST(RunPlanTest, VeryWideRowsRunOnFewerThreadsOrAreRefused) {
  // A row of 80,000,001 values: each slot holds 5.1 GB, so one thread
  // (one slot) fits in half of 24 GiB and two (six slots) do not.
  GroupRequest request = WholeRun('E', 80000001, 2, 15);
  MemoryPlan plan = PlanMemory(request, GiB, Limits(24 * GiB, -1));
  EXPECT_TRUE(plan.Fits) << plan.Shortage;
  EXPECT_EQ(request.Tuning.Threads, 1);

  request = WholeRun('E', 80000001, 2, 15);
  plan = PlanMemory(request, GiB, Limits(4 * GiB, -1));
  EXPECT_FALSE(plan.Fits);
  EXPECT_EQ(plan.Shortage,
            "Not enough memory for the group table: " +
                std::to_string(MeasureLongestLine(80000001) + 4 * MiB +
                               std::int64_t{64} * 80000001) +
                " bytes asked for");
}

TEST(RunPlanTest, ARunThatCannotFitItsAddressSpaceIsRefusedForAnyThreads) {
  for (const int threads : {1, 4, 64}) {
    SCOPED_TRACE(threads);
    GroupRequest request = WholeRun('C', 6, 12000000, threads);
    const MemoryPlan plan =
        PlanMemory(request, GiB, Limits(24 * GiB, 20 * MiB));
    EXPECT_FALSE(plan.Fits);
    // The smallest window (4 MiB of 48-byte rows), one slot, the line, one
    // stack and the room kept free.
    EXPECT_EQ(plan.Shortage,
              "Not enough memory for the group table: 34603453 bytes asked "
              "for");
    EXPECT_EQ(request.Tuning.Threads, 1);
  }
}

TEST(RunPlanTest, TheOutOfMemoryLineNamesWhatRanOut) {
  GroupRequest request = WholeRun('C', 6, 1000, 4);
  EXPECT_EQ(PlanMemory(request, GiB, Limits(24 * GiB, -1)).OutOfMemory,
            "Not enough memory for the group table: 48077 bytes asked for");
  request = WholeRun('E', 6, 1000, 4);
  EXPECT_EQ(PlanMemory(request, GiB, Limits(24 * GiB, -1)).OutOfMemory,
            "Not enough memory for the buffers of the group file");
}

}  // namespace

}  // namespace groupsynth
