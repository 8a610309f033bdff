// --format csv and --format npy, and "groupsynth convert", run as the built
// program: the same values as the group file of the same run (csv: its
// texts; npy: strtod of them), parts, standard output, and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// The csv of a group file, worked out by hand from its lines: the header,
// then each line with column 1 split at its "-" (or doubled), commas between.
std::string CsvOfGroupFile(const std::string& groups, int Dimension) {
  // With Dimension 1 the loop adds nothing and the header is "row,c1_low,c1_high"; with Dimension
  // 3 it ends in ",c2,c3". Column 1 always takes two csv columns, so a csv line has Dimension + 2
  // fields.
  std::string csv = "row,c1_low,c1_high";
  for (int c = 2; c <= Dimension; ++c) csv += ",c" + std::to_string(c);
  csv += '\n';
  std::vector<std::string> lines = SplitText(groups, '\n');
  lines.pop_back();  // after the last line end
  for (const std::string& line : lines) {
    std::vector<std::string> columns = SplitText(line, '\t');
    // Only column 1 can hold a range here. The line "2", "1.000000-2.000000", "3.000000" becomes
    // "2,1.000000,2.000000,3.000000", while a plain "1.000000" in column 1 is written as both low
    // and high. The texts are copied, never parsed, so the csv must keep the group file's digits
    // exactly.
    const std::size_t dash = columns[1].find('-');
    const std::string low =
        dash == std::string::npos ? columns[1] : columns[1].substr(0, dash);
    const std::string high =
        dash == std::string::npos ? columns[1] : columns[1].substr(dash + 1);
    csv += columns[0] + "," + low + "," + high;
    for (std::size_t c = 2; c < columns.size(); ++c) csv += "," + columns[c];
    csv += '\n';
  }
  return csv;
}

// Values is the flat run of doubles in file order. ReadNpy returns both members empty when the
// bytes are too few for the fixed 10-byte start.
struct NpyArray {
  std::string Header;  // the dict text, padding included
  std::vector<double> Values;
};

// Reads a version 1.0 npy file of little-endian doubles.
NpyArray ReadNpy(const std::string& bytes) {
  NpyArray array;
  EXPECT_GE(bytes.size(), 10u);
  if (bytes.size() < 10) return array;
  // The explicit length 8 is needed because the expected text ends in a zero byte; built from the
  // literal alone, the string would stop after 7 bytes and the version would not be compared
  // whole.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  // The header length is two bytes, low byte first: 0x76 0x00 gives 118. The casts to unsigned
  // char keep bytes of 0x80 and above from being sign-extended into a wrong length.
  const std::size_t length = static_cast<unsigned char>(bytes[8]) |
                             (static_cast<unsigned char>(bytes[9]) << 8);
  // The padding of the header must bring the first value to a multiple of 64 bytes: a length of
  // 118 puts it at byte 128.
  EXPECT_EQ((10 + length) % 64, 0u);
  array.Header = bytes.substr(10, length);
  const std::string data = bytes.substr(10 + length);
  EXPECT_EQ(data.size() % 8, 0u);
  // The division drops an incomplete last value, so after a failed size check the loop below still
  // stays inside the data.
  array.Values.resize(data.size() / 8);
  for (std::size_t i = 0; i < array.Values.size(); ++i) {
    std::uint64_t bits = 0;
    // Going from byte 7 down to byte 0 puts the last byte of the file's eight in the highest
    // place. The result is therefore the little-endian reading on a host of either byte order, and
    // the memcpy turns the bits into a double without converting the number.
    for (int b = 7; b >= 0; --b) {
      bits = (bits << 8) | static_cast<unsigned char>(data[8 * i + b]);
    }
    std::memcpy(&array.Values[i], &bits, 8);
  }
  return array;
}

// Gives the text as the npy header spells it, so that a test can search for it: 2000 rows and 4
// columns become "'shape': (2000, 4)".
std::string ShapeOf(std::int64_t rows, int columns) {
  return "'shape': (" + std::to_string(rows) + ", " + std::to_string(columns) +
         ")";
}

// The doubles of a csv's value columns, read with strtod.
std::vector<double> ValuesOfCsv(const std::string& csv) {
  std::vector<double> values;
  std::vector<std::string> lines = SplitText(csv, '\n');
  lines.pop_back();
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> fields = SplitText(lines[l], ',');
    for (std::size_t f = 1; f < fields.size(); ++f) {
      values.push_back(std::strtod(fields[f].c_str(), nullptr));
    }
  }
  return values;
}

