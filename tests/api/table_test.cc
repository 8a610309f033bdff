// The library's tables against the program's files: a run generated into a
// table, or in blocks, holds exactly the doubles of the npy file that the
// program writes for the same run; the group, csv and npy files read back
// hold them too; refusals and malformed files give the command line's and
// inspect's messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "groupsynth/groupsynth.h"
#include "read/group_scan.h"
#include "read/line_reader.h"
#include "testing/program_folder_test.h"

namespace groupsynth {
namespace {

// Bytes ahead of the first double in the npy files the program writes here. ProgramValues cuts
// them off, and the row check test counts its byte offset from them.
constexpr std::size_t NpyHeaderBytes = 128;

class TableTest : public ProgramFolderTest {
 protected:
  // The values of the program's npy file of the run, with `options`.
  std::string ProgramValues(const RunIdentity& run,
                            std::vector<std::string> options,
                            const std::string& name = "run.npy") {
    // The seed travels as an option because Values carries only the four positional arguments. The
    // format is npy in each run, so the caller's options must not choose another.
    options.insert(options.end(),
                   {"--format", "npy", "--seed", std::to_string(run.Seed)});
    const ProgramResult result = RunWith(options, Values(run), Path(name));
    EXPECT_EQ(result.Status, 0) << result.Errors;
    const std::string bytes = ReadFile(Path(name));
    // A file shorter than the header gives an empty string. Without the test, substr would throw
    // for a start beyond the end, and the failure already recorded would be followed by an
    // exception.
    return bytes.size() < NpyHeaderBytes ? "" : bytes.substr(NpyHeaderBytes);
  }
  static std::vector<std::string> Values(const RunIdentity& run) {
    char share[32];
    // Nine significant digits tell any float from its neighbours, so the program parses the same
    // share that the library receives directly: 0.1f goes out as 0.100000001. With fewer digits
    // the two sides could generate different runs.
    std::snprintf(share, sizeof share, "%.9g", run.RangeShare);
    return {std::to_string(run.Dimension), std::to_string(run.Amount), share,
            std::string(1, run.Distribution)};
  }
};

// The table's values as raw bytes, so that comparisons are bit for bit: 0.0 and -0.0 would differ
// here though they are equal as doubles.
std::string BytesOf(const DoubleTable& table) {
  // With no values the pointer is left alone, so an empty table needs no buffer. The "empty part"
  // case takes this way.
  if (table.Size() == 0) return "";
  return std::string(reinterpret_cast<const char*>(table.Values.get()),
                     table.Size() * sizeof(double));
}

// One run and the ways the library is asked for it. Threads, Index and BudgetBytes go to the
// library alone; the program's run gets none of them, so they must not change a single value.
struct RunCase {
  const char* Name;
  RunIdentity Run;
  RunPart Part;
  int Threads;
  bool Index;  // with an index of 3 slices
  std::int64_t BudgetBytes;
  // Block sizes to ask for, each in a GenerateBlocks call of its own over the same part.
  std::vector<std::int64_t> BlockRows;
};

// A run is seed, amount, dimension, range share and distribution letter; a part {3, 4} is part 3
// of 4. Block sizes cover the edges: of 5000 rows, 999 gives five full blocks and one of 5 rows,
// and 5000 gives a single block; 4096 is more than the 3000 rows there are. The streamed case has
// a budget of one byte, which no table fits.
const RunCase RunCases[] = {
    {"E", {7, 5000, 3, 0.0f, 'E'}, {1, 1}, 4, false, 1 << 30, {1, 999, 5000}},
    {"E range rows",
     {7, 3000, 4, 0.25f, 'e'},
     {1, 1},
     1,
     false,
     1 << 30,
     {7, 4096}},
    {"C range rows",
     {11, 4000, 5, 0.1f, 'C'},
     {1, 1},
     3,
     false,
     1 << 30,
     {333}},
    {"A range rows",
     {12, 4000, 3, 0.1f, 'A'},
     {1, 1},
     8,
     false,
     1 << 30,
     {1000}},
    {"E part", {5, 10000, 2, 0.3f, 'E'}, {3, 4}, 2, false, 1 << 30, {64}},
    {"A part, streamed",
     {9, 20000, 4, 0.05f, 'A'},
     {2, 3},
     4,
     false,
     1,
     {4000}},
    {"C part with the index",
     {13, 20000, 3, 0.2f, 'C'},
     {3, 5},
     4,
     true,
     1 << 30,
     {17}},
    {"A last part with the index",
     {14, 9000, 6, 0.1f, 'A'},
     {4, 4},
     1,
     true,
     1 << 30,
     {2250}},
    {"empty part", {5, 2, 2, 0.0f, 'C'}, {2, 5}, 2, false, 1 << 30, {1}},
    {"Dimension 1", {3, 500, 1, 0.5f, 'A'}, {1, 1}, 2, false, 1 << 30, {8}},
};

TEST_F(TableTest, GeneratedTablesAndBlocksHoldTheNpyFilesValues) {
  for (const RunCase& c : RunCases) {
    SCOPED_TRACE(c.Name);
    // The program runs with 3 threads whatever the case gives the library, so equal bytes also
    // show that the thread count does not matter.
    std::vector<std::string> options = {"--threads", "3"};
    // Without c.Index this stays as constructed, which is how the other tests ask for no index.
    RunIndex index;
    if (c.Index) {
      index.Folder = Path(std::string("index-") + c.Name);
      // The quotes are needed because the case names, and so the folder names, contain spaces.
      ASSERT_EQ(RunShell("mkdir '" + index.Folder + "'").Status, 0);
      // Three program runs, 1/3 to 3/3, fill the same folder. They get no --part: the index
      // describes the whole run, and the library then generates one part with it.
      for (int slice = 1; slice <= 3; ++slice) {
        const ProgramResult made =
            RunWith({"index", "--seed", std::to_string(c.Run.Seed), "--slice",
                     std::to_string(slice) + "/3"},
                    Values(c.Run), index.Folder);
        ASSERT_EQ(made.Status, 0) << made.Errors;
      }
    }
    // A whole run, {1, 1}, is asked for without --part, so the program's plain command is covered
    // as well.
    if (c.Part.Count > 1) {
      options.push_back("--part");
      options.push_back(std::to_string(c.Part.Index) + "/" +
                        std::to_string(c.Part.Count));
    }
    // The options say nothing of the index, so the expected values come from a run that did not
    // use it.
    const std::string expected = ProgramValues(c.Run, options);
    RunResources resources;
    resources.Threads = c.Threads;
    resources.MemoryBudget = c.BudgetBytes;
    DoubleTable table;
    const Status status =
        GenerateTable(c.Run, c.Part, resources, index, {}, table);
    ASSERT_TRUE(status.IsOk()) << status.Message();
    EXPECT_EQ(table.Columns, c.Run.Dimension + 1);
    // Rows counted from the file: 5000 rows of 4 columns are 160000 bytes, and 160000 / 8 / 4 is
    // 5000 again.
    EXPECT_EQ(static_cast<std::size_t>(table.Rows),
              expected.size() / 8 / table.Columns);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both strings of binary data on a
    // mismatch.
    EXPECT_TRUE(BytesOf(table) == expected);
    for (const std::int64_t rows : c.BlockRows) {
      std::string joined;
      std::int64_t next = 0;
      bool ordered = true;
      const Status blocks = GenerateBlocks(
          c.Run, c.Part, resources, index, {}, rows,
          [&](std::int64_t first, std::int64_t count, const double* values) {
            // Blocks must come in row order without gap or overlap, counted from 0 at the start of
            // the part. Each has exactly `rows` rows, except that the one ending the table may be
            // shorter, and none is empty. A missing last block does not show here but in the
            // comparison of `joined`.
            ordered = ordered && first == next && count >= 1 &&
                      (count == rows || first + count == table.Rows);
            next = first + count;
            joined.append(reinterpret_cast<const char*>(values),
                          count * table.Columns * sizeof(double));
            // True asks for the next block; false would end the run as Cancelled, as the cancel
            // test shows.
            return true;
          });
      ASSERT_TRUE(blocks.IsOk()) << blocks.Message();
      EXPECT_TRUE(ordered) << rows;
      EXPECT_TRUE(joined == expected) << rows;
    }
  }
}

TEST_F(TableTest, GroupCsvAndNpyFilesLoadAsTheNpyFilesValues) {
  // A share between the ends, a share of 0 with the smallest dimension, and a share of 1: the
  // readers meet mixed, plain and range rows.
  const RunIdentity runs[] = {{21, 3000, 4, 0.2f, 'A'},
                              {22, 1000, 1, 0.0f, 'E'},
                              {23, 2000, 3, 1.0f, 'C'}};
  for (const RunIdentity& run : runs) {
    SCOPED_TRACE(run.Seed);
    // Taken into memory before the loop, because the npy round writes to run.npy again.
    const std::string expected = ProgramValues(run, {});
    for (const char* format : {"group", "csv", "npy"}) {
      SCOPED_TRACE(format);
      const std::string file = Path(std::string("run.") + format);
      ASSERT_EQ(
          RunWith({"--seed", std::to_string(run.Seed), "--format", format},
                  Values(run), file)
              .Status,
          0);
      DoubleTable table;
      const Status status = LoadTable(file, {}, table);
      ASSERT_TRUE(status.IsOk()) << status.Message();
      EXPECT_EQ(table.Columns, run.Dimension + 1);
      EXPECT_TRUE(BytesOf(table) == expected);
    }
  }
}

// A run with one thing wrong, and the exact message that both GenerateTable and CheckRun must give
// for it.
struct RefusalCase {
  RunIdentity Run;
  RunPart Part;
  int Threads;
  std::int64_t Budget;
  const char* Message;
};

TEST(TableRefusalTest, RefusalsSayWhatTheCommandLineSays) {
  // Each case breaks a single rule, so the message does not depend on which check comes first.
  // Dimension 2147483647 is the largest 32-bit integer, and the extra column would make it
  // 2147483648. The budget case keeps 0 threads and still gets the message about memory, so 0 is
  // not reported as a bad thread count here.
  const RefusalCase cases[] = {
      {{1, 0, 3, 0.0f, 'E'},
       {1, 1},
       0,
       1 << 20,
       "Amount should be greater than 0"},
      {{1, 10, 0, 0.0f, 'E'},
       {1, 1},
       0,
       1 << 20,
       "Dimension should be greater than 2"},
      {{1, 10, 3, 0.0f, 'X'},
       {1, 1},
       0,
       1 << 20,
       "Unknown data distribution error."},
      {{1, 10, 2147483647, 0.0f, 'E'},
       {1, 1},
       0,
       1 << 20,
       "Dimension 2147483647 is too large: Dimension + 1 must fit a 32-bit "
       "integer"},
      {{1, 10, 3, 0.0f, 'E'},
       {3, 2},
       0,
       1 << 20,
       "--part needs K/N, part K of N with 1 <= K <= N (2/8), not 3/2"},
      {{1, 10, 3, 0.0f, 'E'},
       {0, 2},
       0,
       1 << 20,
       "--part needs K/N, part K of N with 1 <= K <= N (2/8), not 0/2"},
      {{1, 10, 3, 0.0f, 'E'},
       {1, 1},
       257,
       1 << 20,
       "--threads needs a whole number from 1 to 256, not 257"},
      {{1, 10, 3, 0.0f, 'E'},
       {1, 1},
       0,
       0,
       "--memory needs a size in bytes above 0, not 0"},
  };
  for (const RefusalCase& c : cases) {
    RunResources resources;
    resources.Threads = c.Threads;
    resources.MemoryBudget = c.Budget;
    DoubleTable table;
    const Status status =
        GenerateTable(c.Run, c.Part, resources, {}, {}, table);
    EXPECT_EQ(status.Code(), StatusCode::InvalidArgument) << c.Message;
    EXPECT_EQ(status.Message(), c.Message);
    // After a refusal the caller's table must hold no buffer.
    EXPECT_EQ(table.Values, nullptr);
    // CheckRun takes no table: a caller can learn of the same refusal, word for word, without
    // starting the run.
    EXPECT_EQ(CheckRun(c.Run, c.Part, resources).Message(), c.Message);
  }
}

TEST(TableRefusalTest, ATableBeyondThePhysicalMemoryIsRefusedBeforeAnyWork) {
  // 2000000000 rows of 100001 doubles are about 1.6 * 10^15 bytes, beyond the memory of any
  // ordinary machine, while each number is valid on its own. Had the work begun, the test would
  // not end in reasonable time.
  const RunIdentity run{1, 2000000000, 100000, 0.0f, 'E'};
  DoubleTable table;
  const Status status = GenerateTable(run, {}, {}, {}, {}, table);
  EXPECT_EQ(status.Code(), StatusCode::OutOfMemory);
  EXPECT_NE(status.Message().find("more than the physical memory"),
            std::string::npos)
      << status.Message();
}

TEST(TableRefusalTest, AnIndexOfAnotherRunIsRefused) {
  RunIndex index;
  // The folder does not exist, so there is no index to match the run. The message must name the
  // folder, so that the user sees which path was meant.
  index.Folder = "/nonexistent-groupsynth-index";
  DoubleTable table;
  const Status status =
      GenerateTable({1, 100, 3, 0.0f, 'C'}, {}, {}, index, {}, table);
  EXPECT_EQ(status.Code(), StatusCode::InvalidArgument);
  EXPECT_NE(status.Message().find("nonexistent-groupsynth-index"),
            std::string::npos)
      << status.Message();
}

TEST(TableCancelTest, ACancelledRunStopsWithNothingKept) {
  for (const char letter : {'E', 'C', 'A'}) {
    // Set before the run starts, so the outcome does not hang on timing: the run has to notice the
    // flag by itself, for each distribution and with several threads.
    std::atomic<bool> cancel{true};
    RunObserver observer;
    observer.Cancel = &cancel;
    DoubleTable table;
    RunResources resources;
    resources.Threads = 4;
    const Status status = GenerateTable({1, 2000000, 4, 0.1f, letter}, {},
                                        resources, {}, observer, table);
    EXPECT_EQ(status.Code(), StatusCode::Cancelled) << letter;
    EXPECT_EQ(table.Values, nullptr);
  }
  // A receiver of blocks that stops the run.
  int calls = 0;
  // 100000 rows in blocks of 10 would make 10000 calls. The receiver agrees twice and refuses the
  // third time, so a count of exactly 3 shows that no block is delivered after a refusal.
  const Status stopped = GenerateBlocks(
      {1, 100000, 3, 0.0f, 'E'}, {}, {}, {}, {}, 10,
      [&](std::int64_t, std::int64_t, const double*) { return ++calls < 3; });
  EXPECT_EQ(stopped.Code(), StatusCode::Cancelled);
  EXPECT_EQ(calls, 3);
}

TEST_F(TableTest, MalformedFilesNameTheFileAndLine) {
  struct FileCase {
    const char* Name;
    std::string Content;
    StatusCode Code;
    std::string Message;
  };
  // The length is given because the last byte is zero: built from the bare literal, the string
  // would stop after 7 bytes.
  const std::string npyStart = std::string("\x93NUMPY\x01\x00", 8);
  // In order: a value with five decimals, a last line without its end, no content, row number 3
  // where 2 is due, a range row after a plain one (low and high are equal in a plain row), and an
  // npy file that ends just after its first bytes.
  const FileCase cases[] = {
      {"bad.txt", "1\t5.000000\t6.000000\n2\t5.00000\t6.000000\n",
       StatusCode::InvalidData, ":2: "},
      {"cut.txt", "1\t5.000000\t6.000000\n2\t5.000000\t6.000000",
       StatusCode::InvalidData, ":2: no line end"},
      {"empty.txt", "", StatusCode::InvalidData, ":1: the file is empty"},
      {"bad.csv",
       "row,c1_low,c1_high,c2\n1,1.000000,2.000000,3.000000\n"
       "3,1.000000,1.000000,3.000000\n",
       StatusCode::InvalidData, ":3: "},
      {"ranges.csv",
       "row,c1_low,c1_high,c2\n1,1.000000,1.000000,3.000000\n"
       "2,1.000000,2.000000,3.000000\n",
       StatusCode::InvalidData, ":3: "},
      {"short.npy", npyStart + "x", StatusCode::InvalidData,
       "the npy header is cut short"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path(c.Name), c.Content);
    DoubleTable table;
    const Status status = LoadTable(Path(c.Name), {}, table);
    EXPECT_EQ(status.Code(), c.Code);
    EXPECT_NE(status.Message().find(c.Name), std::string::npos)
        << status.Message();
    EXPECT_NE(status.Message().find(c.Message), std::string::npos)
        << status.Message();
  }
  DoubleTable table;
  const Status missing = LoadTable(Path("missing.txt"), {}, table);
  EXPECT_EQ(missing.Code(), StatusCode::IoError);
  // The system's error number is kept beside the message, so a caller can tell a missing file from
  // other failures.
  EXPECT_EQ(missing.ErrorNumber(), ENOENT);
}

TEST_F(TableTest, NpyValuesAreCheckedRowByRow) {
  // A run's npy file with one value changed to one that no six-decimal text
  // denotes.
  const RunIdentity run{31, 50, 2, 0.0f, 'E'};
  // Called for the file it leaves behind; the returned values are not needed.
  ProgramValues(run, {});
  std::string bytes = ReadFile(Path("run.npy"));
  const double odd = 50.0000001;
  // Rows have 3 doubles, so 7 whole rows and 2 values are skipped: 128 + 168 + 16 = 312. That is
  // the third value of the eighth row, which the message counts from 1 as "row 8: value 3".
  std::memcpy(&bytes[NpyHeaderBytes + 8 * 3 * 7 + 8 * 2], &odd, 8);
  WriteFile(Path("odd.npy"), bytes);
  DoubleTable table;
  const Status status = LoadTable(Path("odd.npy"), {}, table);
  EXPECT_EQ(status.Code(), StatusCode::InvalidData);
  EXPECT_NE(status.Message().find("row 8: value 3"), std::string::npos)
      << status.Message();
}

TEST(TableSkylineTest, SkylineRowsAreThoseNoOtherRowDominates) {
  // Rows of 2 columns: row 2 dominates row 0 for min; rows 3 and 4 are equal.
  const double values[] = {3, 3, 5, 1, 2, 2, 1, 6, 1, 6, 4, 4};
  const DoubleTableView view{6, 2, values};
  std::vector<std::int64_t> rows;
  // (2, 2) also dominates (4, 4), row 5. (5, 1) and (1, 6) stay, each having the smallest value of
  // one column. Equal rows do not dominate each other, so 3 and 4 both stay.
  ASSERT_TRUE(FindSkyline(view, SkylinePrefer::Min, 2, rows).IsOk());
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Now (4, 4) dominates (3, 3) and (2, 2). The vector still holds the result for Min, so this
  // also shows that results replace what was there.
  ASSERT_TRUE(FindSkyline(view, SkylinePrefer::Max, 0, rows).IsOk());
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 3, 4, 5}));
  // Every comparison with NaN is false, so dominance would have no meaning; such a table is
  // refused.
  const double withNan[] = {1, std::nan("")};
  EXPECT_EQ(FindSkyline({1, 2, withNan}, SkylinePrefer::Min, 1, rows).Code(),
            StatusCode::InvalidArgument);
  // No rows is a valid table, even with a null pointer, and its skyline is empty.
  ASSERT_TRUE(FindSkyline({0, 3, nullptr}, SkylinePrefer::Min, 1, rows).IsOk());
  EXPECT_TRUE(rows.empty());
  EXPECT_DOUBLE_EQ(ExpectSkylineRows(1, 3), 1.0);
  // For two independent columns the expected count is the harmonic number 1 + 1/2 + ... + 1/100,
  // about 5.187.
  EXPECT_NEAR(ExpectSkylineRows(100, 2), 5.187377517639621, 1e-12);
}

}  // namespace
}  // namespace groupsynth

