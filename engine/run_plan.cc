#include "engine/run_plan.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/process_memory.h"
#include "engine/block_pipeline.h"
#include "output/group_row.h"

namespace groupsynth {

namespace {

// Room kept free under an address-space limit for what the plan does not
// count one by one: the console's and the file's buffers, the allocator's
// rounding, the jump tables of a part's first skip.
constexpr std::int64_t ReserveBytes = std::int64_t{16} << 20;

std::string DescribeShortage(std::int64_t bytes) {
  return "Not enough memory for the group table: " +
         (bytes < 0 ? std::string("more than 2^63") : std::to_string(bytes)) +
         " bytes asked for";
}

// a + b for byte counts, -1 when either is -1 or the sum overflows.
std::int64_t AddBytes(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0 || a > std::numeric_limits<std::int64_t>::max() - b) {
    return -1;
  }
  return a + b;
}

// The threads a run on `threads` threads starts: the producer and the
// workers when threads > 1, and the timer of the progress line.
std::int64_t CountStartedThreads(int threads) {
  return (threads > 1 ? threads : 0) + 1;
}

// The end of the rows the run writes.
std::int64_t RunEnd(const GroupRequest& request) {
  return request.Part.EndRow < 0 ? request.Run.Amount : request.Part.EndRow;
}

// The rows of C and A held at once: the kept table, or a window of
// max(MemoryBudget, MinWindowBytes) bytes of rows (at least one row, at most
// the rows written). -1 when the count overflows.
std::int64_t MeasureHeldRows(const GroupRequest& request) {
  if (request.Run.Distribution == Distribution::Equally) return 0;
  const std::int64_t whole =
      MeasureGroupTable(RunEnd(request), request.Run.ValuesPerRow);
  if (KeepsGroupRows(request)) return whole;
  const std::int64_t rowBytes = MeasureGroupTable(1, request.Run.ValuesPerRow);
  const std::int64_t window =
      std::max(request.Tuning.MemoryBudget, request.Tuning.MinWindowBytes) /
      rowBytes;
  const std::int64_t windowBytes = std::max<std::int64_t>(1, window) * rowBytes;
  return whole < 0 ? windowBytes : std::min(whole, windowBytes);
}

// The stack of each thread under an address-space limit, whatever
// RLIMIT_STACK says (glibc takes that, or 32 MiB when it is unlimited): the
// usual default, far more than the pipeline's threads use, and the same on
// every machine, so that a refusal says the same everywhere.
constexpr std::size_t LimitedThreadStack = std::size_t{8} << 20;

// The address space a started thread takes with a stack of `stack` bytes:
// the stack, its guard page and the scratch of a jump (about 700 KB).
std::int64_t MeasureThreadBytes(std::size_t stack) {
  return static_cast<std::int64_t>(stack) + (std::int64_t{1} << 20);
}

// Under an address-space limit: every thread's allocations in the one main
// malloc arena (glibc would otherwise reserve 64 MiB of address space for
// each thread that allocates, not counted by the plan) and stacks of
// LimitedThreadStack. Returns whether both are so.
bool ConfineThreads() {
#if defined(__GLIBC__)
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool set =
      pthread_attr_setstacksize(&attributes, LimitedThreadStack) == 0 &&
      pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  return set && mallopt(M_ARENA_MAX, 1) == 1;
#else
  return false;
#endif
}

}  // namespace

std::int64_t MeasurePipelineBytes(int threads, std::int32_t valuesPerRow) {
  const auto slots = static_cast<std::int64_t>(CountPipelineSlots(threads));
  // A block of rows: about 256 KiB of text (its capacity at most twice
  // that), its draws and, for wide E rows, its values. A block of
  // candidates: a group of draws (64 KiB), the positions of at most
  // StrideDraws / K + 2 candidates and the accepted rows (at most 2 MiB:
  // fewer rows the wider they are). Either way within 4 MiB, and a block of
  // one very wide row takes what the row takes, under 64 bytes a value.
  const std::int64_t perSlot =
      (std::int64_t{4} << 20) + 64 * static_cast<std::int64_t>(valuesPerRow);
  return slots * perSlot;
}

