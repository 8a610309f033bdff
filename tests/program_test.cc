// End-to-end runs of the built program: console text, exit status and the
// group file, for every way a run can end.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/testing/run_program.h"

namespace {

// Runs the built program as a child process and checks its exit status, console text and the files
// it leaves behind. Every test gets a scratch folder of its own, and relative output names such as
// out.txt land there, so a folder listing shows exactly what a run created. Runs within one test
// share that folder, so a file left by one run is still there for the next. The tests expect
// status 0 for success, 2 for refused arguments and 1 for a run that fails later, with the same
// text and files whatever the thread count.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder(); }
  void TearDown() override { RemoveFolder(folder_); }
  std::string Path(const std::string& name) const {
    return folder_ + "/" + name;
  }
  ProgramResult Run(const std::vector<std::string>& arguments,
                    const std::string& input = "") {
    return RunProgram(arguments, input, folder_);
  }
  std::string folder_;
};

TEST_F(ProgramTest, ReproducesTheStoredExamplesByteForByte) {
  for (const char* name : {"equally-2d", "correlated-4d", "anti-3d"}) {
    SCOPED_TRACE(name);
    const ExampleRun example = LoadExample(name);
    const ProgramResult result = Run(example.Arguments);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output, example.Console);
    EXPECT_EQ(ReadFile(Path("groups.txt")), example.Groups);
    // Comparing the whole listing also catches a temporary file left beside the result.
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"groups.txt"});
  }
}

TEST_F(ProgramTest, ExamplesAreTheSameForEveryThreadCount) {
  for (const char* name : {"equally-2d", "correlated-4d", "anti-3d"}) {
    for (const char* threads : {"1", "2", "3", "16"}) {
      SCOPED_TRACE(std::string(name) + " --threads " + threads);
      ExampleRun example = LoadExample(name);
      // The option goes in front of the stored arguments, while the expected console text and
      // groups stay those of the stored example, so the thread count may not show in either.
      example.Arguments.insert(example.Arguments.begin(),
                               {"--threads", threads});
      const ProgramResult result = Run(example.Arguments);
      EXPECT_EQ(result.Status, 0);
      EXPECT_EQ(result.Output, example.Console);
      EXPECT_EQ(ReadFile(Path("groups.txt")), example.Groups);
    }
  }
}

TEST_F(ProgramTest, LargerRunsAreTheSameForEveryThreadCount) {
  // Enough rows for many blocks in every pass, with range rows.
  const std::vector<std::vector<std::string>> runs = {
      {"5", "60000", "0.3", "E"},
      {"1", "150000", "1", "e"},
      {"5", "30000", "0.5", "C"},
      {"8", "20000", "0.25", "A"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run[0] + " " + run[1] + " " + run[3]);
    std::string first;
    // The empty string stands for leaving the option out, so the default thread count produces the
    // reference that 1, 2 and 3 threads are compared with.
    for (const char* threads : {"", "1", "2", "3"}) {
      std::vector<std::string> arguments = {"--seed", "4242"};
      if (*threads != '\0') {
        arguments.push_back(std::string("--threads=") + threads);
      }
      arguments.insert(arguments.end(), run.begin(), run.end());
      arguments.push_back("out.txt");
      const ProgramResult result = Run(arguments);
      ASSERT_EQ(result.Status, 0) << result.Output;
      const std::string groups = ReadFile(Path("out.txt"));
      // An empty string means there is no reference yet. The assertion below keeps that true: if
      // an empty file were accepted, each later run would become the reference and nothing would
      // be compared.
      if (first.empty()) {
        first = groups;
        ASSERT_FALSE(first.empty());
      } else {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both large files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(groups == first) << "--threads " << threads << " differs";
      }
    }
  }
}

