// The progress line: its text, nothing on a standard error that is not a
// terminal, and on a pseudo-terminal a line that is drawn and cleared again,
// with the console's open line written back.
#include "cli/progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace groupsynth {

namespace {

TEST(ProgressTest, LineShowsRowsPercentageRateAndTimeLeft) {
  struct Case {
    std::int64_t Written;
    std::int64_t Total;
    double Seconds;
    const char* Line;
  };
  const Case cases[] = {
      {0, 100000000, 0.0, "  0 of 100,000,000 rows  0%"},
      {12345678, 100000000, 1.0,
       "  12,345,678 of 100,000,000 rows  12%  12.3 M rows/s  0:07 left"},
      {500, 1000, 2.0, "  500 of 1,000 rows  50%  250 rows/s  0:02 left"},
      {1000, 1000, 4.0, "  1,000 of 1,000 rows  100%  250 rows/s  0:00 left"},
      {1, 4000, 1.0, "  1 of 4,000 rows  0%  1 rows/s  1:06:39 left"},
      {999, 1000, 1.0, "  999 of 1,000 rows  99%  999 rows/s  0:00 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatProgressLine(c.Written, c.Total, c.Seconds), c.Line);
  }
  EXPECT_EQ(FormatProgressLine(3000000, 12000000, 2.0, "candidates"),
            "  3,000,000 of 12,000,000 candidates  25%  1.5 M candidates/s  "
            "0:06 left");
}

// A run long enough (several seconds on one thread) for the line to show.
const std::vector<std::string> LongRun = {
    "--threads", "1", "--seed", "4", "9", "50000000", "0.1", "E", "/dev/null"};

TEST(ProgressTest, NothingOnAStandardErrorThatIsNoTerminal) {
  const ProgramResult result = RunProgram(LongRun);
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(
      result.Output,
      "Inside GenerateDataEqually, Dimensions is 10generation complete\n");
}

// Runs the program with standard output and error on one pseudo-terminal and
// returns everything the terminal received.
std::string RunOnTerminal(std::vector<std::string> arguments, int& status) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv;
    std::string program = GROUPSYNTH_BINARY;
    argv.push_back(program.data());
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  waitpid(child, &status, 0);
  return received;
}

TEST(ProgressTest, OnATerminalALongRunShowsALineAndClearsIt) {
  int status = -1;
  const std::string shown = RunOnTerminal(LongRun, status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string trace = "Inside GenerateDataEqually, Dimensions is 10";
  // The trace, the progress drawn over it, then cleared and the trace
  // written again, which "generation complete" continues.
  EXPECT_EQ(shown.rfind(trace, 0), 0u) << shown;
  EXPECT_NE(shown.find("\r  "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 50,000,000 rows  "), std::string::npos) << shown;
  const std::string ending = "\r\x1b[K" + trace + "generation complete\r\n";
  ASSERT_GE(shown.size(), ending.size());
  EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending) << shown;
}

TEST(ProgressTest, TheLineMovesDuringTheFirstPassOfCAndA) {
  // On one thread the first pass over the candidates takes seconds (A at
  // Dimension 12 accepts few of its candidates): the line counts candidates
  // then, and rows once they are written.
  const std::vector<std::vector<std::string>> runs = {
      {"9", "8000000", "0.1", "C"}, {"12", "3000000", "0.1", "A"}};
  for (const auto& values : runs) {
    SCOPED_TRACE(values[3]);
    std::vector<std::string> arguments = {"--threads", "1", "--seed", "4"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    arguments.push_back("/dev/null");
    int status = -1;
    const std::string shown = RunOnTerminal(arguments, status);
    const std::string rows = " of " + values[1].substr(0, 1) + "," +
                             values[1].substr(1, 3) + ",000 rows  ";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::size_t candidates = shown.find(" candidates  ");
    ASSERT_NE(candidates, std::string::npos) << shown;
    EXPECT_LT(candidates, shown.find(rows)) << shown;
  }
}

TEST(ProgressTest, TheIndexStageShowsItsCandidates) {
  const std::string folder = MakeScratchFolder();
  int status = -1;
  const std::string shown =
      RunOnTerminal({"index", "--threads", "1", "--seed", "4", "--slice", "1/1",
                     "12", "3000000", "0.1", "A", folder},
                    status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(shown.find(" candidates  "), std::string::npos) << shown;
  const std::string ending = "\r\x1b[Kindex slice 1 of 1 complete\r\n";
  ASSERT_GE(shown.size(), ending.size());
  EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending) << shown;
  RemoveFolder(folder);
}

TEST(ProgressTest, QuietShowsNoLineOnATerminal) {
  std::vector<std::string> arguments = LongRun;
  arguments.insert(arguments.begin(), "--quiet");
  int status = -1;
  const std::string shown = RunOnTerminal(arguments, status);
  EXPECT_EQ(
      shown,
      "Inside GenerateDataEqually, Dimensions is 10generation complete\r\n");
}

}  // namespace

}  // namespace groupsynth