// Compares without tolerance, by the bytes of each double, so even 0.0 and -0.0 count as
// different. A difference in size ends only this function, not the calling test.
void ExpectSameBits(const std::vector<double>& actual,
                    const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // The count goes up only on a mismatch, because && evaluates its right side only then. At most
    // five are printed, which keeps a wholly wrong file of many thousand values from flooding the
    // log.
    if (std::memcmp(&actual[i], &expected[i], 8) != 0 && ++mismatches <= 5) {
      ADD_FAILURE() << "value " << i << ": " << actual[i] << " against "
                    << expected[i];
    }
  }
}

// Adds to the folder fixture the step the tests share: run the program into a named file and get
// its bytes back. File names are relative to the folder of the test, and running again with the
// same name replaces the earlier file.
class FormatProgramTest : public ProgramFolderTest {
 protected:
  // Runs the arguments with FILE as the file name and returns the file.
  std::string RunToFile(std::vector<std::string> arguments,
                        const std::string& file) {
    // The vector is taken by value, so the caller can use its own arguments again for the next
    // format. The file name has to come last, after the positional values.
    arguments.push_back(file);
    const ProgramResult result = Run(arguments);
    // EXPECT rather than ASSERT, because gtest's fatal checks work only in functions returning
    // void. After a failed run the function still reads the file, and the caller's comparisons go
    // on with whatever it holds.
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_NE(result.Output.find("generation complete"), std::string::npos);
    return ReadFile(Path(file));
  }
};