TEST_F(ProgramTest, RefusesThreadCountsThatAreNotAPositiveNumber) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } cases[] = {
      {{"--threads", "0"}, "--threads needs a whole number from 1 to 256, not \"0\"\n"},
      {{"--threads=-2"}, "--threads needs a whole number from 1 to 256, not \"-2\"\n"},
      {{"--threads", "257"}, "--threads needs a whole number from 1 to 256, not \"257\"\n"},
      {{"--threads=4x"}, "--threads needs a whole number from 1 to 256, not \"4x\"\n"},
      {{"--threads="}, "--threads needs a whole number from 1 to 256, not \"\"\n"},
      {{"--threads", "99999999999999999999"},
       "--threads needs a whole number from 1 to 256, not \"99999999999999999999\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.Arguments;
    // Five valid arguments follow, so the thread count is the only thing the program can object
    // to.
    for (const char* a : {"2", "10", "0.5", "E", "out.txt"}) arguments.push_back(a);
    SCOPED_TRACE(arguments[0]);
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output, c.Message);
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
  // With the option last there is no value to quote, which has its own message. In front of the
  // other arguments it would take "2" as its value.
  const ProgramResult missing = Run({"2", "10", "0.5", "E", "out.txt", "--threads"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Output,
            "--threads needs a value: a whole number from 1 to 256\n");
}

TEST_F(ProgramTest, AFailedWriteEndsTheRunOnEveryThreadCount) {
  for (const char* threads : {"1", "4"}) {
    for (const char* letter : {"E", "C"}) {
      SCOPED_TRACE(std::string(letter) + " --threads " + threads);
      // On Linux /dev/full can be opened, but every write to it fails with ENOSPC, so the failure
      // comes from writing and not from opening.
      const ProgramResult result = Run({"--seed", "1", "--threads", threads,
                                        "3", "100000", "0.2", letter,
                                        "/dev/full"});
      EXPECT_EQ(result.Status, 1);
      // Only the E runs print this line, and it comes before the error. The number is the
      // dimension argument plus one: 3 gives 4.
      const std::string trace = *letter == 'E'
                                    ? "Inside GenerateDataEqually, Dimensions is 4\n"
                                    : "";
      EXPECT_EQ(result.Output,
                trace + "Cannot write group file \"/dev/full\": No space left "
                        "on device\n");
    }
  }
}

TEST_F(ProgramTest, AWriteThatFailsHalfwayLeavesNoFileOnEveryThreadCount) {
  // The blocks of a regular file are written by several threads at their
  // offsets; one of them failing must still end the run cleanly.
  WriteFile(Path("out.txt"), "earlier content\n");
  for (const char* threads : {"1", "2", "4"}) {
    for (const char* letter : {"E", "A"}) {
      SCOPED_TRACE(std::string(letter) + " --threads " + threads);
      // The limit of 1,048,576 bytes leaves about 5 bytes for each of the 200,000 rows, so the
      // file outgrows it partway. The message expected below is the text of EFBIG, which a write
      // returns only when SIGXFSZ does not end the process first.
      const ProgramResult result = RunProgramWithLimit(
          {"--seed", "1", "--threads", threads, "3", "200000", "0.2", letter,
           "out.txt"},
          folder_, RLIMIT_FSIZE, 1 << 20);
      EXPECT_EQ(result.Status, 1);
      const std::string trace = *letter == 'E'
                                    ? "Inside GenerateDataEqually, Dimensions is 4\n"
                                    : "";
      EXPECT_EQ(result.Output, trace + "Cannot write group file \"out.txt\": "
                                       "File too large\n");
      EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"out.txt"});
      EXPECT_EQ(ReadFile(Path("out.txt")), "earlier content\n");
    }
  }
}

TEST_F(ProgramTest, RunningOutOfMemoryForTheRowsLeavesNoFile) {
  // 12,000,000 rows of six values need 576 MB of accepted rows, more than a
  // 400 MB address space holds.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    // The expected byte count is 12,000,000 rows * 6 values * 8 bytes = 576,000,000, against a
    // limit of 419,430,400. It is the same for 1 and 4 threads.
    const ProgramResult result = RunProgramWithLimit(
        {"--seed", "1", "--threads", threads, "5", "12000000", "0.1", "C",
         "out.txt"},
        folder_, RLIMIT_AS, 400u << 20);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output,
              "Not enough memory for the group table: 576000000 bytes asked "
              "for\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

TEST_F(ProgramTest, ThreadsThatCannotStartEndTheRunCleanly) {
  // 64 thread stacks do not fit in 100 MB of address space.
  for (const char* letter : {"E", "C"}) {
    SCOPED_TRACE(letter);
    // The limit leaves about 1.6 MB of address space per thread, while a Linux thread stack
    // commonly reserves 8 MB. The rows themselves are small, 100,000 * 4 * 8 bytes = 3.2 MB, so
    // memory for them is not what runs out.
    const ProgramResult result = RunProgramWithLimit(
        {"--seed", "1", "--threads", "64", "3", "100000", "0.2", letter,
         "out.txt"},
        folder_, RLIMIT_AS, 100u << 20);
    EXPECT_EQ(result.Status, 1);
    const std::string trace =
        *letter == 'E' ? "Inside GenerateDataEqually, Dimensions is 4\n" : "";
    EXPECT_EQ(result.Output,
              trace + "Cannot start 64 threads: Resource temporarily "
                      "unavailable (--threads sets fewer)\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

TEST_F(ProgramTest, HelpDescribesTheThreadOption) {
  const ProgramResult result = Run({"--help"});
  EXPECT_EQ(result.Status, 0);
  // Only the option's spelling is looked for, so the rest of the help text can change freely.
  EXPECT_NE(result.Output.find("--threads N"), std::string::npos);
}

TEST_F(ProgramTest, ARowWithoutAcceptedCandidateFailsOnEveryThreadCount) {
  // At Dimension 100 practically no anti-correlated candidate is accepted.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    // The fixed seed makes the candidates repeatable, and both thread counts must name the same
    // row in the message.
    const ProgramResult result =
        Run({"--seed", "5", "--threads", threads, "100", "3", "0", "A", "out.txt"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output,
              "Row 1 found no accepted candidate in 1000000 tries; use a lower "
              "dimension\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

}  // namespace
