// Large runs end to end: a memory budget that forces C and A to generate
// their rows twice, runs split into parts (also run at once by GNU
// parallel), and the options' usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

class ScaleProgramTest : public ProgramFolderTest {};

std::string Trace(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += value + " ";
  return text;
}

TEST_F(ScaleProgramTest, ABudgetTooSmallForTheRowsGivesTheSameBytes) {
  // 300,000 rows of ten values: 24 MB of rows, against a budget of 1 MiB.
  const std::vector<std::vector<std::string>> runs = {
      {"9", "300000", "0.3", "C"},
      {"9", "300000", "0.5", "A"},
      {"9", "300000", "0.4", "E"},
      {"2", "300000", "1", "A"},
  };
  for (const auto& values : runs) {
    SCOPED_TRACE(Trace(values));
    const ProgramResult whole = RunWith({"--seed", "11"}, values, "whole.txt");
    ASSERT_EQ(whole.Status, 0) << whole.Output;
    const std::string expected = ReadFile(Path("whole.txt"));
    for (const char* threads : {"1", "5"}) {
      const ProgramResult streamed =
          RunWith({"--seed", "11", "--memory", "1M", "--threads", threads},
                  values, "streamed.txt");
      EXPECT_EQ(streamed.Status, 0);
      EXPECT_EQ(streamed.Output, whole.Output);
      EXPECT_TRUE(ReadFile(Path("streamed.txt")) == expected) << threads;
    }
  }
}

// A run of E past 32 bits of rows: parts of five rows each (--part K/N with
// N = 10^9) near its start, at the end of its 5,000,000 range rows, in its
// middle and at its end, each checked against the same rows made another
// way, as the two halves of it (parts 2K - 1 and 2K of 2N), which begin at
// other rows. Row numbers past 2^32, the range rule's single-precision
// count (5e9 * 0.001f is 5,000,000) and the jumps over billions of rows
// are all in play; no part generates more than the range rows' first
// values.
TEST_F(ScaleProgramTest, PartsOfARunOfFiveBillionRowsAreItsHalvesJoined) {
  const std::vector<std::string> values = {"3", "5000000000", "0.001", "E"};
  struct Case {
    std::int64_t K;
    std::int64_t FirstRow;  // its first row number, from 1
    int RangeRows;          // of its five rows
  };
  const Case cases[] = {
      {1, 1, 5},
      {2, 6, 5},
      {1000000, 4999996, 5},
      {1000001, 5000001, 0},
      {500000001, 2500000001, 0},
      {1000000000, 4999999996, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.K);
    const std::string part = std::to_string(c.K) + "/1000000000";
    const ProgramResult whole =
        RunWith({"--seed", "8", "--part", part}, values, "part.txt");
    ASSERT_EQ(whole.Status, 0) << whole.Output;
    std::string joined;
    for (const std::int64_t half : {2 * c.K - 1, 2 * c.K}) {
      const ProgramResult result =
          RunWith({"--seed", "8", "--threads", "3", "--part",
                   std::to_string(half) + "/2000000000"},
                  values, "half.txt");
      ASSERT_EQ(result.Status, 0) << result.Output;
      joined += ReadFile(Path("half.txt"));
    }
    const std::string text = ReadFile(Path("part.txt"));
    EXPECT_TRUE(text == joined);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_EQ(text.substr(0, text.find('\t')), std::to_string(c.FirstRow));
    int ranges = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      const std::size_t end = text.find('\t', text.find('\t', at) + 1);
      ranges += text.substr(at, end - at).find('-') != std::string::npos;
    }
    EXPECT_EQ(ranges, c.RangeRows);
  }
}

TEST_F(ScaleProgramTest, PeakMemoryOfAStreamedRunDoesNotGrowWithAmount) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's quarantine keeps freed memory resident";
#endif
  // Kept, the rows of 800,000 rows would take 48 MB more than those of
  // 200,000; streamed, the two runs hold the same buffers.
  for (const char* letter : {"C", "A"}) {
    SCOPED_TRACE(letter);
    std::int64_t peak[2] = {0, 0};
    const char* amounts[2] = {"200000", "800000"};
    for (int i = 0; i < 2; ++i) {
      const ProgramResult result =
          RunWith({"--seed", "3", "--threads", "4", "--memory", "1M"},
                  {"9", amounts[i], "0.2", letter}, "out.txt");
      ASSERT_EQ(result.Status, 0) << result.Output;
      peak[i] = result.PeakMemory;
    }
    EXPECT_GT(peak[0], 0);
    EXPECT_LT(peak[1], peak[0] + (std::int64_t{12} << 20))
        << "200,000 rows: " << peak[0] << " bytes, 800,000 rows: " << peak[1];
  }
}

