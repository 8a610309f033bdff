#include "base/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "base/decimal.h"

namespace groupsynth {

namespace {

// The CPUs of the calling thread's affinity mask, or the hardware threads
// when the mask cannot be read (at least 1).
int CountAffinityCpus() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(std::min(hardware, 1u << 20)) : 1;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

// Reads a decimal number from the start of `text`, moving past it; false
// when there is none or it does not fit.
bool TakeNumber(std::string_view& text, std::int64_t& value) {
  const std::size_t digits = CountLeadingDigits(text);
  const std::optional<std::int64_t> number =
      ParseDecimal<std::int64_t>(text.substr(0, digits), 0, INT64_MAX);
  if (!number) return false;
  value = *number;
  text.remove_prefix(digits);
  return true;
}

// The cgroup v2 path of this process ("0::/PATH" in /proc/self/cgroup) below
// the cgroup2 mount (from /proc/self/mountinfo): the cpu.max files of its
// cgroup and of every one above it, or none when there is no such cgroup.
std::vector<std::string> ListCpuMaxFiles() {
  std::string mount;
  std::istringstream mounts(ReadSmallFile("/proc/self/mountinfo"));
  for (std::string line; std::getline(mounts, line);) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos ||
        line.compare(dash + 3, 8, "cgroup2 ") != 0) {
      continue;
    }
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root;
    fields >> id >> parent >> device >> root >> mount;
    break;
  }
  std::string path;
  std::istringstream groups(ReadSmallFile("/proc/self/cgroup"));
  for (std::string line; std::getline(groups, line);) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  std::vector<std::string> files;
  if (mount.empty() || path.empty() || path[0] != '/') return files;
  for (;;) {
    files.push_back(mount + (path == "/" ? "" : path) + "/cpu.max");
    if (path == "/") break;
    path.resize(std::max<std::size_t>(1, path.rfind('/')));
  }
  return files;
}

}  // namespace

int ReadCpuMaxQuota(std::string_view text) {
  std::int64_t quota = 0;
  std::int64_t period = 0;
  if (!TakeNumber(text, quota) || text.empty() || text[0] != ' ') return 0;
  text.remove_prefix(1);
  if (!TakeNumber(text, period) || quota <= 0 || period <= 0) return 0;
  if (!text.empty() && text != "\n") return 0;
  const std::int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<int>(std::min<std::int64_t>(cpus, 1 << 20));
}

int CountUsableCpusUnder(const std::vector<std::string>& cpuMaxFiles) {
  int cpus = CountAffinityCpus();
  for (const std::string& file : cpuMaxFiles) {
    const int quota = ReadCpuMaxQuota(ReadSmallFile(file));
    if (quota > 0) cpus = std::min(cpus, quota);
  }
  return cpus;
}

int CountUsableCpus() { return CountUsableCpusUnder(ListCpuMaxFiles()); }

}  // namespace groupsynth