namespace groupsynth {
namespace {

// The message of the one-thread scan of inspect for the file, or "" when it
// reads it to the end.
std::string ScanMessage(const std::string& path) {
  GroupScan scan;
  if (Status opened = OpenGroupScan(path, scan); !opened.IsOk()) {
    return opened.Message();
  }
  // Any step but End and Failed moves on to the next line; the values are not looked at. An empty
  // result therefore means that the scan accepted the file.
  for (;;) {
    const ScanStep step = ScanNextLine(scan);
    if (step == ScanStep::End) return "";
    if (step == ScanStep::Failed) return scan.Failure.Message();
  }
}

// Files of several MiB, read on every core in stretches: the same values as
// the npy file, and for every fault, wherever it lies, the message of the
// one-thread scan.
TEST_F(TableTest, LargeFilesReadInParallelGiveTheScansValuesAndMessages) {
  // A share of 0.3 makes 45000 of the 150000 rows range rows, and they come first. The line
  // numbers below depend on this: 20000 lies among the range rows, 45001 is the first plain one,
  // and 90000 and 140000 are well past it.
  const RunIdentity run{41, 150000, 3, 0.3f, 'A'};
  const std::string expected = ProgramValues(run, {});
  const std::string group = Path("large.txt");
  ASSERT_EQ(RunWith({"--seed", "41"}, Values(run), group).Status, 0);
  const std::string text = ReadFile(group);
  // Guards the test itself: a file below 4 MiB might not be split into stretches, and the parallel
  // reading would go untested.
  ASSERT_GT(text.size(), std::size_t{4} << 20);
  const std::string csv = Path("large.csv");
  ASSERT_EQ(
      RunWith({"--seed", "41", "--format", "csv"}, Values(run), csv).Status, 0);
  // The same text with every line end turned into CR LF, which must load as the same values.
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteFile(Path("crlf.txt"), crlf);
  for (const std::string& name : {group, csv, Path("crlf.txt")}) {
    SCOPED_TRACE(name);
    DoubleTable table;
    const Status status = LoadTable(name, {}, table);
    ASSERT_TRUE(status.IsOk()) << status.Message();
    EXPECT_TRUE(BytesOf(table) == expected);
  }

  // A line's offset and text, from line 1.
  const auto lineStart = [&](std::int64_t number) {
    std::size_t at = 0;
    for (std::int64_t n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    return at;
  };
  const std::size_t late = lineStart(140000);
  const std::size_t plain = lineStart(90000);  // past the range lines
  const std::size_t firstPlain = lineStart(45001);
  struct Fault {
    const char* Name;
    std::string Content;
  };
  std::string badValue = text;
  // Spoils the first character of the first value, just after the row number's tab.
  badValue.replace(text.find('\t', late) + 1, 1, "x");
  std::string rangeLate = text;
  const std::size_t value = text.find('\t', plain) + 1;
  const std::size_t valueEnd = text.find('\t', value);
  // A range put in place of a single value, 45000 lines after the last range row: a reader that
  // sees only its own stretch cannot tell this from a valid range line.
  rangeLate.replace(value, valueEnd - value, "1.000000-2.000000");
  std::string plainEarly = text;  // a plain line inside the range block
  const std::size_t range = text.find('\t', lineStart(20000)) + 1;
  plainEarly.replace(range, text.find('\t', range) - range, "5.000000");
  std::string renumbered = text;
  // Row 140000 now calls itself 7, a well-formed number that is wrong only for its place in the
  // file.
  renumbered.replace(late, text.find('\t', late) - late, "7");
  std::string columns = text;
  columns.insert(text.find('\n', late), "\t1.000000");
  std::string longLine = text;
  // Lengthens the last value by the full limit, so the line exceeds MaxLineBytes whatever it held
  // before.
  longLine.insert(text.find('\n', late), std::string(MaxLineBytes, '1'));
  const Fault faults[] = {
      {"value.txt", badValue},
      {"range.txt", rangeLate},
      {"plain.txt", plainEarly},
      {"number.txt", renumbered},
      {"columns.txt", columns},
      {"long.txt", longLine},
      {"cut.txt", text.substr(0, text.size() - 1)},
      {"empty-line.txt",
       text.substr(0, firstPlain) + "\n" + text.substr(firstPlain)},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    const std::string path = Path(fault.Name);
    WriteFile(path, fault.Content);
    // The scan's own message is the expected one, so no wording is repeated here. Both readers get
    // the same path, as the message may contain it.
    const std::string message = ScanMessage(path);
    // An empty message would mean that the scan found no fault, and the comparison would prove
    // nothing.
    ASSERT_FALSE(message.empty());
    DoubleTable table;
    const Status status = LoadTable(path, {}, table);
    EXPECT_EQ(status.Code(), StatusCode::InvalidData);
    EXPECT_EQ(status.Message(), message);
    EXPECT_EQ(table.Values, nullptr);
  }
}

}  // namespace
}  // namespace groupsynth
