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
