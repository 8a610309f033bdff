// The default thread count: the CPUs of the affinity mask, within a cgroup's
// cpu.max quota, counted in a child process whose mask the test sets.
#include "base/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace groupsynth {

namespace {

TEST(UsableCpusTest, ACpuMaxTextGivesWholeCpusRoundedUp) {
  const struct {
    const char* Text;
    int Cpus;
  } cases[] = {
      {"150000 100000\n", 2},  // one and a half CPUs: two threads
      {"100000 100000\n", 1},
      {"50000 100000\n", 1},
      {"1000 100000", 1},
      {"800000 100000\n", 8},
      {"max 100000\n", 0},  // no quota
      {"0 100000\n", 0},
      {"-5 100000\n", 0},
      {"150000\n", 0},
      {"150000 0\n", 0},
      {"150000 100000 x", 0},
      {"", 0},
      {"99999999999999999999 1\n", 0},  // does not fit
      {"4000000000 1\n", 1 << 20},      // capped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadCpuMaxQuota(c.Text), c.Cpus) << '"' << c.Text << '"';
  }
}

// Runs `count` in a child process whose affinity mask holds the first
// `cpus` CPUs of this process's mask; returns what it counted, or -1.
int CountInChild(int cpus, const std::function<int()>& count) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return -1;
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &some);
      ++taken;
    }
  }
  const pid_t child = fork();
  if (child == 0) {
    if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(255);
    _exit(std::min(count(), 254));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 255) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(UsableCpusTest, TheAffinityMaskAndTheQuotaBoundTheCount) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  const int available = CPU_COUNT(&mine);
  if (available < 2) GTEST_SKIP() << "needs 2 CPUs, has " << available;
  const std::string folder = MakeScratchFolder();
  WriteFile(folder + "/half", "50000 100000\n");
  WriteFile(folder + "/one-and-a-half", "150000 100000\n");
  WriteFile(folder + "/four", "350000 100000\n");
  WriteFile(folder + "/none", "max 100000\n");
  const struct {
    int Mask;
    std::vector<std::string> Files;
    int Cpus;
  } cases[] = {
      {2, {}, 2},
      {1, {}, 1},
      {2, {"none"}, 2},
      {2, {"missing"}, 2},
      {2, {"half"}, 1},
      {2, {"one-and-a-half"}, 2},  // rounded up
      {2, {"four"}, 2},            // the mask is the smaller
      {1, {"four"}, 1},
      {2, {"none", "four", "half"}, 1},  // a cgroup above sets less
  };
  for (const auto& c : cases) {
    std::vector<std::string> files;
    for (const std::string& name : c.Files)
      files.push_back(folder + "/" + name);
    EXPECT_EQ(CountInChild(c.Mask, [&] { return CountUsableCpusUnder(files); }),
              c.Cpus)
        << c.Mask << " CPUs, " << files.size() << " files";
  }
  // The process's own cgroups can only lower the mask's count.
  EXPECT_EQ(CountInChild(1, [] { return CountUsableCpus(); }), 1);
  const int two = CountInChild(2, [] { return CountUsableCpus(); });
  EXPECT_GE(two, 1);
  EXPECT_LE(two, 2);
  RemoveFolder(folder);
}

}  // namespace

}  // namespace groupsynth