TEST_F(FormatProgramTest, CsvAndNpyHoldTheGroupFilesValues) {
  struct Case {
    std::vector<std::string> Options;
    int Dimension;
    std::string Amount;
    std::string Letter;
  };
  // Every distribution, Dimension 1, many blocks on several threads, and C
  // and A generating their rows twice (a budget too small for the table).
  const Case cases[] = {
      {{"--threads", "1"}, 3, "2000", "E"},
      {{"--threads", "4"}, 1, "70000", "E"},
      {{"--threads", "3"}, 4, "30000", "C"},
      {{"--threads", "5", "--memory", "1K"}, 3, "40000", "A"},
      {{"--threads", "2", "--memory", "1K"}, 2, "20000", "C"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.Options;
    arguments.insert(arguments.end(),
                     {"--seed", "9", std::to_string(c.Dimension), c.Amount,
                      "0.15", c.Letter});
    // Options[1] is the thread count, as each case above begins with "--threads".
    SCOPED_TRACE(testing::Message() << c.Letter << " " << c.Dimension << " "
                                    << c.Amount << " " << c.Options[1]);
    const std::string groups = RunToFile(arguments, "g.txt");
    // Inserting at the front fixes the format's value at index 1, so the next run needs only
    // arguments[1] replaced. Seed and values stay the same, which is what makes the three files
    // comparable.
    arguments.insert(arguments.begin(), {"--format", "csv"});
    const std::string csv = RunToFile(arguments, "c.csv");
    EXPECT_EQ(csv, CsvOfGroupFile(groups, c.Dimension));
    arguments[1] = "npy";
    const NpyArray npy = ReadNpy(RunToFile(arguments, "n.npy"));
    // The npy has one column fewer than the csv, as it leaves out the row number: Dimension 3
    // gives low, high, c2 and c3, so 4 columns.
    EXPECT_NE(npy.Header.find(ShapeOf(std::stoll(c.Amount), c.Dimension + 1)),
              std::string::npos)
        << npy.Header;
    // The text compared is exactly 40 characters long. The order it states matters for the next
    // check: with fortran_order True the flat values would run down the columns and not match
    // ValuesOfCsv.
    EXPECT_EQ(npy.Header.substr(0, 40),
              "{'descr': '<f8', 'fortran_order': False,");
    ExpectSameBits(npy.Values, ValuesOfCsv(csv));
    // An exact listing, so a temporary file left behind by one of the runs fails the test as well.
    EXPECT_EQ(ListFolder(folder_),
              (std::vector<std::string>{"c.csv", "g.txt", "n.npy"}));
  }
}

TEST_F(FormatProgramTest, PartsJoinToTheWholeRun) {
  for (const char* letter : {"E", "A"}) {
    SCOPED_TRACE(letter);
    // The fixed seed is what lets separate processes produce rows of one and the same run. The
    // values are Dimension 3, Amount 5000, and the share 0.3.
    const std::vector<std::string> run = {"--seed", "3",   "3",
                                          "5000",   "0.3", letter};
    std::vector<std::string> whole = run;
    whole.insert(whole.begin(), {"--format", "csv"});
    const std::string csv = RunToFile(whole, "whole.csv");
    whole[1] = "npy";
    const NpyArray npy = ReadNpy(RunToFile(whole, "whole.npy"));
    std::string joined;
    std::vector<double> joinedValues;
    for (int k = 1; k <= 3; ++k) {
      std::vector<std::string> part = run;
      part.insert(part.begin(),
                  {"--format", "csv", "--part", std::to_string(k) + "/3"});
      const std::string text = RunToFile(part, "part.csv");
      // rfind with position 0 can match only at the very start, so this asks whether the text
      // begins with the header. It must do so for part 1 and for no other, or the joined text
      // would have headers between its rows.
      EXPECT_EQ(text.rfind("row,", 0) == 0, k == 1) << "part " << k;
      joined += text;
      part[1] = "npy";
      const NpyArray array = ReadNpy(RunToFile(part, "part.npy"));
      // Part k runs from (k - 1) * 5000 / 3 up to k * 5000 / 3, each rounded down: the limits 0,
      // 1666, 3333 and 5000 give 1666, 1667 and 1667 rows. Rounding the limits, not the sizes,
      // leaves no gap or overlap.
      const std::int64_t rows = k * 5000 / 3 - (k - 1) * 5000 / 3;
      EXPECT_NE(array.Header.find(ShapeOf(rows, 4)), std::string::npos)
          << array.Header;
      // Each npy part has a header with its own row count, so unlike csv the parts cannot be
      // joined as bytes; their values are joined instead.
      joinedValues.insert(joinedValues.end(), array.Values.begin(),
                          array.Values.end());
    }
    EXPECT_EQ(joined, csv);
    ExpectSameBits(joinedValues, npy.Values);
  }
  // Empty parts (3 rows in 5 parts: parts 1 and 3): the csv's part 1 is the
  // header alone, an npy part an empty array.
  EXPECT_EQ(RunToFile({"--format", "csv", "--part", "1/5", "--seed", "1", "2",
                       "3", "0", "C"},
                      "empty.csv"),
            "row,c1_low,c1_high,c2\n");
  // Part 3 of 5 begins at 2 * 3 / 5 = 1 and ends at 3 * 3 / 5 = 1. It is empty and not the first
  // part, so its file must have no bytes at all.
  EXPECT_EQ(RunToFile({"--format", "csv", "--part", "3/5", "--seed", "1", "2",
                       "3", "0", "E"},
                      "empty.csv"),
            "");
  const NpyArray empty = ReadNpy(RunToFile(
      {"--format", "npy", "--part", "3/5", "--seed", "1", "2", "3", "0", "A"},
      "empty.npy"));
  EXPECT_NE(empty.Header.find(ShapeOf(0, 3)), std::string::npos);
  EXPECT_TRUE(empty.Values.empty());
}

// When Amount / N rounds down to 0, part 1 is empty and part 2 begins at row
// 0 too: part 1 carries the header all the same and no later part does, so
// that the parts joined are the whole csv, to a file, to standard output and
// with the run's index alike.
TEST_F(FormatProgramTest, CsvPartsJoinWhenTheFirstPartsAreEmpty) {
  struct Case {
    const char* Amount;
    int Parts;
    const char* Letter;
    bool Index;
    bool ToStandardOutput;
  };
  // With 2 rows in 7 parts the limits k * 2 / 7 are 0, 0, 0, 0, 1, 1, 1, 2: parts 1 to 3 are
  // empty, part 4 has the first row and part 7 the second. Parts 2, 3 and 4 thus begin at row 0
  // just as part 1 does.
  const Case cases[] = {
      {"1", 2, "C", false, false},  // the case as reported
      {"1", 2, "E", false, true},  {"3", 5, "A", false, false},
      {"2", 7, "C", true, false},  {"4", 6, "A", true, true},
      {"5", 4, "E", true, false},  // no empty part: one header all the same
  };
  int indexes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Letter) + " Amount " + c.Amount + " in " +
                 std::to_string(c.Parts) + (c.Index ? " with the index" : "") +
                 (c.ToStandardOutput ? " to -" : ""));
    const std::vector<std::string> values = {"2", c.Amount, "0.5", c.Letter};
    std::vector<std::string> base = {"--seed", "3", "--format", "csv"};
    std::vector<std::string> run = base;
    run.insert(run.end(), values.begin(), values.end());
    // The reference is written before the index is added, so the indexed cases are compared with a
    // run that had none.
    const std::string whole = RunToFile(run, "whole.csv");
    if (c.Index) {
      // The counter gives each indexed case a folder of its own, since an index belongs to one set
      // of values and slices of different runs must not mix.
      const std::string folder = "idx" + std::to_string(++indexes);
      ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
      const ProgramResult indexed =
          RunWith({"index", "--seed", "3", "--slice", "1/1"}, values, folder);
      ASSERT_EQ(indexed.Status, 0) << indexed.Output;
      // base holds options only; the values are passed to RunWith apart, so options can still be
      // appended here and in the loop below.
      base.insert(base.end(), {"--index", folder});
    }
    std::string joined;
    for (int k = 1; k <= c.Parts; ++k) {
      std::vector<std::string> part = base;
      part.insert(part.end(), {"--part", std::to_string(k) + "/" +
                                             std::to_string(c.Parts)});
      const ProgramResult result =
          RunWith(part, values, c.ToStandardOutput ? "-" : "part.csv");
      ASSERT_EQ(result.Status, 0) << result.Output << result.Errors;
      const std::string text =
          c.ToStandardOutput ? result.Output : ReadFile(Path("part.csv"));
      EXPECT_EQ(text.rfind("row,", 0) == 0, k == 1) << "part " << k;
      joined += text;
    }
    EXPECT_EQ(joined, whole);
  }
}

