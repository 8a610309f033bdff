// "groupsynth inspect --skyline" as a user runs it: the reported size and
// the --skyline-out lines against the definition on small files written
// here (ties, duplicate rows, range rows, Dimension 1, both preferences),
// the skyline marks of the SVG plot, the options' refusals, and a file
// whose rows do not fit in memory.
#include <expat.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "skyline/skyline_expectation.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

class SkylineInspectTest : public ProgramFolderTest {
 protected:
  ProgramResult Inspect(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "inspect");
    return Run(arguments);
  }
  // Writes `file` from seed 1 without range rows: `dimension` value
  // columns, `amount` rows of `letter`.
  ::testing::AssertionResult Generate(const std::string& dimension,
                                      const std::string& amount,
                                      const char* letter,
                                      const std::string& file) {
    const ProgramResult made = RunWith({"--quiet", "--seed", "1"},
                                       {dimension, amount, "0", letter}, file);
    if (made.Status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << made.Output;
  }
  // The skyline of `file`, inspected with `resource` limited to `limit`.
  ProgramResult InspectSkylineWithin(const std::string& file, int resource,
                                     std::uint64_t limit) {
    return RunProgramWithLimit({"inspect", file, "--skyline"}, folder_,
                               resource, limit);
  }
};

// A file made here: its lines and the values inspect reads from them
// (column 1 of a range row at the midpoint of its ends as read).
struct HandFile {
  std::string Content;
  std::vector<std::string> Lines;           // each with its "\n"
  std::vector<std::vector<double>> Values;  // per row, as read
};

double ReadBack(const char* text) { return std::strtod(text, nullptr); }

// `rows` rows of `columns` columns on a grid of `levels` values, so that
// ties are common; about one row in eight repeats an earlier row's line
// (but for its number); the first `rangeRows` rows have a range in
// column 1.
HandFile MakeHandFile(std::mt19937& random, int rows, int columns, int levels,
                      int rangeRows) {
  std::uniform_int_distribution<int> level(0, levels - 1);
  std::uniform_int_distribution<int> eighth(0, 7);
  HandFile file;
  std::vector<std::string> fields;  // the value columns of every row
  for (int r = 0; r < rows; ++r) {
    std::string columnsText;
    std::vector<double> read;
    std::uniform_int_distribution<int> earlier(0, r > 0 ? r - 1 : 0);
    const int from = r > 0 && eighth(random) == 0 ? earlier(random) : -1;
    if (from >= 0 && (from < rangeRows) == (r < rangeRows)) {
      columnsText = fields[from];
      read = file.Values[from];
    } else {
      char text[80];
      for (int c = 0; c < columns; ++c) {
        const double a = 1.0 + 98.0 * level(random) / levels;
        if (c == 0 && r < rangeRows) {
          const double b = 1.0 + 98.0 * level(random) / levels;
          char low[32];
          char high[32];
          std::snprintf(low, sizeof low, "%.6f", std::min(a, b));
          std::snprintf(high, sizeof high, "%.6f", std::max(a, b));
          std::snprintf(text, sizeof text, "\t%s-%s", low, high);
          read.push_back((ReadBack(low) + ReadBack(high)) / 2.0);
        } else {
          std::snprintf(text, sizeof text, "\t%.6f", a);
          read.push_back(ReadBack(text + 1));
        }
        columnsText += text;
      }
    }
    fields.push_back(columnsText);
    file.Values.push_back(read);
    file.Lines.push_back(std::to_string(r + 1) + columnsText + "\n");
    file.Content += file.Lines.back();
  }
  return file;
}

// The definition, every pair of rows: the rows no row dominates.
std::vector<int> BruteForceSkyline(const HandFile& file, int columns,
                                   bool larger) {
  std::vector<int> skyline;
  const int rows = static_cast<int>(file.Values.size());
  for (int p = 0; p < rows; ++p) {
    bool dominated = false;
    for (int q = 0; q < rows && !dominated; ++q) {
      bool noWorse = true;
      bool better = false;
      for (int c = 0; c < columns; ++c) {
        double a = file.Values[q][c];
        double b = file.Values[p][c];
        if (larger) std::swap(a, b);
        noWorse = noWorse && a <= b;
        better = better || a < b;
      }
      dominated = noWorse && better;
    }
    if (!dominated) skyline.push_back(p);
  }
  return skyline;
}

