// The recipes in docs/recipes/ for generating one data set on many machines,
// run as they stand against real schedulers on this machine: a single-node
// Slurm cluster started by the test, and GNU parallel with ":" (this
// machine) as its only host. Each joins its parts and must give the whole
// run's bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/slurm_cluster.h"

namespace groupsynth {

namespace {

std::string Recipe(const std::string& name) {
  return std::string(GROUPSYNTH_DOCS_DIR) + "/recipes/" + name;
}

// The whole run that a recipe's joined file must equal.
std::string GenerateWhole(const std::string& folder, const std::string& seed,
                          const std::vector<std::string>& values) {
  std::vector<std::string> arguments = {"--seed", seed};
  arguments.insert(arguments.end(), values.begin(), values.end());
  arguments.push_back("whole.txt");
  const ProgramResult whole = RunProgram(arguments, "", folder);
  EXPECT_EQ(whole.Status, 0) << whole.Output;
  return ReadFile(folder + "/whole.txt");
}

TEST(SlurmClusterTest, RunsAJobArrayAndStopsByItsProcessIds) {
  std::vector<int> pids;
  std::string folder;
  {
    SlurmCluster cluster;
    ASSERT_TRUE(cluster.Started()) << cluster.Error();
    EXPECT_GE(cluster.Cores(), 1);
    WriteFile(cluster.Folder() + "/job.sh",
              "#!/bin/bash\n#SBATCH --job-name=probe\n"
              "echo task $SLURM_ARRAY_TASK_ID\n");
    const ProgramResult result = cluster.RunCommand(
        "timeout 120 sbatch --wait --array=1-3 --output=out-%a.txt job.sh");
    EXPECT_EQ(result.Status, 0)
        << result.Output << result.Errors << cluster.DescribeLogs();
    EXPECT_EQ(ReadFile(cluster.Folder() + "/out-2.txt"), "task 2\n");
    pids = cluster.ProcessIds();
    folder = cluster.Folder();
    for (const int pid : pids) EXPECT_EQ(kill(pid, 0), 0) << pid;
  }
  for (const int pid : pids) {
    EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " outlived the cluster";
  }
  EXPECT_FALSE(FileExists(folder));
}

TEST(SchedulerRecipesTest, TheSlurmRecipeJoinsToTheWholeRun) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.Error();
  const std::vector<std::string> values = {"6", "200000", "0.2", "A"};
  const std::string expected = GenerateWhole(cluster.Folder(), "9", values);
  const std::string command =
      "SEED=9 RUN='6 200000 0.2 A' SLICES=3 PARTS=5 CPUS=1 GROUPSYNTH='" +
      std::string(GROUPSYNTH_BINARY) +
      "' WORK=work OUT=joined.txt timeout 600 bash '" +
      Recipe("slurm-index-and-parts.sh") + "'";
  const ProgramResult result = cluster.RunCommand(command);
  ASSERT_EQ(result.Status, 0)
      << result.Output << result.Errors << cluster.DescribeLogs();
  EXPECT_TRUE(ReadFile(cluster.Folder() + "/joined.txt") == expected);
  EXPECT_EQ(ReadFile(cluster.Folder() + "/work/logs/index-2.txt"),
            "index slice 2 of 3 complete\n");
  EXPECT_EQ(ReadFile(cluster.Folder() + "/work/logs/part-3.txt"),
            "generation complete\n");
}

TEST(SchedulerRecipesTest, TheGnuParallelRecipesJoinToTheWholeRun) {
  ASSERT_EQ(RunShell("command -v parallel").Status, 0)
      << "GNU parallel is missing; scripts/setup.sh installs it";
  const std::string folder = MakeScratchFolder();
  const std::vector<std::string> values = {"5", "100000", "0.3", "C"};
  const std::string expected = GenerateWhole(folder, "4", values);
  for (const char* recipe : {"parallel-parts.sh", "parallel-stream.sh"}) {
    SCOPED_TRACE(recipe);
    const std::string command =
        "cd '" + folder +
        "' && HOSTS=: SEED=4 RUN='5 100000 0.3 C' SLICES=2 PARTS=4 " +
        "GROUPSYNTH='" + GROUPSYNTH_BINARY +
        "' OUT=joined.txt timeout 600 bash '" + Recipe(recipe) + "'";
    const ProgramResult result = RunShell(command);
    EXPECT_EQ(result.Status, 0) << result.Output << result.Errors;
    EXPECT_TRUE(ReadFile(folder + "/joined.txt") == expected);
    RemoveFolder(folder + "/joined.txt");
    RemoveFolder(folder + "/index");
  }
  RemoveFolder(folder);
}

TEST(SchedulerRecipesTest, TheDocsShowTheRecipesAsTheyStand) {
  // docs/large-runs.md shows a recipe as a block of code right after a
  // comment naming its file: the block must be the file, byte for byte.
  const std::string page =
      ReadFile(std::string(GROUPSYNTH_DOCS_DIR) + "/large-runs.md");
  ASSERT_FALSE(page.empty());
  int shown = 0;
  for (std::size_t at = page.find("<!-- recipes/"); at != std::string::npos;
       at = page.find("<!-- recipes/", at + 1)) {
    const std::size_t nameEnd = page.find(" -->\n```sh\n", at);
    ASSERT_NE(nameEnd, std::string::npos);
    const std::string name = page.substr(at + 13, nameEnd - at - 13);
    const std::size_t begin = nameEnd + 11;
    const std::size_t end = page.find("\n```\n", begin);
    ASSERT_NE(end, std::string::npos) << name;
    const std::string recipe = ReadFile(Recipe(name));
    ASSERT_FALSE(recipe.empty()) << name;
    EXPECT_EQ(page.substr(begin, end + 1 - begin), recipe) << name;
    ++shown;
  }
  EXPECT_EQ(shown, 4);
  EXPECT_NE(page.find("(recipes/parallel-stream.sh)"), std::string::npos);
}

}  // namespace

}  // namespace groupsynth