TEST_F(FormatProgramTest, StandardOutputGetsTheSameBytes) {
  // Enough rows for several blocks, written in order through the pipe.
  for (const char* format : {"csv", "npy"}) {
    for (const char* letter : {"E", "A"}) {
      SCOPED_TRACE(testing::Message() << format << " " << letter);
      const std::vector<std::string> run = {
          "--format", format, "--seed", "4", "2", "60000", "0.1", letter};
      // The file is the reference; the same arguments with "-" in place of the name must send
      // these bytes down the pipe.
      const std::string file = RunToFile(run, "out");
      std::vector<std::string> piped = run;
      piped.push_back("-");
      const ProgramResult result = Run(piped);
      EXPECT_EQ(result.Status, 0);
      // EXPECT_TRUE on a comparison, because EXPECT_EQ would print both outputs of 60000 rows on a
      // failure.
      EXPECT_TRUE(result.Output == file) << "standard output differs";
      // With "-" standard output belongs to the data, so the messages that RunToFile finds there
      // must come on standard error instead. One stray byte among the npy data would spoil the
      // file.
      EXPECT_EQ(result.Errors,
                std::string(letter) == "E"
                    ? "Inside GenerateDataEqually, Dimensions is 3generation "
                      "complete\n"
                    : "generation complete\n");
    }
  }
}

