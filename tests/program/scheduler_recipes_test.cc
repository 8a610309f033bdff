// The recipes in docs/recipes/ for generating one data set on many machines,
// run as they stand against real schedulers on this machine: a single-node
// Slurm cluster started by the test, and GNU parallel with ":" (this
// machine) as its only host. Each joins its parts and must give the whole
// run's bytes; a stage that fails must fail the recipe with a message and
// leave OUT as it was, and a rerun in the same folder must work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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

// Writes into `folder` a program that runs the built groupsynth, but fails
// (status 3, one line on standard error) when its arguments hold `failWith`
// ("--slice 2/", say); returns its path.
std::string WriteFailingProgram(const std::string& folder,
                                const std::string& failWith) {
  const std::string path = folder + "/failing-groupsynth";
  WriteFile(path, "#!/bin/bash\ncase \" $* \" in *\" " + failWith +
                      "\"*) echo \"failing on purpose\" >&2; exit 3;; "
                      "esac\nexec '" +
                      std::string(GROUPSYNTH_BINARY) + "' \"$@\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

// The files of `folder` whose names begin with `prefix`.
std::vector<std::string> FilesBeginningWith(const std::string& folder,
                                            const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& name : ListFolder(folder)) {
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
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
  // The jobs' logs show their progress, a line as each pass ends.
  const std::string index =
      ReadFile(cluster.Folder() + "/work/logs/index-2.txt");
  EXPECT_EQ(index.rfind("progress: ", 0), 0u) << index;
  EXPECT_NE(index.find(" candidates  100%  "), std::string::npos) << index;
  EXPECT_TRUE(index.ends_with("\nindex slice 2 of 3 complete\n")) << index;
  const std::string part = ReadFile(cluster.Folder() + "/work/logs/part-3.txt");
  EXPECT_EQ(part.rfind("progress: 40,000 of 40,000 rows  100%  ", 0), 0u)
      << part;
  EXPECT_TRUE(part.ends_with("\ngeneration complete\n")) << part;
  // The parts are removed once the joined file holds them.
  EXPECT_FALSE(FileExists(cluster.Folder() + "/work/parts"));
  EXPECT_EQ(FilesBeginningWith(cluster.Folder(), "joined.txt."),
            std::vector<std::string>{});
}

// A run of a recipe in a table of failures: the program its tasks run fails
// where FailWith says, or is the built one.
struct FailureCase {
  const char* Name;
  const char* FailWith;  // WriteFailingProgram's; nullptr: the built one
  std::string Settings;
  std::string Message;  // in standard error; empty: the run succeeds
};

// The program the tasks of case `c` run.
std::string ProgramFor(const std::string& folder, const FailureCase& c) {
  return c.FailWith == nullptr ? std::string(GROUPSYNTH_BINARY)
                               : WriteFailingProgram(folder, c.FailWith);
}

// What OUT holds before a run, which a failed run must leave as it is.
constexpr const char* EarlierOut = "the good file of an earlier run\n";

TEST(SchedulerRecipesTest, TheSlurmRecipeFailsLoudlyAndKeepsOut) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.Error();
  const std::string folder = cluster.Folder();
  const std::string expected =
      GenerateWhole(folder, "9", {"4", "30000", "0.2", "C"});
  const std::string tooMany = std::to_string(cluster.Cores() + 1);
  // A run that fails ends with status 1.
  const FailureCase cases[] = {
      {"more CPUs than a node has", nullptr, "SLICES=2 PARTS=3 CPUS=" + tooMany,
       "CPUS=" + tooMany + " is more than the " +
           std::to_string(cluster.Cores()) + " CPUs of the largest node"},
      {"an index task fails", "--slice 2/", "SLICES=3 PARTS=3 CPUS=1",
       "index slices failed: 2 (see work/logs/index-K.txt)"},
      {"a part fails", "--part 2/", "SLICES=3 PARTS=3 CPUS=1",
       "parts failed: 2 (see work/logs/part-K.txt)"},
      // Again in the same folder, with another number of slices.
      {"a rerun", nullptr, "SLICES=2 PARTS=3 CPUS=1", ""},
  };
  WriteFile(folder + "/joined.txt", EarlierOut);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string program = ProgramFor(folder, c);
    const ProgramResult result = cluster.RunCommand(
        "SEED=9 RUN='4 30000 0.2 C' " + c.Settings + " GROUPSYNTH='" + program +
        "' WORK=work OUT=joined.txt timeout 300 bash '" +
        Recipe("slurm-index-and-parts.sh") + "'");
    EXPECT_EQ(result.Status, c.Message.empty() ? 0 : 1)
        << result.Output << result.Errors << cluster.DescribeLogs();
    if (!c.Message.empty()) {
      EXPECT_NE(result.Errors.find(c.Message), std::string::npos)
          << result.Errors;
      EXPECT_EQ(ReadFile(folder + "/joined.txt"), EarlierOut);
    } else {
      EXPECT_TRUE(ReadFile(folder + "/joined.txt") == expected);
    }
    EXPECT_EQ(FilesBeginningWith(folder, "joined.txt."),
              std::vector<std::string>{});
  }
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
    // Nothing left beside OUT but the recipe's work folder (the index).
    EXPECT_EQ(ListFolder(folder),
              (std::vector<std::string>{"groupsynth-work", "joined.txt",
                                        "whole.txt"}));
    RemoveFolder(folder + "/joined.txt");
    RemoveFolder(folder + "/index");
  }
  RemoveFolder(folder);
}