MemoryLimits MeasureMemoryLimits() {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    limits.Physical = static_cast<std::int64_t>(pages) * pageSize;
  }
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    const std::int64_t mapped = MeasureMappedBytes();
    const auto limit = static_cast<std::int64_t>(std::min<rlim_t>(
        space.rlim_cur, std::numeric_limits<std::int64_t>::max()));
    limits.AddressRoom =
        std::max<std::int64_t>(0, limit - std::max<std::int64_t>(0, mapped));
  }
  limits.ThreadBytes = MeasureThreadBytes(FindThreadStack());
  return limits;
}

namespace {

// The buffers of a run on `threads` threads and its longest line, which is
// built whole.
std::int64_t MeasureBuffers(const GroupRequest& request, int threads) {
  return MeasureLongestLine(request.Run.ValuesPerRow, RunEnd(request)) +
         MeasurePipelineBytes(threads, request.Run.ValuesPerRow);
}

// The address space the threads of a run on `threads` threads take, and the
// room kept free.
std::int64_t MeasureStarted(const MemoryLimits& limits, int threads) {
  return limits.ThreadBytes * CountStartedThreads(threads) + ReserveBytes;
}

// Under an address-space limit: fewer threads until their buffers and
// stacks leave room for the least the rows can be held in, and a budget of
// at most the room they leave.
void FitAddressSpace(GroupRequest& request, const MemoryLimits& limits) {
  const auto spare = [&](int t) {
    return limits.AddressRoom - MeasureBuffers(request, t) -
           MeasureStarted(limits, t);
  };
  const std::int64_t budgetAsked = request.Tuning.MemoryBudget;
  request.Tuning.MemoryBudget = 0;  // the least the rows can be held in
  const std::int64_t least = MeasureHeldRows(request);
  while (request.Tuning.Threads > 1 && spare(request.Tuning.Threads) < least) {
    --request.Tuning.Threads;
  }
  request.Tuning.MemoryBudget =
      std::clamp<std::int64_t>(spare(request.Tuning.Threads), 0, budgetAsked);
}

// The plan of a run that needs `bytes` more than it can have.
MemoryPlan RefusePlan(MemoryPlan plan, std::int64_t bytes) {
  plan.Fits = false;
  plan.Shortage = DescribeShortage(bytes);
  return plan;
}

}  // namespace

MemoryPlan PlanMemory(GroupRequest& request, std::int64_t budget,
                      const MemoryLimits& limits) {
  MemoryPlan plan;
  const std::int64_t physical = limits.Physical;
  request.Tuning.MemoryBudget =
      physical > 0 && physical < budget ? physical : budget;
  if (limits.AddressRoom >= 0) FitAddressSpace(request, limits);

  const bool keep = request.Run.Distribution != Distribution::Equally &&
                    KeepsGroupRows(request);
  const std::int64_t kept = keep ? MeasureHeldRows(request) : 0;
  plan.OutOfMemory =
      keep ? DescribeShortage(AddBytes(
                 kept,
                 MeasureLongestLine(request.Run.ValuesPerRow, RunEnd(request))))
           : std::string("Not enough memory for the buffers of the group file");
  const auto needed = [&](int t) {
    return AddBytes(kept, MeasureBuffers(request, t));
  };
  while (request.Tuning.Threads > 1 && physical > 0 &&
         needed(request.Tuning.Threads) > physical / 2) {
    --request.Tuning.Threads;
  }
  const std::int64_t need = needed(request.Tuning.Threads);
  if (need < 0 || (physical > 0 && need > physical)) {
    return RefusePlan(plan, need);
  }
  if (limits.AddressRoom >= 0) {
    const std::int64_t total =
        AddBytes(AddBytes(MeasureHeldRows(request),
                          MeasureBuffers(request, request.Tuning.Threads)),
                 MeasureStarted(limits, request.Tuning.Threads));
    if (total < 0 || total > limits.AddressRoom) {
      return RefusePlan(plan, total);
    }
  }
  return plan;
}

MemoryPlan PlanRunMemory(GroupRequest& request, std::int64_t budget) {
  MemoryLimits limits = MeasureMemoryLimits();
  if (limits.AddressRoom >= 0 && ConfineThreads()) {
    limits.ThreadBytes = MeasureThreadBytes(LimitedThreadStack);
  }
  return PlanMemory(request, budget, limits);
}

}  // namespace groupsynth