// The number after "NAME": in a JSON report.
double JsonNumber(const std::string& json, const std::string& name) {
  const std::size_t at = json.find("\"" + name + "\": ");
  EXPECT_NE(at, std::string::npos) << name << " in " << json;
  if (at == std::string::npos) return -1;
  return std::strtod(json.c_str() + at + name.size() + 4, nullptr);
}

TEST_F(SkylineInspectTest, SizeAndLinesEqualTheDefinition) {
  std::mt19937 random(11);
  struct Case {
    int Rows, Columns, Levels, RangeRows;
  };
  const Case cases[] = {
      {1, 1, 5, 0},     {40, 1, 6, 0},    {40, 1, 6, 40},
      {300, 2, 10, 30}, {300, 3, 4, 0},   {500, 3, 50, 100},
      {800, 5, 8, 80},  {600, 8, 3, 600}, {1500, 4, 1000, 150},
  };
  for (const Case& c : cases) {
    const HandFile file =
        MakeHandFile(random, c.Rows, c.Columns, c.Levels, c.RangeRows);
    WriteFile(Path("g.txt"), file.Content);
    for (bool larger : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << c.Rows << " rows, " << c.Columns << " columns, "
                   << c.Levels << " levels, " << c.RangeRows
                   << " range rows, larger " << larger);
      const std::vector<int> expected =
          BruteForceSkyline(file, c.Columns, larger);
      const ProgramResult result =
          Inspect({"g.txt", "--format", "json", "--skyline-out", "s.txt",
                   "--prefer", larger ? "max" : "min"});
      ASSERT_EQ(result.Status, 0) << result.Output;
      EXPECT_EQ(JsonNumber(result.Output, "size"),
                static_cast<double>(expected.size()));
      EXPECT_DOUBLE_EQ(JsonNumber(result.Output, "share"),
                       static_cast<double>(expected.size()) / c.Rows);
      EXPECT_NE(result.Output.find(larger ? "\"prefer\": \"max\""
                                          : "\"prefer\": \"min\""),
                std::string::npos);
      std::string lines;
      for (int row : expected) lines += file.Lines[row];
      EXPECT_EQ(ReadFile(Path("s.txt")), lines);
    }
  }
}

TEST_F(SkylineInspectTest, TextReportGivesSizeShareAndExpectation) {
  // Column 1 of row 1 counts at 2: at its high end, 3, row 2 would
  // dominate it. Row 4 is dominated by rows 1 and 2.
  WriteFile(Path("g.txt"),
            "1\t1.000000-3.000000\t9.000000\n"
            "2\t2.500000\t8.000000\n"
            "3\t5.000000\t1.000000\n"
            "4\t3.000000\t9.000000\n");
  const ProgramResult result = Inspect({"g.txt", "--skyline"});
  ASSERT_EQ(result.Status, 0) << result.Output;
  const std::string expected =
      "\nskyline (smaller is better; column 1 of a range row at its "
      "midpoint)\n"
      "  size                           3 of 4 rows (75.00 %)\n"
      "  independent columns            2.08 expected (this file: 1.44 times "
      "that)\n";
  ASSERT_GE(result.Output.size(), expected.size());
  EXPECT_EQ(result.Output.substr(result.Output.size() - expected.size()),
            expected);
  // A(4, 2) = 1 + 1/2 + 1/3 + 1/4.
  EXPECT_DOUBLE_EQ(ExpectSkyline(4, 2), 25.0 / 12);
}

TEST_F(SkylineInspectTest, CrLfLinesAreWrittenUnchanged) {
  WriteFile(Path("g.txt"),
            "1\t3.000000\t1.000000\r\n2\t4.000000\t4.000000\r\n"
            "3\t1.000000\t3.000000\r\n");
  const ProgramResult result = Inspect({"g.txt", "--skyline-out", "s.txt"});
  ASSERT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(ReadFile(Path("s.txt")),
            "1\t3.000000\t1.000000\r\n3\t1.000000\t3.000000\r\n");
}

