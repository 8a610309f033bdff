// The console dialogue of the built program: answers from a pipe and from a
// real terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// In the order the program asks, so that an index is also the step of the dialogue. They are
// compared byte for byte, including the single leading space of the fourth.
const char* const Prompts[] = {
    "  Enter Dimension of Data Table : ",
    "  Enter Number of groups (Rows) to be generated: ",
    "  Enter Percentage of range: ",
    " Enter your choice (E, C, or A) : ",
    "  Enter File name: ",
};

class DialogueProgramTest : public ProgramFolderTest {};

TEST_F(DialogueProgramTest, AnswersGiveTheSameFileAsTheCommandLine) {
  // The reference file: the same seed and parameters given as arguments, with no dialogue.
  ASSERT_EQ(RunProgram({"--seed", "17", "3", "100", "0.1", "c", "cli.txt"}, "",
                       folder_)
                .Status,
            0);
  // The same answers once on a line each and once all on one line; only the file name differs, so
  // both results can be compared with cli.txt.
  for (const char* input :
       {"3\n100\n0.1\nc\nlines.txt\n", "3 100 0.1 c oneline.txt\n"}) {
    const ProgramResult result = RunProgram({"--seed", "17"}, input, folder_);
    EXPECT_EQ(result.Status, 0);
    // A pipe echoes nothing, so the closing message follows the last prompt directly.
    const std::string tail = std::string(Prompts[4]) + "generation complete\n";
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap
    // around and substr would throw.
    ASSERT_GE(result.Output.size(), tail.size());
    EXPECT_EQ(result.Output.substr(result.Output.size() - tail.size()), tail);
  }
  const std::string expected = ReadFile(folder_ + "/cli.txt");
  EXPECT_EQ(ReadFile(folder_ + "/lines.txt"), expected);
  EXPECT_EQ(ReadFile(folder_ + "/oneline.txt"), expected);
}

TEST_F(DialogueProgramTest, TheRestOfALetterAnswerIsTheFileName) {
  // "A" answers the choice and the "nti" left in the input becomes the file name. No newline
  // follows it, so the end of the input also completes a name.
  const ProgramResult result =
      RunProgram({"--seed", "4"}, "2\n10\n0.2\nAnti", folder_);
  EXPECT_EQ(result.Status, 0);
  ASSERT_EQ(
      RunProgram({"--seed", "4", "2", "10", "0.2", "A", "cli.txt"}, "", folder_)
          .Status,
      0);
  EXPECT_EQ(ReadFile(folder_ + "/nti"), ReadFile(folder_ + "/cli.txt"));
}

TEST_F(DialogueProgramTest, ABadNumberIsAskedAgain) {
  const ProgramResult result =
      RunProgram({"--seed", "4"}, "two\n2\n10\n0.2\nE\nf.txt\n", folder_);
  EXPECT_EQ(result.Status, 0);
  // "two" brings the message and the first prompt again, and the "2" then leads on to the second
  // prompt. The message begins with a newline because the prompt leaves its line open.
  EXPECT_NE(result.Output.find(
                std::string(Prompts[0]) +
                "\nDimension must be a whole number from -2147483648 to "
                "2147483647\n" +
                Prompts[0] + Prompts[1]),
            std::string::npos);
  EXPECT_TRUE(FileExists(folder_ + "/f.txt"));
}

TEST_F(DialogueProgramTest, EndOfInputAtAnyStepWritesNothing) {
  // The inputs stop after none, one, two, three and four of the five answers.
  const char* inputs[] = {"", "3\n", "3\n10\n", "3\n10\n0.2\n",
                          "3\n10\n0.2\nE\n"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    const ProgramResult result = RunProgram({}, input, folder_);
    EXPECT_EQ(result.Status, 2);
    const std::string last =
        "\nInput ended before all run parameters were given\n";
    ASSERT_GE(result.Output.size(), last.size());
    EXPECT_EQ(result.Output.substr(result.Output.size() - last.size()), last);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{});
  }
}

// Reads from `fd` until `text` has appeared after `from` in `seen`, or the
// time runs out. Returns whether it appeared.
bool AwaitText(int fd, std::string& seen, std::size_t& from,
               const std::string& text) {
  // One deadline for the whole call, so output that trickles in cannot extend the wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Searches everything gathered so far, not just the latest read, so a prompt split over two
    // reads is still found.
    const std::size_t at = seen.find(text, from);
    if (at != std::string::npos) {
      // Moves past the match, so the next call cannot be satisfied by text already accounted for.
      from = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file or an error, as when the program has exited and its side of the terminal is
    // closed, fails at once instead of using up the time.
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

// On a terminal each prompt is on the screen before the program waits for
// its answer: the answer is only typed once its prompt has been read.
TEST_F(DialogueProgramTest, EachPromptIsShownBeforeTheProgramWaits) {
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error; the parent reads and
  // types through `terminal`.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  // The child must leave by execl or _exit; returning from here would run the remaining tests a
  // second time in the copied process.
  if (child == 0) {
    if (chdir(folder_.c_str()) != 0) _exit(127);
    execl(GROUPSYNTH_BINARY, GROUPSYNTH_BINARY, "--seed", "8",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const char* answers[] = {"2\n", "5\n", "0.4\n", "a\n", "pts.txt\n"};
  std::string seen;
  std::size_t from = 0;
  for (int step = 0; step < 5; ++step) {
    // The terminal also echoes the typed answers into `seen`; the search simply passes over them.
    ASSERT_TRUE(AwaitText(terminal, seen, from, Prompts[step]))
        << "prompt " << step << " not shown; screen so far:\n"
        << seen;
    const std::string answer = answers[step];
    ASSERT_EQ(write(terminal, answer.data(), answer.size()),
              static_cast<ssize_t>(answer.size()));
  }
  EXPECT_TRUE(AwaitText(terminal, seen, from, "generation complete"));
  int status = 0;
  // Waits before closing: closing this side first would hang up the terminal, and the signal could
  // end the program before its normal exit.
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(FileExists(folder_ + "/pts.txt"));
}

}  // namespace

}  // namespace groupsynth
