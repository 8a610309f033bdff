// A soak of the built program: a few hundred runs with parameters drawn from
// a fixed seed, good and bad mixed. Each run must end with the status its
// parameters call for; a failed or refused run leaves no file behind; a
// complete run leaves exactly the file it was asked for, with the documented
// layout, and running it again with the same seed gives the same bytes, with
// any thread count where the program takes --threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "generate/jitter.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

constexpr int Runs = 300;

struct Share {
  const char* Text;
  bool Usable;  // a finite number the run accepts
  float Value;
  const char* Warning = "";  // on standard error, when usable
};

struct SoakRun {
  std::vector<std::string> Arguments;
  int Status;
  std::string Errors;  // standard error: the share's warning
  std::int32_t Dimension;
  std::int32_t Amount;
  float Share;
};

// Draws one run's arguments and works out what it must do.
SoakRun DrawRun(std::mt19937& engine) {
  static const Share shares[] = {
      {"0", true, 0.0f},
      {"0.25", true, 0.25f},
      {"0.7", true, 0.7f},
      {"1", true, 1.0f},
      {"1.5", true, 1.5f,
       "RangePercentage 1.5 is above 1: every row is a range row\n"},
      {"-0.3", true, -0.3f,
       "RangePercentage -0.3 is below 0: no row is a range row\n"},
      {"0.29x", true, 0.29f, "RangePercentage \"0.29x\" read as 0.29\n"},
      {"abc", false, 0.0f},
      {"inf", false, 0.0f},
  };
  static const char* const letters[] = {"E", "C", "A", "e", "c",
                                        "a", "x", "5", " "};
  static const char* const names[] = {"g.txt", "g.txt",         "g.txt",
                                      "g.txt", "missing/g.txt", "."};
  auto pick = [&engine](int n) {
    return static_cast<int>(engine() % static_cast<unsigned>(n));
  };
  const std::int32_t dimension = pick(14) - 1;  // -1 to 12
  const std::int32_t amount = pick(203) - 2;    // -2 to 200
  const Share& share = shares[pick(9)];
  const std::string letter = letters[pick(9)];
  const std::string name = names[pick(6)];
  const std::uint32_t seed = engine();

  SoakRun run;
  run.Arguments = {"--seed",
                   std::to_string(seed),
                   std::to_string(dimension),
                   std::to_string(amount),
                   share.Text,
                   letter,
                   name};
  run.Dimension = dimension;
  run.Amount = amount;
  run.Share = share.Value;
  run.Errors = share.Usable ? share.Warning : "";
  const bool knownLetter =
      std::string("ECAeca").find(letter[0]) != std::string::npos;
  if (!share.Usable || amount <= 0 || dimension + 1 < 2 || !knownLetter) {
    run.Status = 2;
  } else if (name != "g.txt") {
    run.Status = 1;
  } else {
    run.Status = 0;
  }
  return run;
}

// Checks the layout of a complete group file.
void CheckGroups(const std::string& groups, const SoakRun& run) {
  const std::int32_t ranges = CountRangeRows(run.Amount, run.Share);
  std::istringstream lines(groups);
  std::int32_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream columns(line);
    std::string column;
    std::getline(columns, column, '\t');
    ASSERT_EQ(column, std::to_string(number));
    std::int32_t count = 0;
    for (; std::getline(columns, column, '\t'); ++count) {
      const bool range = count == 0 && number <= ranges;
      const std::size_t dash = column.find('-');
      ASSERT_EQ(dash != std::string::npos, range) << line;
      for (const std::string& value :
           range ? std::vector<std::string>{column.substr(0, dash),
                                            column.substr(dash + 1)}
                 : std::vector<std::string>{column}) {
        const double v = std::strtod(value.c_str(), nullptr);
        ASSERT_TRUE(v >= 0.95 && v <= 100.05) << line;
      }
    }
    ASSERT_EQ(count, run.Dimension) << line;
  }
  EXPECT_EQ(number, run.Amount);
}

// Whether the built program takes the option --threads; the soak then also
// checks that every thread count writes the same file.
bool TakesThreads() {
  return RunProgram({"--threads", "2", "--version"}).Status == 0;
}

TEST(SoakTest, RandomRunsEndAsTheirParametersSay) {
  const std::string folder = MakeScratchFolder();
  std::mt19937 engine(20260107);
  const bool threads = TakesThreads();
  if (!threads) {
    std::printf("no --threads option: thread counts are not compared\n");
  }
  int complete = 0;
  for (int i = 0; i < Runs; ++i) {
    const SoakRun run = DrawRun(engine);
    SCOPED_TRACE(testing::Message() << "run " << i << ": "
                                    << testing::PrintToString(run.Arguments));
    const ProgramResult result = RunProgram(run.Arguments, "", folder);
    ASSERT_EQ(result.Status, run.Status) << result.Output;
    EXPECT_EQ(result.Errors, run.Errors);
    if (run.Status != 0) {
      ASSERT_TRUE(ListFolder(folder).empty());
      continue;
    }
    ++complete;
    ASSERT_EQ(ListFolder(folder), std::vector<std::string>{"g.txt"});
    const std::string groups = ReadFile(folder + "/g.txt");
    CheckGroups(groups, run);
    if (i % 10 == 0) {
      ASSERT_EQ(RunProgram(run.Arguments, "", folder).Status, 0);
      EXPECT_EQ(ReadFile(folder + "/g.txt"), groups) << "not reproduced";
    }
    if (threads && i % 5 == 0) {
      for (const char* count : {"1", "2", "8"}) {
        std::vector<std::string> arguments = {"--threads", count};
        arguments.insert(arguments.end(), run.Arguments.begin(),
                         run.Arguments.end());
        ASSERT_EQ(RunProgram(arguments, "", folder).Status, 0) << count;
        EXPECT_EQ(ReadFile(folder + "/g.txt"), groups)
            << "--threads " << count << " writes another file";
      }
    }
    RemoveFolder(folder + "/g.txt");
  }
  // The draw is fixed, so this only guards against a change of it that
  // would leave the soak with hardly any complete run.
  EXPECT_GE(complete, Runs / 10);
  RemoveFolder(folder);
}

}  // namespace

}  // namespace groupsynth
