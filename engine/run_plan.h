// The memory plan of a run, made before the file is opened or a thread
// started: the budget of the table of C and A and the number of threads,
// within the machine's physical memory and the process's address-space limit
// (RLIMIT_AS), or the one line that says the run cannot fit. A run planned to
// fit does fit (the estimates below are upper bounds), and one that cannot is
// refused the same way every time, before it has done any work.
//
// The rules, in order:
//   - The table's budget is at most the --memory budget and the physical
//     memory; past it C and A generate their rows twice instead of keeping
//     them (engine/group_pipeline.h), so no size of table is refused.
//   - Under an address-space limit, the threads asked for are reduced until
//     their buffers and stacks leave room for at least the smallest window of
//     rows, and the table's budget is at most the room they leave.
//   - Very wide rows: every buffer of the pipeline holds a whole row, so
//     fewer threads keep the buffers within half the physical memory.
//   - What is still more than the physical memory or the address space left
//     is refused.
// The bytes of a run are the same for every thread count and budget.
#ifndef GROUPSYNTH_ENGINE_RUN_PLAN_H_
#define GROUPSYNTH_ENGINE_RUN_PLAN_H_

#include <cstdint>
#include <string>

#include "engine/group_pipeline.h"

namespace groupsynth {

// What the process may use.
struct MemoryLimits {
  std::int64_t Physical = -1;     // bytes of physical memory; -1: unknown
  std::int64_t AddressRoom = -1;  // bytes of address space left below
                                  // RLIMIT_AS; -1: no limit
  // Address space that each started thread takes: its stack, its guard and
  // the scratch of a jump (random/engine_jump.h).
  std::int64_t ThreadBytes = std::int64_t{9} << 20;
};

// Measures the limits of this process now: the physical memory, the address
// space left (RLIMIT_AS less what is mapped already) and the default stack
// size of a new thread.
MemoryLimits MeasureMemoryLimits();

struct MemoryPlan {
  bool Fits = true;
  std::string Shortage;  // when !Fits: the line that says so
  // The line for a run that runs out of memory after all (StatusCode::
  // OutOfMemory): the kept table, or the buffers.
  std::string OutOfMemory;
};

// Sets request.Tuning.MemoryBudget (at most `budget`) and
// request.Tuning.Threads (at most as many as it holds) by the rules above.
// REQUIRES: request.Run.ValuesPerRow >= 2, request.Tuning.Threads >= 1, EndRow
// set,
//           budget > 0
MemoryPlan PlanMemory(GroupRequest& request, std::int64_t budget,
                      const MemoryLimits& limits);

// PlanMemory with the limits of this process. Under an address-space limit
// it also confines the threads the run starts, so that their cost is known:
// 8 MiB stacks whatever RLIMIT_STACK says, and every allocation in the one
// main malloc arena (glibc would otherwise reserve 64 MiB of address space
// for each thread that allocates).
MemoryPlan PlanRunMemory(GroupRequest& request, std::int64_t budget);

// An upper bound of the memory the pipeline's buffers take with `threads`
// threads, beside any kept rows and the longest line. Every buffer holds at
// least one row (its draws, values and text, under 64 bytes a value), so
// very wide rows make the buffers, not the table, what limits a run.
// REQUIRES: valuesPerRow >= 2, threads >= 1
std::int64_t MeasurePipelineBytes(int threads, std::int32_t valuesPerRow);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_RUN_PLAN_H_
