// groupsynth index and --index end to end: parts written with the run's
// index have the bytes of the same parts without it, and index files that
// do not belong to the run, or are incomplete or damaged, are refused with
// one line and status 2 before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

class IndexProgramTest : public ProgramFolderTest {
 protected:
  // Writes the M slices of the run's index into the folder `index`.
  void MakeIndex(const std::string& seed,
                 const std::vector<std::string>& values, int slices,
                 const std::string& index) {
    std::filesystem::create_directories(Path(index));
    for (int k = 1; k <= slices; ++k) {
      const ProgramResult result =
          RunWith({"index", "--seed", seed, "--threads", "3", "--slice",
                   std::to_string(k) + "/" + std::to_string(slices)},
                  values, index);
      ASSERT_EQ(result.Status, 0) << result.Output;
      EXPECT_EQ(result.Output, "index slice " + std::to_string(k) + " of " +
                                   std::to_string(slices) + " complete\n");
    }
  }
};

std::string Trace(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += value + " ";
  return text;
}

TEST_F(IndexProgramTest, PartsWithTheIndexAreThePartsWithout) {
  const std::vector<std::vector<std::string>> runs = {
      {"9", "300000", "0.1", "C"},
      {"6", "200000", "0.5", "A"},
      {"2", "150000", "1", "c"},
      {"3", "20000", "0.3", "E"},  // E accepts an index, and needs none
  };
  for (const auto& values : runs) {
    SCOPED_TRACE(Trace(values));
    RemoveFolder(Path("idx"));
    MakeIndex("17", values, 3, "idx");
    for (const char* threads : {"1", "4"}) {
      for (const int n : {1, 5}) {
        SCOPED_TRACE(std::string("threads ") + threads + " N " +
                     std::to_string(n));
        std::string joined;
        for (int k = 1; k <= n; ++k) {
          const std::vector<std::string> part = {
              "--seed", "17",     "--threads",
              threads,  "--part", std::to_string(k) + "/" + std::to_string(n)};
          ASSERT_EQ(RunWith(part, values, "plain.txt").Status, 0);
          std::vector<std::string> indexed = part;
          indexed.insert(indexed.end(), {"--index", "idx"});
          const ProgramResult result = RunWith(indexed, values, "indexed.txt");
          ASSERT_EQ(result.Status, 0) << result.Output;
          const std::string bytes = ReadFile(Path("indexed.txt"));
          EXPECT_TRUE(bytes == ReadFile(Path("plain.txt")));
          joined += bytes;
        }
        ASSERT_EQ(RunWith({"--seed", "17"}, values, "whole.txt").Status, 0);
        EXPECT_TRUE(joined == ReadFile(Path("whole.txt")));
      }
    }
  }
}

TEST_F(IndexProgramTest, EveryFormatOfAPartIsTheSameWithTheIndex) {
  // The header of csv and npy stands before the rows with the index too,
  // also in an empty part.
  const std::vector<std::string> values = {"4", "50000", "0.2", "A"};
  MakeIndex("8", values, 2, "idx");
  for (const char* format : {"group", "csv", "npy"}) {
    for (const char* part : {"1/3", "3/3", "1/60000"}) {
      SCOPED_TRACE(std::string(format) + " " + part);
      const std::vector<std::string> options = {"--seed", "8",      "--format",
                                                format,   "--part", part};
      ASSERT_EQ(RunWith(options, values, "plain.out").Status, 0);
      std::vector<std::string> indexed = options;
      indexed.insert(indexed.end(), {"--index", "idx"});
      ASSERT_EQ(RunWith(indexed, values, "indexed.out").Status, 0);
      EXPECT_TRUE(ReadFile(Path("indexed.out")) == ReadFile(Path("plain.out")));
    }
  }
}