TEST_F(ScaleProgramTest, PartsJoinedInOrderAreTheWholeRun) {
  const std::vector<std::vector<std::string>> runs = {
      {"4", "20000", "0.3", "E"}, {"4", "20000", "0.3", "C"},
      {"3", "20000", "0.6", "A"}, {"1", "5", "0.4", "E"},
      {"2", "5", "1", "C"},       {"3", "5", "0.4", "a"},
  };
  for (const auto& values : runs) {
    for (const char* threads : {"1", "default"}) {
      std::vector<std::string> options = {"--seed", "21"};
      if (std::string(threads) != "default") {
        options.insert(options.end(), {"--threads", threads});
      }
      const ProgramResult whole = RunWith(options, values, "whole.txt");
      ASSERT_EQ(whole.Status, 0);
      const std::string expected = ReadFile(Path("whole.txt"));
      for (const int n : {1, 2, 3, 7}) {
        SCOPED_TRACE(Trace(values) + "threads " + threads + " N " +
                     std::to_string(n));
        std::string joined;
        for (int k = 1; k <= n; ++k) {
          std::vector<std::string> partOptions = options;
          partOptions.insert(
              partOptions.end(),
              {"--part", std::to_string(k) + "/" + std::to_string(n)});
          const std::string file = "part" + std::to_string(k) + ".txt";
          const ProgramResult part = RunWith(partOptions, values, file);
          EXPECT_EQ(part.Status, 0);
          EXPECT_EQ(part.Output, whole.Output);
          ASSERT_TRUE(FileExists(Path(file)));  // even when it is empty
          joined += ReadFile(Path(file));
        }
        EXPECT_TRUE(joined == expected);
      }
    }
  }
}

TEST_F(ScaleProgramTest, PartsOfAStreamedRunJoinedAreTheWholeRun) {
  const std::vector<std::string> values = {"9", "200000", "0.4", "C"};
  ASSERT_EQ(RunWith({"--seed", "8"}, values, "whole.txt").Status, 0);
  std::string joined;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string file = "part" + std::to_string(k) + ".txt";
    ASSERT_EQ(RunWith({"--seed", "8", "--memory", "1M", "--part",
                       std::to_string(k) + "/3"},
                      values, file)
                  .Status,
              0);
    joined += ReadFile(Path(file));
  }
  EXPECT_TRUE(joined == ReadFile(Path("whole.txt")));
}

TEST_F(ScaleProgramTest, PartsRunAtOnceByGnuParallelJoinToTheWholeRun) {
  ASSERT_EQ(std::system("command -v parallel >/dev/null 2>&1"), 0)
      << "GNU parallel is missing; bash scripts/setup.sh test installs it";
  const std::vector<std::string> values = {"6", "100000", "0.25", "A"};
  ASSERT_EQ(RunWith({"--seed", "5"}, values, "whole.txt").Status, 0);
  const std::string command =
      "cd '" + folder_ + "' && parallel --will-cite --jobs 4 '" +
      GROUPSYNTH_BINARY +
      "' --seed 5 --threads 2 --part {}/6 6 100000 0.25 A part{}.txt "
      "'>' console{}.txt ::: 1 2 3 4 5 6 && cat part1.txt part2.txt "
      "part3.txt part4.txt part5.txt part6.txt > joined.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(ReadFile(Path("joined.txt")) == ReadFile(Path("whole.txt")));
  EXPECT_EQ(ReadFile(Path("console3.txt")), "generation complete\n");
}

TEST_F(ScaleProgramTest, MalformedOptionsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--memory", "0"},
      {"--memory", "12X"},
      {"--memory", "1.5G"},
      {"--memory", "-1"},
      {"--memory=G"},
      {"--memory", "99999999999G"},
      {"--part", "0/3", "--seed", "1"},
      {"--part", "4/3", "--seed", "1"},
      {"--part", "1/0", "--seed", "1"},
      {"--part", "2", "--seed", "1"},
      {"--part", "1/2/3", "--seed", "1"},
      {"--part", "a/b", "--seed", "1"},
      {"--part", "1/2"},  // without --seed
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(Trace(options));
    const ProgramResult result =
        RunWith(options, {"3", "10", "0.2", "C"}, "out.txt");
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(std::count(result.Output.begin(), result.Output.end(), '\n'), 1)
        << result.Output;
    EXPECT_FALSE(FileExists(Path("out.txt")));
  }
  for (const char* size : {"1500000", "64K", "512m", "2G"}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(
        RunWith({"--memory", size}, {"3", "10", "0.2", "C"}, "out.txt").Status,
        0);
  }
}

TEST_F(ScaleProgramTest, TheAmountIsCheckedNotThePartsSize) {
  // Part 1 of 7 of 5 rows is empty, and a successful run.
  ProgramResult result = RunWith({"--seed", "2", "--part", "1/7"},
                                 {"3", "5", "0.2", "C"}, "out.txt");
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, "generation complete\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  result = RunWith({"--seed", "2", "--part", "1/7"}, {"3", "0", "0.2", "C"},
                   "out.txt");
  EXPECT_EQ(result.Status, 2);
  EXPECT_EQ(result.Output, "Amount should be greater than 0\n");
}

}  // namespace

}  // namespace groupsynth
