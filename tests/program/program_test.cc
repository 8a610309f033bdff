// End-to-end runs of the built program: console text, exit status and the
// group file, for every way a run can end.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "cli/run_parameters.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// Runs the built program as a child process in the test's folder and judges it from outside: exit
// status, the texts on its two output streams, and the files it leaves behind. Status 0 stands for
// success, 2 for arguments that are refused and 1 for a run that fails after its arguments were
// accepted. Console messages are expected on standard output, but move to standard error when the
// rows themselves go there with "-". Loops within a test share one folder, so a later pass can see
// files of an earlier one. A fixed --seed makes runs comparable across thread counts.
class ProgramTest : public ProgramFolderTest {};

TEST_F(ProgramTest, ReproducesTheStoredExamplesByteForByte) {
  for (const char* name : {"equally-2d", "correlated-4d", "anti-3d"}) {
    SCOPED_TRACE(name);
    const ExampleRun example = LoadExample(name);
    const ProgramResult result = Run(example.Arguments);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output, example.Console);
    EXPECT_EQ(ReadFile(Path("groups.txt")), example.Groups);
    // The exact listing also catches a helper file left beside the result after a successful run.
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"groups.txt"});
  }
}

TEST_F(ProgramTest, ExamplesAreTheSameForEveryThreadCount) {
  for (const char* name : {"equally-2d", "correlated-4d", "anti-3d"}) {
    for (const char* threads : {"1", "2", "3", "16"}) {
      SCOPED_TRACE(std::string(name) + " --threads " + threads);
      // Loaded afresh on each pass, because the insert below changes the argument list; a shared
      // copy would collect one --threads pair after another.
      ExampleRun example = LoadExample(name);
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
    // The empty string stands for a run without --threads, which comes first and so becomes the
    // reference for the three explicit counts. It must add no argument at all, since "--threads="
    // with nothing after it is refused.
    for (const char* threads : {"", "1", "2", "3"}) {
      std::vector<std::string> arguments = {"--seed", "4242"};
      if (*threads != '\0') {
        arguments.push_back(std::string("--threads=") + threads);
      }
      arguments.insert(arguments.end(), run.begin(), run.end());
      arguments.push_back("out.txt");
      const ProgramResult result = Run(arguments);
      ASSERT_EQ(result.Status, 0) << result.Output;
      // Each run writes the same out.txt, so its content has to be read into memory before the
      // next run replaces it.
      const std::string groups = ReadFile(Path("out.txt"));
      if (first.empty()) {
        first = groups;
        // An empty reference would let the next run take its place and hide a difference, so the
        // test stops here instead.
        ASSERT_FALSE(first.empty());
      } else {
        // Compared as a bool, so that a difference prints the thread count and not two files of
        // many thousand lines.
        EXPECT_TRUE(groups == first) << "--threads " << threads << " differs";
      }
    }
  }
}

// The values cover both edges of the range 1 to 256 from outside (0 and 257), a sign, trailing
// text, an empty value, and twenty nines, which do not fit in 64 bits. Both spellings, "--threads
// N" and "--threads=N", must quote the value back unchanged.
TEST_F(ProgramTest, RefusesThreadCountsThatAreNotAPositiveNumber) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } cases[] = {
      {{"--threads", "0"},
       "--threads needs a whole number from 1 to 256, not \"0\"\n"},
      {{"--threads=-2"},
       "--threads needs a whole number from 1 to 256, not \"-2\"\n"},
      {{"--threads", "257"},
       "--threads needs a whole number from 1 to 256, not \"257\"\n"},
      {{"--threads=4x"},
       "--threads needs a whole number from 1 to 256, not \"4x\"\n"},
      {{"--threads="},
       "--threads needs a whole number from 1 to 256, not \"\"\n"},
      {{"--threads", "99999999999999999999"},
       "--threads needs a whole number from 1 to 256, not "
       "\"99999999999999999999\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.Arguments;
    // The other five arguments are valid, so the thread count alone can cause the refusal.
    for (const char* a : {"2", "10", "0.5", "E", "out.txt"})
      arguments.push_back(a);
    SCOPED_TRACE(arguments[0]);
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output, c.Message);
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
  // As the last argument, --threads has nothing after it to take as its value, which gives a
  // message of its own rather than one quoting an empty text.
  const ProgramResult missing =
      Run({"2", "10", "0.5", "E", "out.txt", "--threads"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Output,
            "--threads needs a value: a whole number from 1 to 256\n");
}

// Each write to /dev/full fails with ENOSPC, so the error appears at the first block that reaches
// the device, whichever thread made it.
TEST_F(ProgramTest, AFailedWriteEndsTheRunOnEveryThreadCount) {
  for (const char* threads : {"1", "4"}) {
    for (const char* letter : {"E", "C"}) {
      SCOPED_TRACE(std::string(letter) + " --threads " + threads);
      const ProgramResult result =
          Run({"--seed", "1", "--threads", threads, "3", "100000", "0.2",
               letter, "/dev/full"});
      EXPECT_EQ(result.Status, 1);
      // Only the E distribution prints this trace, with Dimension plus one: 3 gives 4. On failure
      // a line break separates it from the error message; on success "generation complete" follows
      // it directly.
      const std::string trace =
          *letter == 'E' ? "Inside GenerateDataEqually, Dimensions is 4\n" : "";
      EXPECT_EQ(result.Output,
                trace +
                    "Cannot write group file \"/dev/full\": No space left "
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
      // The limit is 1 << 20 = 1048576 bytes. The rows from 100000 on alone exceed it: 100001
      // lines of at least 13 bytes (six digits, three tabs, three values of a digit or more, a
      // line break) make over 1300000.
      const ProgramResult result =
          RunProgramWithLimit({"--seed", "1", "--threads", threads, "3",
                               "200000", "0.2", letter, "out.txt"},
                              folder_, RLIMIT_FSIZE, 1 << 20);
      // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. Status 1 with
      // the message below shows that the program got the error from the write and ended by itself.
      EXPECT_EQ(result.Status, 1);
      const std::string trace =
          *letter == 'E' ? "Inside GenerateDataEqually, Dimensions is 4\n" : "";
      EXPECT_EQ(result.Output, trace +
                                   "Cannot write group file \"out.txt\": "
                                   "File too large\n");
      EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"out.txt"});
      // The earlier file is written once, before the loops, so each pass also depends on the
      // passes before it having left it untouched.
      EXPECT_EQ(ReadFile(Path("out.txt")), "earlier content\n");
    }
  }
}