TEST_F(FormatProgramTest, AFailedWriteNamesTheFilesKind) {
  // On Linux /dev/full opens without error and fails each write with "No space left on device", so
  // this reaches the failure of a write, while the run below fails already when creating the file.
  const ProgramResult result = Run(
      {"--format", "npy", "--seed", "1", "2", "50000", "0", "C", "/dev/full"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Output,
            "Cannot write npy file \"/dev/full\": No space left on device\n");
  const ProgramResult missing =
      Run({"--format", "csv", "--seed", "1", "2", "5", "0", "C", "no/out.csv"});
  ExpectFailedRun(missing,
                  "Cannot create csv file \"no/out.csv\": No such file or "
                  "directory\n");
}

TEST_F(FormatProgramTest, RefusesFormatsThatMakeNoSense) {
  // A well-formed input, so that the convert and inspect cases are refused for their command line
  // and not for the file's content.
  WriteFile(Path("g.txt"), "1\t1.000000\n");
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } cases[] = {
      {{"--format", "json", "2", "5", "0", "E", "x"},
       "--format needs group, csv or npy, not \"json\"\n"},
      {{"--format", "CSV", "2", "5", "0", "E", "x"},
       "--format needs group, csv or npy, not \"CSV\"\n"},
      {{"--format=", "2", "5", "0", "E", "x"},
       "--format needs group, csv or npy, not \"\"\n"},
      {{"2", "5", "0", "E", "x", "--format"},
       "--format needs a value: group, csv or npy\n"},
      {{"inspect", "g.txt", "--format", "csv"},
       "--format needs text or json, not \"csv\"\n"},
      {{"convert", "g.txt", "x", "--format", "group"},
       "--format needs csv or npy, not \"group\"\n"},
      {{"convert", "g.txt", "x", "--format", "json"},
       "--format needs csv or npy, not \"json\"\n"},
      {{"convert", "g.txt", "x"},
       "convert needs --format csv or --format npy\n"},
      {{"convert", "g.txt", "--format", "csv"},
       "Usage: groupsynth convert IN OUT --format csv|npy (groupsynth "
       "convert --help for more)\n"},
      {{"convert", "g.txt", "x", "y", "--format", "csv"},
       "Usage: groupsynth convert IN OUT --format csv|npy (groupsynth "
       "convert --help for more)\n"},
      {{"convert", "--seed", "1", "g.txt", "x", "--format", "csv"},
       "Unknown option \"--seed\" (groupsynth convert --help lists the "
       "options)\n"},
      {{"convert", "g.txt", "g.txt", "--format", "csv"},
       "OUT \"g.txt\" names the input file; choose another name\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = Run(c.Arguments);
    // Status 2 marks a refused command line, against 1 for a run that fails on its files.
    EXPECT_EQ(result.Status, 2) << c.Message;
    EXPECT_EQ(result.Output, c.Message);
    // The output "x" must not have been created, and the input must keep its bytes, above all when
    // OUT names it too.
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"g.txt"});
    EXPECT_EQ(ReadFile(Path("g.txt")), "1\t1.000000\n");
  }
}

TEST_F(FormatProgramTest, ConvertWritesWhatARunWrites) {
  for (const char* name : {"equally-2d", "correlated-4d", "anti-3d"}) {
    SCOPED_TRACE(name);
    ExampleRun example = LoadExample(name);
    WriteFile(Path("in.txt"), example.Groups);
    // The same group file with CR LF line ends converts the same.
    std::string crlf;
    for (const char c : example.Groups) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    WriteFile(Path("crlf.txt"), crlf);
    for (const char* format : {"csv", "npy"}) {
      std::vector<std::string> run = example.Arguments;
      run.insert(run.begin(), {"--format", format});
      // Every run replaces groups.txt, the output that the example's own arguments name. The
      // ASSERT stops the test here, as otherwise the bytes of the previous format could be taken
      // for this one's.
      ASSERT_EQ(Run(run).Status, 0);
      const std::string written = ReadFile(Path("groups.txt"));
      for (const char* in : {"in.txt", "crlf.txt"}) {
        const ProgramResult converted =
            Run({"convert", in, "out", "--format", format});
        EXPECT_EQ(converted.Status, 0) << converted.Output;
        // Unlike a generating run, a successful convert says nothing.
        EXPECT_EQ(converted.Output, "");
        EXPECT_TRUE(ReadFile(Path("out")) == written) << format << " " << in;
      }
      // Here the option stands before the file names, and after them above: both orders have to
      // work.
      const ProgramResult piped =
          Run({"convert", "--format", format, "in.txt", "-"});
      EXPECT_EQ(piped.Status, 0);
      EXPECT_TRUE(piped.Output == written) << format << " to standard output";
    }
  }
}