// Counts the elements of an SVG document by the id of the group they are
// in, read with a real XML parser.
std::map<std::string, int> CountMarks(const std::string& svg) {
  struct State {
    std::vector<std::string> Groups;
    std::map<std::string, int> Counts;
  } state;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<State*>(data);
        const std::string element = name;
        if (element == "g") {
          std::string id = s.Groups.empty() ? "" : s.Groups.back();
          for (int i = 0; attributes[i] != nullptr; i += 2) {
            if (std::string(attributes[i]) == "id") id = attributes[i + 1];
          }
          s.Groups.push_back(id);
        } else if (!s.Groups.empty()) {
          ++s.Counts[s.Groups.back() + " " + element];
        }
      },
      [](void* data, const XML_Char* name) {
        auto& s = *static_cast<State*>(data);
        if (std::string(name) == "g") s.Groups.pop_back();
      });
  const bool parsed =
      XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) != 0;
  XML_ParserFree(parser);
  EXPECT_TRUE(parsed);
  return state.Counts;
}

TEST_F(SkylineInspectTest, PlotMarksTheSkylineOfAllColumnsWithALegend) {
  // Three columns; rows 3 and 4 are skyline rows only through column 3,
  // which the plot of columns 1 and 2 does not show.
  WriteFile(Path("g.txt"),
            "1\t1.000000-3.000000\t5.000000\t9.000000\n"
            "2\t6.000000\t4.000000\t9.000000\n"
            "3\t7.000000\t7.000000\t1.000000\n"
            "4\t8.000000\t8.000000\t0.500000\n"
            "5\t9.000000\t9.000000\t9.000000\n");
  ProgramResult result = Inspect({"g.txt", "--skyline", "--svg", "p.svg"});
  ASSERT_EQ(result.Status, 0) << result.Output;
  std::map<std::string, int> marks = CountMarks(ReadFile(Path("p.svg")));
  EXPECT_EQ(marks["skyline-ranges line"], 1);  // row 1
  EXPECT_EQ(marks["skyline circle"], 3);       // rows 2, 3, 4
  EXPECT_EQ(marks["points circle"], 1);        // row 5
  EXPECT_EQ(marks["ranges line"], 0);
  EXPECT_EQ(marks["legend text"], 2);
  EXPECT_NE(ReadFile(Path("p.svg"))
                .find("skyline of all columns: 4 rows no other row dominates"),
            std::string::npos);

  // Without --skyline the plot is as it always was.
  result = Inspect({"g.txt", "--svg", "p.svg"});
  ASSERT_EQ(result.Status, 0) << result.Output;
  marks = CountMarks(ReadFile(Path("p.svg")));
  EXPECT_EQ(marks["points circle"], 4);
  EXPECT_EQ(marks["ranges line"], 1);
  EXPECT_EQ(marks.count("skyline circle"), 0u);
  EXPECT_EQ(marks.count("legend text"), 0u);
}

TEST_F(SkylineInspectTest, RefusesOptionsThatCannotWork) {
  WriteFile(Path("g.txt"), "1\t1.000000\t2.000000\n");
  struct Case {
    std::vector<std::string> Arguments;
    std::string Output;
  };
  const Case cases[] = {
      {{"g.txt", "--prefer", "max"},
       "--prefer chooses what is better for the skyline; give --skyline as "
       "well\n"},
      {{"g.txt", "--skyline", "--prefer", "most"},
       "--prefer needs min or max, not \"most\"\n"},
      {{"g.txt", "--skyline-out="}, "--skyline-out needs a file name\n"},
      {{"g.txt", "--skyline-out", "g.txt"},
       "--skyline-out \"g.txt\" names the inspected file; choose another "
       "name\n"},
      {{"g.txt", "--svg", "p.svg", "--skyline-out", "p.svg"},
       "--skyline-out \"p.svg\" names the --svg file; choose another name\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Inspect(c.Arguments);
    EXPECT_EQ(result.Status, 2) << c.Output;
    EXPECT_EQ(result.Output, c.Output);
  }
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"g.txt"});
}