TEST_F(IndexProgramTest, IndexFilesThatAreNotTheRunsAreRefused) {
  const std::vector<std::string> values = {"5", "100000", "0.2", "A"};
  MakeIndex("3", values, 3, "idx");
  const std::string slice2 = ReadFile(Path("idx/slice-2-of-3.gsi"));
  WriteFile(Path("out.txt"), "an earlier file\n");

  struct Case {
    const char* What;
    std::vector<std::string> Options;
    std::vector<std::string> Values;
    const char* Message;  // the start of the one line
  };
  const std::vector<Case> cases = {
      {"another seed", {"--seed", "4"}, values, "The index file \"idx/slice-"},
      {"another Amount",
       {"--seed", "3"},
       {"5", "100001", "0.2", "A"},
       "The index file \"idx/slice-"},
      {"another distribution",
       {"--seed", "3"},
       {"5", "100000", "0.2", "C"},
       "The index file \"idx/slice-"},
      {"another share",
       {"--seed", "3"},
       {"5", "100000", "0.25", "A"},
       "The index file \"idx/slice-"},
      {"no folder",
       {"--seed", "3"},
       values,
       "Cannot read the index folder \"missing\": No such file or directory"},
      {"without --seed",
       {},
       values,
       "--index needs --seed: an index belongs to the run of one seed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> options = c.Options;
    options.insert(
        options.end(),
        {"--index", std::string(c.What) == "no folder" ? "missing" : "idx"});
    const ProgramResult result = RunWith(options, c.Values, "out.txt");
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output.rfind(c.Message, 0), 0u) << result.Output;
    EXPECT_EQ(std::count(result.Output.begin(), result.Output.end(), '\n'), 1)
        << result.Output;
    EXPECT_EQ(ReadFile(Path("out.txt")), "an earlier file\n");
  }

  // The folder's files, changed one way at a time.
  struct Damage {
    const char* What;
    std::string Slice2;  // the content of slice 2 ("": removed)
    const char* Message;
  };
  // A bit of the counts (byte 104, past the fixed part), which the check
  // value covers, and one of the marks, which stand last and are checked
  // against the counts when a part reads them.
  std::string flipped = slice2;
  flipped[104] = static_cast<char>(flipped[104] ^ 1);
  std::string marked = slice2;
  marked[marked.size() / 2] = static_cast<char>(marked[marked.size() / 2] ^ 1);
  const std::vector<Damage> damages = {
      {"missing slice", "",
       "The index folder \"idx\" lacks slice 2 of 3 (slice-2-of-3.gsi)"},
      {"truncated", slice2.substr(0, slice2.size() - 5),
       "The index file \"idx/slice-2-of-3.gsi\" is truncated"},
      {"one bit changed", flipped,
       "The index file \"idx/slice-2-of-3.gsi\" is damaged (its check value "
       "does not match)"},
      {"one bit of the marks changed", marked,
       "The index file \"idx/slice-2-of-3.gsi\" is damaged (its marks do not "
       "match its counts)"},
      {"not an index", "1\t2.000000\n",
       "The index file \"idx/slice-2-of-3.gsi\" is not an index file"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.What);
    std::remove(Path("idx/slice-2-of-3.gsi").c_str());
    if (!d.Slice2.empty()) WriteFile(Path("idx/slice-2-of-3.gsi"), d.Slice2);
    const ProgramResult result = RunWith(
        {"--seed", "3", "--part", "2/4", "--index", "idx"}, values, "out.txt");
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output, std::string(d.Message) + "\n");
    EXPECT_EQ(ReadFile(Path("out.txt")), "an earlier file\n");
    EXPECT_EQ(ListFolder(folder_),
              (std::vector<std::string>{"idx", "out.txt"}));
  }

  // Slices of another index beside this one's.
  WriteFile(Path("idx/slice-2-of-3.gsi"), slice2);
  MakeIndex("3", values, 2, "idx");
  const ProgramResult mixed =
      RunWith({"--seed", "3", "--index", "idx"}, values, "out.txt");
  EXPECT_EQ(mixed.Status, 2);
  EXPECT_EQ(mixed.Output,
            "The index folder \"idx\" holds slices of two indexes (of 2 and of "
            "3 slices); keep one index per folder\n");
}

// A slice that is not a regular file, or cannot be read, or whose first
// bytes refuse it, is refused with one line naming it and the reason, status
// 2: a FIFO without waiting for a writer, and a large file without reading
// it whole (the peak memory stays that of a small run).
TEST_F(IndexProgramTest, SliceFilesOfEveryKindAreRefusedWithTheirReason) {
  const std::vector<std::string> values = {"5", "100000", "0.2", "A"};
  MakeIndex("3", values, 3, "idx");
  const std::string slice = Path("idx/slice-2-of-3.gsi");
  const std::string header = ReadFile(slice).substr(0, 96);
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const auto sparse = [&](const std::string& start) {
    WriteFile(slice, start);
    ASSERT_EQ(truncate(slice.c_str(), std::int64_t{2} << 30), 0);
  };
  struct Case {
    const char* What;
    std::function<void()> Make;  // puts the slice in place of slice 2
    const char* Reason;          // the line after the file's name
    bool Unprivileged = false;   // run as another user (when root)
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(slice.c_str(), 0644), 0); },
       ": not a regular file"},
      {"a folder", [&] { ASSERT_EQ(mkdir(slice.c_str(), 0755), 0); },
       ": Is a directory"},
      {"a dangling link",
       [&] { ASSERT_EQ(symlink("nowhere.gsi", slice.c_str()), 0); },
       ": No such file or directory"},
      {"an unreadable file",
       [&] {
         WriteFile(slice, header);
         ASSERT_EQ(chmod(slice.c_str(), 0), 0);
       },
       ": Permission denied", true},
      {"2 GiB of zeros", [&] { sparse(""); }, " is not an index file"},
      {"a slice's header, then 2 GiB", [&] { sparse(header); },
       " is damaged (bytes past its end)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(slice);
    c.Make();
    ProgramOptions options;
    options.Folder = folder_;
    options.Unprivileged = c.Unprivileged;
    if (c.Unprivileged && root &&
        RunProgramWith({"--version"}, options).Status != 0) {
      continue;  // the built program cannot run as another user here
    }
    std::vector<std::string> arguments = {"--seed", "3",       "--part",
                                          "2/4",    "--index", "idx"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    arguments.push_back("out.txt");
    const ProgramResult result = RunProgramWith(arguments, options);
    EXPECT_EQ(result.Status, 2);
    const std::string name = "\"idx/slice-2-of-3.gsi\"";
    const bool io = c.Reason[0] == ':';
    EXPECT_EQ(result.Output, (io ? "Cannot read the index file " + name
                                 : "The index file " + name) +
                                 c.Reason + "\n");
    EXPECT_LT(result.PeakMemory, std::int64_t{400} << 20);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"idx"});
  }
  std::filesystem::remove_all(slice);
}