TEST_F(FormatProgramTest, ConvertFailsAsInspectDoesAndTouchesNothing) {
  // Among the inputs are an empty file, a row number that jumps from 1 to 3, a line with a column
  // too few, a range whose low is above its high, a last line without its line end, and a range
  // outside column 1.
  const char* inputs[] = {
      "",
      "1\t1.000000\n3\t2.000000\n",
      "1\t1.000000\t2.000000\n2\t3.000000\n",
      "1\t1.5\n",
      "1\t2.000000-1.000000\n",
      "1\t1.000000\n2\t1.000000-2.000000\n",
      "1\t1.000000\n2\t2.000000",
      "1\t1.000000\t2.000000-3.000000\n",
  };
  for (const char* input : inputs) {
    // PrintToString shows tabs and line ends as escapes, so the trace stays on one line and an
    // empty input is still visible.
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    WriteFile(Path("in.txt"), input);
    // An output that exists already shows whether convert touches it before the whole input has
    // been accepted: its content must survive each refusal.
    WriteFile(Path("out.csv"), "earlier");
    // The message of inspect serves as the expected text, so the two commands have to describe a
    // malformed file in the same words.
    const ProgramResult inspected = Run({"inspect", "in.txt"});
    ASSERT_EQ(inspected.Status, 1);
    for (const char* format : {"csv", "npy"}) {
      const ProgramResult result =
          Run({"convert", "in.txt", "out.csv", "--format", format});
      EXPECT_EQ(result.Status, 1);
      EXPECT_EQ(result.Output, inspected.Output);
      EXPECT_EQ(ReadFile(Path("out.csv")), "earlier");
      const ProgramResult piped =
          Run({"convert", "in.txt", "-", "--format", format});
      EXPECT_EQ(piped.Status, 1);
      // Nothing may go down the pipe, not even a header, although some inputs go wrong only on
      // their second line. The message that went to standard output above moves to standard error.
      EXPECT_EQ(piped.Output, "");
      EXPECT_EQ(piped.Errors, inspected.Output);
    }
    EXPECT_EQ(ListFolder(folder_),
              (std::vector<std::string>{"in.txt", "out.csv"}));
  }
  const ProgramResult missing =
      Run({"convert", "none.txt", "out.csv", "--format", "csv"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Output,
            "Cannot open \"none.txt\": No such file or directory\n");
  // A malformed pipe gets the same line, and no file.
  const ProgramResult pipe = RunShell(
      "cd '" + folder_ + "' && printf '1\\t1.000000\\n3\\t1.000000\\n' | '" +
      std::string(GROUPSYNTH_BINARY) + "' convert - pipe.npy --format npy");
  // The status of a pipeline is that of its last command, here convert.
  EXPECT_EQ(pipe.Status, 1);
  // Standard input is named "-" and the 2 after it is the line: the second line carries row number
  // 3.
  EXPECT_EQ(pipe.Output, "-:2: row number 3, expected 2\n");
  EXPECT_FALSE(FileExists(Path("pipe.npy")));
}

// A file that gives its bytes once (standard input, a pipe, a named pipe) is
// read once and converts to the same bytes as the file: into a file, and
// down a pipe, where npy keeps its rows aside until their count is known.
TEST_F(FormatProgramTest, AFileReadOnceConvertsAsTheFileDoes) {
  const ExampleRun example = LoadExample("anti-3d");
  WriteFile(Path("in.txt"), example.Groups);
  const std::string binary = GROUPSYNTH_BINARY;
  for (const char* format : {"csv", "npy"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(Run({"convert", "in.txt", "ref", "--format", format}).Status, 0);
    const std::string expected = ReadFile(Path("ref"));
    const std::string cases[] = {
        "'" + binary + "' convert - out --format " + format + " < in.txt",
        "cat in.txt | '" + binary + "' convert /dev/stdin out --format " +
            format,
        "cat in.txt | '" + binary + "' convert - - --format " + format +
            " > out",
        "cat in.txt | '" + binary + "' convert - - --format " + format +
            " | cat > out",
        // The second open of a named pipe would wait for a writer that
        // never comes; the writer gives up on its own after 20 seconds.
        "mkfifo ff && (timeout 20 sh -c 'cat in.txt > ff' > /dev/null 2>&1 &) "
        "&& timeout 20 '" +
            binary + "' convert ff out --format " + format +
            "; s=$?; rm ff; exit $s",
    };
    for (const std::string& command : cases) {
      SCOPED_TRACE(command);
      const ProgramResult result =
          RunShell("cd '" + folder_ + "' && " + command);
      // The status of "| cat > out" is that of cat, so there the checks of the error text and the
      // bytes have to catch a failed convert. In the named pipe's command the status is kept in s
      // across the rm, and a convert that hangs is ended by timeout with a status other than 0.
      EXPECT_EQ(result.Status, 0);
      EXPECT_EQ(result.Output, "");
      EXPECT_EQ(result.Errors, "");
      EXPECT_TRUE(ReadFile(Path("out")) == expected);
      EXPECT_EQ(ListFolder(folder_),
                (std::vector<std::string>{"in.txt", "out", "ref"}));
      // Without this the next command could write nothing and still pass on the bytes of the one
      // before.
      std::remove(Path("out").c_str());
    }
    std::remove(Path("ref").c_str());
  }
}

}  // namespace

}  // namespace groupsynth