TEST_F(SkylineInspectTest, DashSendsTheLinesToStandardOutput) {
  WriteFile(Path("g.txt"),
            "1\t3.000000\t1.000000\n2\t4.000000\t4.000000\n"
            "3\t1.000000\t3.000000\n");
  ProgramResult result = Inspect({"g.txt", "--skyline-out", "-"});
  ASSERT_EQ(result.Status, 0) << result.Errors;
  EXPECT_EQ(result.Output, "1\t3.000000\t1.000000\n3\t1.000000\t3.000000\n");
  EXPECT_NE(result.Errors.find("  size                           2 of 3 rows"),
            std::string::npos)
      << result.Errors;
  // Standard input in, the lines out: the file is read once.
  result = RunProgram({"inspect", "-", "--skyline-out", "-"},
                      ReadFile(Path("g.txt")), folder_);
  ASSERT_EQ(result.Status, 0) << result.Errors;
  EXPECT_EQ(result.Output, "1\t3.000000\t1.000000\n3\t1.000000\t3.000000\n");

  result = Inspect({"g.txt", "--svg", "-", "--skyline-out", "-"});
  EXPECT_EQ(result.Status, 2);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors,
            "--svg - and --skyline-out - both ask for standard output; send "
            "one elsewhere\n");
}

TEST_F(SkylineInspectTest, SkylineFileThatCannotBeWrittenFails) {
  WriteFile(Path("g.txt"), "1\t1.000000\t2.000000\n");
  const ProgramResult result =
      Inspect({"g.txt", "--skyline-out", "no/such/folder/s.txt"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Output,
            "Cannot create skyline file \"no/such/folder/s.txt\": No such "
            "file or directory\n");
}

// AddressSanitizer or ThreadSanitizer (the name is older than the second),
// which reserve their shadow memory at start: a data or address-space limit
// refuses it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GROUPSYNTH_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GROUPSYNTH_UNDER_ASAN 1
#endif
#endif

// The program under a data limit of 64 MiB, on a file whose skyline needs
// more: one line, status 1, the bytes named.
TEST_F(SkylineInspectTest, FileWhoseRowsDoNotFitIsRefused) {
#ifdef GROUPSYNTH_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer cannot run under a "
                  "data limit";
#endif
  // 2,000,000 rows of 1 column: 2,000,000 x 48 bytes.
  ASSERT_TRUE(Generate("1", "2000000", "E", "big.txt"));
  const std::uint64_t limit = std::uint64_t{64} << 20;
  const ProgramResult result =
      InspectSkylineWithin("big.txt", RLIMIT_DATA, limit);
  EXPECT_EQ(result.Status, 1) << result.Output;
  EXPECT_EQ(result.Output,
            "Not enough memory for the skyline of \"big.txt\": 96000000 "
            "bytes asked for, " +
                std::to_string(limit) + " available\n");
}

// The program under an address-space limit (ulimit -v), which what the
// process maps already and the stacks of its threads count against: a file
// whose skyline fits what is left is done (the team smaller when its stacks
// would not fit beside the rows), and a refusal names the room that was
// really free, less than the limit.
TEST_F(SkylineInspectTest, AnAddressSpaceLimitIsToldTruly) {
#ifdef GROUPSYNTH_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer cannot run under an "
                  "address-space limit";
#endif
  // 200,000 rows of 10 columns: 200,000 x 192 bytes.
  ASSERT_TRUE(Generate("10", "200000", "A", "wide.txt"));
  const ProgramResult done =
      InspectSkylineWithin("wide.txt", RLIMIT_AS, std::uint64_t{100} << 20);
  EXPECT_EQ(done.Status, 0) << done.Output;
  EXPECT_NE(done.Output.find("\n  size "), std::string::npos) << done.Output;

  const std::uint64_t limit = std::uint64_t{30} << 20;
  const ProgramResult refused =
      InspectSkylineWithin("wide.txt", RLIMIT_AS, limit);
  EXPECT_EQ(refused.Status, 1) << refused.Output;
  const std::string start =
      "Not enough memory for the skyline of \"wide.txt\": 38400000 bytes "
      "asked for, ";
  ASSERT_EQ(refused.Output.substr(0, start.size()), start) << refused.Output;
  const std::uint64_t available =
      std::stoull(refused.Output.substr(start.size()));
  EXPECT_LT(available, limit) << refused.Output;
  EXPECT_GT(available, limit / 2) << refused.Output;
  EXPECT_EQ(refused.Output.substr(refused.Output.size() - 11), " available\n");
}

}  // namespace

}  // namespace groupsynth