// Values read otherwise than written are warned of on standard error, as in
// a run, --quiet or not; the index is that of the values as read.
TEST_F(IndexProgramTest, ValuesReadOtherwiseThanWrittenAreWarnedOf) {
  std::filesystem::create_directories(Path("idx"));
  const ProgramResult result =
      RunWith({"index", "--quiet", "--seed", "1", "--slice", "1/1"},
              {"3", "1e3", "20%", "C"}, "idx");
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, "index slice 1 of 1 complete\n");
  EXPECT_EQ(result.Errors,
            "Amount \"1e3\" read as 1\nRangePercentage \"20%\" read as 20, "
            "which is above 1: every row is a range row\n");
  const ProgramResult part = RunWith({"--seed", "1", "--index", "idx"},
                                     {"3", "1", "20", "C"}, "out.txt");
  EXPECT_EQ(part.Status, 0) << part.Output;
  EXPECT_EQ(part.Errors,
            "RangePercentage 20 is above 1: every row is a range "
            "row\n");
}

TEST_F(IndexProgramTest, BadIndexCommandLinesAreUsageErrors) {
  std::filesystem::create_directories(Path("idx"));
  const std::vector<std::string> values = {"4", "1000", "0.1", "C"};
  struct Case {
    std::vector<std::string> Options;
    std::vector<std::string> Values;
    int Status;
    const char* Message;
  };
  const std::vector<Case> cases = {
      {{"--slice", "1/2"},
       values,
       2,
       "groupsynth index needs --seed: the index and the parts of a run must "
       "use the same seed"},
      {{"--seed", "1"},
       values,
       2,
       "groupsynth index needs --slice K/M: which slice of how many this task "
       "evaluates"},
      {{"--seed", "1", "--slice", "3/2"},
       values,
       2,
       "--slice needs K/M, slice K of M with 1 <= K <= M (2/8), not \"3/2\""},
      {{"--seed", "1", "--slice", "1/2", "--part", "1/2"},
       values,
       2,
       "Unknown option \"--part\" (groupsynth index --help lists the "
       "options)"},
      {{"--seed", "1", "--slice", "1/2"},
       {"4", "1000", "0.1"},
       2,
       "Usage: groupsynth index --seed N --slice K/M [options] Dimension "
       "Amount RangePercentage Distribution DIR (groupsynth index --help for "
       "more)"},
      {{"--seed", "1", "--slice", "1/2"},
       {"4", "0", "0.1", "C"},
       2,
       "Amount should be greater than 0"},
      {{"--seed", "1", "--slice", "1/2"},
       {"4", "10", "0.1", "X"},
       2,
       "Unknown data distribution error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> options = {"index"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    const ProgramResult result = RunWith(options, c.Values, "idx");
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Output, std::string(c.Message) + "\n");
    EXPECT_TRUE(ListFolder(Path("idx")).empty());
  }
  const ProgramResult missing =
      RunWith({"index", "--seed", "1", "--slice", "1/2"}, values, "nowhere");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Output,
            "Cannot write into the index folder \"nowhere\": No such file or "
            "directory\n");
  WriteFile(Path("plain"), "");
  const ProgramResult file =
      RunWith({"index", "--seed", "1", "--slice", "1/2"}, values, "plain");
  EXPECT_EQ(file.Status, 1);
  EXPECT_EQ(file.Output,
            "Cannot write into the index folder \"plain\": Not a directory\n");
  const ProgramResult help = Run({"index", "--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Output.rfind("Usage: groupsynth index --seed N", 0), 0u);
}

}  // namespace

}  // namespace groupsynth