TEST(SchedulerRecipesTest, TheGnuParallelRecipesFailLoudlyAndKeepOut) {
  ASSERT_EQ(RunShell("command -v parallel").Status, 0)
      << "GNU parallel is missing; scripts/setup.sh installs it";
  const std::string folder = MakeScratchFolder();
  const std::string expected =
      GenerateWhole(folder, "4", {"3", "20000", "0.3", "A"});
  const FailureCase cases[] = {
      {"an index task fails", "--slice 2/", "SLICES=3 PARTS=3",
       "the index stage failed; OUT not written"},
      {"a part fails", "--part 3/", "SLICES=3 PARTS=3",
       "the parts failed; OUT not written"},
      {"a work folder the recipe did not make", nullptr,
       "SLICES=2 PARTS=3 WORK=.",
       ". exists and was not made by this recipe; set WORK"},
      {"a run", nullptr, "SLICES=3 PARTS=3", ""},
      // Again in the same folder, with another number of slices.
      {"a rerun", nullptr, "SLICES=2 PARTS=4", ""},
  };
  for (const char* recipe : {"parallel-parts.sh", "parallel-stream.sh"}) {
    WriteFile(folder + "/joined.txt", EarlierOut);
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(recipe) + ": " + c.Name);
      const std::string program = ProgramFor(folder, c);
      const ProgramResult result = RunShell(
          "cd '" + folder + "' && HOSTS=: SEED=4 RUN='3 20000 0.3 A' " +
          c.Settings + " GROUPSYNTH='" + program +
          "' OUT=joined.txt timeout 300 bash '" + Recipe(recipe) + "'");
      if (c.Message.empty()) {
        EXPECT_EQ(result.Status, 0) << result.Output << result.Errors;
        EXPECT_TRUE(ReadFile(folder + "/joined.txt") == expected);
        // The tasks' progress, a line as each pass ends.
        EXPECT_NE(result.Errors.find(" candidates  100%  "), std::string::npos)
            << result.Errors;
        EXPECT_NE(result.Errors.find(" rows  100%  "), std::string::npos)
            << result.Errors;
      } else {
        EXPECT_EQ(result.Status, 1) << result.Output << result.Errors;
        EXPECT_NE(result.Errors.find(c.Message), std::string::npos)
            << result.Errors;
        EXPECT_EQ(ReadFile(folder + "/joined.txt"), EarlierOut);
      }
      EXPECT_EQ(FilesBeginningWith(folder, "joined.txt."),
                std::vector<std::string>{});
      EXPECT_EQ(FilesBeginningWith(folder + "/groupsynth-work", "part"),
                std::vector<std::string>{});
      RemoveFolder(folder + "/failing-groupsynth");
    }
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