TEST_F(ProgramTest, RunningOutOfMemoryForTheRowsLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer cannot start within "
                  "a limited address space";
#endif
  // 12,000,000 rows of six values need 576 MB of accepted rows, more than
  // the address space holds; streamed, they still need the smallest window
  // of rows (4 MiB), the buffers of one thread and its stack, more than 30
  // MiB of address space leave. Refused before any work, the same way for
  // every thread count asked for.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    // The limit is 30 << 20 = 31457280 bytes, less than the 34603453 that the message names, so
    // even the smallest plan cannot fit. The figure is compared exactly: a change to the window,
    // the buffers or the stack size that enters it has to be followed here.
    const ProgramResult result =
        RunProgramWithLimit({"--seed", "1", "--threads", threads, "5",
                             "12000000", "0.1", "C", "out.txt"},
                            folder_, RLIMIT_AS, 30u << 20);
    ExpectFailedRun(result,
                    "Not enough memory for the group table: 34603453 bytes "
                    "asked for\n");
  }
}

TEST_F(ProgramTest, ThreadsThatCannotStartEndTheRunCleanly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts when a thread cannot be created";
#endif
  // A limit of 8 processes for the user leaves no room for 64 threads. (An
  // address-space limit no longer does: the run plans fewer threads.) As
  // root the limit does not apply, so the run is made as an unprivileged
  // user, in a folder of its own.
  ProgramOptions options;
  options.Folder = folder_;
  options.Unprivileged = true;
  if (geteuid() == 0) {
    // The run must be able to create files in the folder, so that the empty listing at the end
    // comes from the program's behaviour and not from missing permission.
    ASSERT_EQ(chown(folder_.c_str(), UnprivilegedId, UnprivilegedId), 0);
    options.Input.clear();
    // The probe runs before the process limit is set. A failure here therefore means that this
    // user cannot run the binary at all, for instance because a parent folder is closed to it, and
    // says nothing about threads.
    const ProgramResult probe = RunProgramWith({"--version"}, options);
    if (probe.Status != 0) {
      GTEST_SKIP() << "the built program cannot be run as user "
                   << UnprivilegedId << " here (status " << probe.Status << ")";
    }
  }
  // RLIMIT_NPROC counts threads as well as processes of the user, so creating the 64 threads fails
  // with EAGAIN, whose text is the "Resource temporarily unavailable" expected below.
  options.LimitResource = RLIMIT_NPROC;
  options.Limit = 8;
  for (const char* letter : {"E", "C"}) {
    SCOPED_TRACE(letter);
    const ProgramResult result =
        RunProgramWith({"--seed", "1", "--threads", "64", "3", "100000", "0.2",
                        letter, "out.txt"},
                       options);
    EXPECT_EQ(result.Status, 1);
    const std::string trace =
        *letter == 'E' ? "Inside GenerateDataEqually, Dimensions is 4\n" : "";
    EXPECT_EQ(result.Output,
              trace +
                  "Cannot start 64 threads: Resource temporarily "
                  "unavailable (--threads sets fewer)\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

TEST_F(ProgramTest, HelpDescribesTheThreadOption) {
  const ProgramResult result = Run({"--help"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Output.find("--threads N"), std::string::npos);
}

TEST_F(ProgramTest, ARowWithoutAcceptedCandidateFailsOnEveryThreadCount) {
  // At Dimension 100 practically no anti-correlated candidate is accepted.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    // Rows 2 and 3 are as hopeless as row 1, yet the message must name row 1 with four threads
    // too, whichever thread gives up first.
    const ProgramResult result = Run(
        {"--seed", "5", "--threads", threads, "100", "3", "0", "A", "out.txt"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output,
              "Row 1 found no accepted candidate in 1000000 tries; use a lower "
              "dimension\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

}  // namespace

namespace {

// Runs that are refused or fail must leave an earlier file of the given name
// exactly as it was and no other file in the folder.
TEST_F(ProgramTest, RefusedAndFailedRunsLeaveEverythingAsItWas) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Output;
  };
  const std::string usage =
      "Usage: groupsynth [options] Dimension Amount RangePercentage "
      "Distribution FileName (groupsynth --help for more)\n";
  // The cases also fix the order of the checks: Amount 0 together with the unknown letter x
  // reports the amount. "-5" and "-7" must be read as numbers, not as options. Dimension
  // 2147483646 is one below the largest 32-bit int, and its byte count, 161065467840, does not fit
  // in 32 bits, so the size has to be computed in a wider type. A name of 300 characters exceeds
  // the usual limit of 255 for one path component.
  const Case cases[] = {
      {{"3", "0", "0.1", "E", "old.txt"},
       2,
       "Amount should be greater than 0\n"},
      {{"3", "0", "0.1", "x", "old.txt"},
       2,
       "Amount should be greater than 0\n"},
      {{"3", "-5", "0.1", "E", "old.txt"},
       2,
       "Amount should be greater than 0\n"},
      {{"0", "10", "0.1", "E", "old.txt"},
       2,
       "Dimension should be greater than 2\n"},
      {{"-7", "10", "0.1", "E", "old.txt"},
       2,
       "Dimension should be greater than 2\n"},
      {{"3", "10", "0.1", "x", "old.txt"},
       2,
       "Unknown data distribution error.\n"},
      {{"3", "10", "0.1", "7", "old.txt"},
       2,
       "Unknown data distribution error.\n"},
      {{"3", "10", "0.1", "E"}, 2, usage},
      {{"3"}, 2, usage},
      {{"3", "10", "abc", "E", "old.txt"},
       2,
       "RangePercentage \"abc\" is not a number\n"},
      {{"3", "10", "0.1", "E", "old.txt", "--bogus"},
       2,
       "Unknown option \"--bogus\" (groupsynth --help lists the options)\n"},
      {{"--seed", "x", "3", "10", "0.1", "E", "old.txt"},
       2,
       "--seed needs a decimal number from 0 to 4294967295, not \"x\"\n"},
      {{"2147483646", "1", "0", "C", "old.txt"},
       1,
       "Not enough memory for the group table: 161065467840 bytes asked for\n"},
      {{"--seed", "1", "200", "5", "0", "A", "old.txt"},
       1,
       "Row 1 found no accepted candidate in 1000000 tries; use a lower "
       "dimension\n"},
      {{"3", "10", "0.1", "C", "missing/old.txt"},
       1,
       "Cannot create group file \"missing/old.txt\": No such file or "
       "directory\n"},
      {{"3", "10", "0.1", "C", "."},
       1,
       "Cannot create group file \".\": Is a directory\n"},
      {{"3", "10", "0.1", "C", std::string(300, 'n')},
       1,
       "Cannot create group file \"" + std::string(300, 'n') +
           "\": File name too long\n"},
      {{"3", "10", "0.1", "C", "/dev/full"},
       1,
       "Cannot write group file \"/dev/full\": No space left on device\n"},
  };
  for (const Case& c : cases) {
    // The case with the single argument "3" has no second one to show.
    SCOPED_TRACE(c.Arguments[0] + " " +
                 (c.Arguments.size() > 1 ? c.Arguments[1] : ""));
    // Written anew for each case, so that one case that damages the file does not make the
    // following ones fail as well.
    WriteFile(Path("old.txt"), "earlier content\n");
    const ProgramResult result = Run(c.Arguments);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Output, c.Output);
    // A run that got as far as writing, without --seed, names its seed.
    if (c.Arguments.back() == "/dev/full") {
      EXPECT_TRUE(IsClockSeedLine(result.Errors)) << result.Errors;
    } else {
      // Covers the refused runs, those given --seed, and those that fail before writing starts,
      // such as when the group file cannot be created.
      EXPECT_EQ(result.Errors, "");
    }
    EXPECT_EQ(ReadFile(Path("old.txt")), "earlier content\n");
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"old.txt"});
  }
}

TEST_F(ProgramTest, ASuccessfulRunReplacesAnEarlierFile) {
  WriteFile(Path("out.txt"), "earlier content that is longer than the run\n");
  // A mode that a newly created file would not get under the common umask 022 (that gives 0644),
  // so finding 0640 afterwards shows that the earlier file's mode was kept.
  chmod(Path("out.txt").c_str(), 0640);
  const ProgramResult result =
      Run({"--seed", "7", "1", "3", "0", "C", "out.txt"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, "generation complete\n");
  const std::string content = ReadFile(Path("out.txt"));
  // Three rows make three line breaks; a remainder of the earlier content would bring its own and
  // make four.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3);
  EXPECT_EQ(content.substr(0, 2), "1\t");
  struct stat info {};
  ASSERT_EQ(stat(Path("out.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"out.txt"});
}

// Renaming a finished file onto the link's own path would replace the link and leave its target as
// it was. The checks on both the link and data/real.txt rule that out.
TEST_F(ProgramTest, ASymbolicLinkIsFollowedAndStaysALink) {
  ASSERT_EQ(mkdir(Path("data").c_str(), 0755), 0);
  WriteFile(Path("data/real.txt"), "earlier\n");
  ASSERT_EQ(symlink("data/real.txt", Path("link.txt").c_str()), 0);
  const ProgramResult result =
      Run({"--seed", "7", "2", "4", "0.5", "a", "link.txt"});
  EXPECT_EQ(result.Status, 0);
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and report a regular file.
  ASSERT_EQ(lstat(Path("link.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  const std::string content = ReadFile(Path("data/real.txt"));
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4);
  // Nothing else may stay in the target's folder either, which a listing of the outer folder would
  // not show.
  EXPECT_EQ(ListFolder(Path("data")), std::vector<std::string>{"real.txt"});
}

TEST_F(ProgramTest, ADeviceIsWrittenDirectly) {
  const ProgramResult result =
      Run({"--seed", "7", "2", "100", "0.5", "E", "/dev/null"});
  EXPECT_EQ(result.Status, 0);
  // Dimension 2 is shown as 3, and the trace ends without a line break, so the closing message
  // stands on the same line.
  EXPECT_EQ(result.Output,
            "Inside GenerateDataEqually, Dimensions is 3generation complete\n");
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{});
}

TEST_F(ProgramTest, LetterCaseAndExtraArgumentsChangeNothing) {
  ASSERT_EQ(Run({"--seed", "3", "3", "50", "0.3", "C", "upper.txt"}).Status, 0);
  // A whole word is accepted in place of the letter, and arguments after the fifth are ignored.
  // The seed is the same in both runs, so the two files can be compared byte for byte.
  ASSERT_EQ(Run({"--seed", "3", "3", "50", "0.3", "correlated", "lower.txt",
                 "sixth", "seventh"})
                .Status,
            0);
  EXPECT_EQ(ReadFile(Path("upper.txt")), ReadFile(Path("lower.txt")));
}

TEST_F(ProgramTest, LinesHaveTheDocumentedLayout) {
  // A share of 0.25 of 40 rows gives 10 range rows, and they come first, which is why the loop
  // below tests for number <= 10.
  ASSERT_EQ(Run({"--seed", "9", "3", "40", "0.25", "A", "out.txt"}).Status, 0);
  std::istringstream lines(ReadFile(Path("out.txt")));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    SCOPED_TRACE(line);
    ASSERT_EQ(line.substr(0, line.find('\t')), std::to_string(number));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
    // In a range row the dash separates the low from the high end. Counting it also rules out
    // negative values and negative exponents in the other columns.
    EXPECT_EQ(std::count(line.begin(), line.end(), '-'), number <= 10 ? 1 : 0);
    EXPECT_EQ(line.find_first_of("eE+"), std::string::npos);
    if (number <= 10) {
      // For a line starting "1<tab>0.2-0.4", tab is 2 and dash is 5, so the low end is the 3
      // characters "0.2". The high end needs no cut, as stod stops at the next tab.
      const std::size_t tab = line.find('\t') + 1;
      const std::size_t dash = line.find('-');
      EXPECT_LE(std::stod(line.substr(tab, dash - tab)),
                std::stod(line.substr(dash + 1)));
    }
  }
  // The loop passes without a single check if the file is empty, so the number of lines is tested
  // on its own.
  EXPECT_EQ(number, 40);
}

TEST_F(ProgramTest, HelpAndVersionSucceed) {
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.Output.rfind("Usage: groupsynth", 0), 0u);
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Output.rfind("groupsynth ", 0), 0u);
}

}  // namespace

namespace {

TEST_F(ProgramTest, DashWritesTheRowsToStandardOutputAndMessagesToErrors) {
  const ExampleRun example = LoadExample("equally-2d");
  std::vector<std::string> arguments = example.Arguments;
  // The file name is the last argument of a stored example; replacing it keeps the rows identical
  // to the stored group file, now on standard output.
  arguments.back() = "-";
  const ProgramResult result = Run(arguments);
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, example.Groups);
  EXPECT_EQ(result.Errors, example.Console);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{});

  // The refusal must leave standard output empty, so that a program reading the rows does not take
  // a message for data.
  const ProgramResult refused = Run({"3", "0", "0.1", "E", "-"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_EQ(refused.Output, "");
  EXPECT_EQ(refused.Errors, "Amount should be greater than 0\n");
}

TEST_F(ProgramTest, AReaderThatStopsEarlyEndsTheRunQuietly) {
  // head exits after 100 bytes while most of the 3000000 rows are still to be written, so the
  // program's writes meet a closed pipe. PIPESTATUS, a bash array, gives the program's own status;
  // the pipeline's would be that of head.
  const std::string command = std::string("'") + GROUPSYNTH_BINARY +
                              "' --seed 1 4 3000000 0 C - 2>'" +
                              Path("errors.txt") +
                              "' | head -c 100 >/dev/null; "
                              "exit ${PIPESTATUS[0]}";
  const ProgramResult result = RunShell(command);
  // A process killed by SIGPIPE would show as 141 (128 + 13) in the shell, so 1 means that the
  // program noticed the closed pipe and exited by itself, without an error text.
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(ReadFile(Path("errors.txt")), "");
}

}  // namespace

}  // namespace groupsynth

namespace groupsynth {

namespace {

class SeedLineTest : public ProgramFolderTest {};

TEST_F(SeedLineTest, ARunWithoutSeedNamesItsSeedOnStandardError) {
  const ProgramResult clock =
      RunProgram({"3", "200", "0.1", "A", "clock.txt"}, "", folder_);
  EXPECT_EQ(clock.Status, 0);
  EXPECT_EQ(clock.Output, "generation complete\n");
  // Has to stop the test on failure, as the substr below throws if the text is shorter than five
  // characters.
  ASSERT_TRUE(IsClockSeedLine(clock.Errors)) << clock.Errors;
  // The seed shown makes the same file again, and a run with --seed shows
  // nothing.
  const std::string seed =
      clock.Errors.substr(5, clock.Errors.find(' ', 5) - 5);
  const ProgramResult again = RunProgram(
      {"--seed", seed, "3", "200", "0.1", "A", "again.txt"}, "", folder_);
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(again.Output, clock.Output);
  EXPECT_EQ(again.Errors, "");
  EXPECT_EQ(ReadFile(folder_ + "/again.txt"), ReadFile(folder_ + "/clock.txt"));

  // With the rows on standard output, the line stands before the messages.
  const ProgramResult piped =
      RunProgram({"2", "5", "0", "E", "-"}, "", folder_);
  EXPECT_EQ(piped.Status, 0);
  // Without a line break, npos + 1 wraps to 0 and both substr calls stay valid, so the test
  // reports failed checks instead of throwing.
  const std::size_t end = piped.Errors.find('\n') + 1;
  EXPECT_TRUE(IsClockSeedLine(piped.Errors.substr(0, end))) << piped.Errors;
  EXPECT_EQ(piped.Errors.substr(end),
            "Inside GenerateDataEqually, Dimensions is 3generation complete\n");
  // A refused run uses no seed and names none.
  const ProgramResult refused =
      RunProgram({"3", "0", "0.1", "A", "none.txt"}, "", folder_);
  EXPECT_EQ(refused.Status, 2);
  // The refusal message is on standard output here, because the rows were meant for a file.
  EXPECT_EQ(refused.Errors, "");
}

TEST_F(SeedLineTest, HelpNamesTheDashAndTheCostOfStreaming) {
  const ProgramResult help = RunProgram({"--help"}, "", folder_);
  EXPECT_EQ(help.Status, 0);
  for (const char* text :
       {"\"-\" writes the rows to standard output", "standard error",
        "third to a half more time", "--sync", "/dev/fd/N"}) {
    EXPECT_NE(help.Output.find(text), std::string::npos) << text;
  }
  // The help must give the cost of streaming as the "third to a half more time" tested above, and
  // not in this wording.
  EXPECT_EQ(help.Output.find("twice the work"), std::string::npos);
}

TEST_F(SeedLineTest, HelpListsEveryOptionOfTheTable) {
  // The option list of --help is the table the command line is read by.
  const ProgramResult help = RunProgram({"--help"}, "", folder_);
  // ListRunOptions is called in the test itself and must appear in the help as one unbroken piece
  // right after the heading, so order and layout count as well. An option described in the help
  // text by hand, outside the table, would not satisfy this check.
  EXPECT_NE(help.Output.find("Options:\n" + ListRunOptions()),
            std::string::npos);
}

}  // namespace

}  // namespace groupsynth
