// How many threads a command starts when --threads does not say: the CPUs
// this process may run on, not the machine's. Those are the CPUs of its
// affinity mask (sched_getaffinity: taskset, a batch system's binding, a
// container's cpuset), and no more than the CPU quota of its cgroup v2 (or
// of one above it) where a cpu.max file sets one: quota / period, rounded
// up (150000 per 100000 gives 2), as Rust's available_parallelism and Go's
// runtime count them. Linux only; elsewhere, or when nothing can be read,
// the hardware threads.
#ifndef GROUPSYNTH_BASE_USABLE_CPUS_H_
#define GROUPSYNTH_BASE_USABLE_CPUS_H_

#include <string>
#include <string_view>
#include <vector>

namespace groupsynth {

// The CPUs this process may use, as above: at least 1.
int CountUsableCpus();

// The same, with the quotas read from the cpu.max files `cpuMaxFiles`
// (the smallest counts; a file that is missing, unreadable or says "max"
// sets none). CountUsableCpus passes the files of the process's cgroup and
// of every cgroup above it.
int CountUsableCpusUnder(const std::vector<std::string>& cpuMaxFiles);

// The whole CPUs that the text of a cpu.max file allows, rounded up
// ("150000 100000" gives 2, "50000 100000" gives 1), or 0 when it sets no
// quota ("max 100000") or is not of that form.
int ReadCpuMaxQuota(std::string_view text);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_USABLE_CPUS_H_
