// What this process's memory looks like from inside, for the plans that
// fit a run, or the skyline of inspect, within an address-space limit
// (ulimit -v): the address space it has mapped already and the stack a new
// thread gets. Linux (/proc/self/statm) and glibc (the default thread
// attributes); elsewhere the figures say they are unknown or take the
// usual default.
#ifndef GROUPSYNTH_BASE_PROCESS_MEMORY_H_
#define GROUPSYNTH_BASE_PROCESS_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace groupsynth {

// The address space this process has mapped (its code, libraries, stacks
// and heap), or -1 when it cannot be read.
std::int64_t MeasureMappedBytes();

// The stack size a new thread gets: glibc's default (from RLIMIT_STACK), or
// 8 MiB where it cannot be asked.
std::size_t FindThreadStack();

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_PROCESS_MEMORY_H_
