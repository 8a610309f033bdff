// "groupsynth inspect" on files that are not well-formed group files, and on
// bad command lines: every fault gets its one line, with the line number and
// what is wrong there, and the right exit status; nothing else is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/exit_status.h"
#include "inspect/group_summary.h"
#include "inspect/inspect_command.h"
#include "read/line_reader.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// Pins the exact text and exit status that the inspect subcommand gives for malformed files,
// unusual names and bad command lines. One fixture calls the subcommand inside the test process,
// with its console in memory, and serves the long tables of file contents. The fixture derived
// from it starts the built program in the test folder, where standard output, standard error and
// the status can be told apart. The fault tables compare the whole output, so a second line or a
// stray report fails a case just as a wrong word does.
class InspectCheckTest : public ProgramFolderTest {
 protected:
  // Runs the subcommand in this process on `content` written to a file,
  // with its console in memory; returns the exit status.
  int Inspect(const std::string& content, std::string& output) {
    WriteFile(Path("groups.txt"), content);
    const std::string file = Path("groups.txt");
    // Holds only what follows the subcommand's name: neither the program's name nor "inspect" is
    // passed.
    const char* argv[] = {file.c_str()};
    char* text = nullptr;
    std::size_t size = 0;
    Console console;
    console.Stream = open_memstream(&text, &size);
    EXPECT_NE(console.Stream, nullptr);
    const int status = RunInspect(argv, console);
    EXPECT_NE(console.Stream, stderr);  // the report stays on its console
    // Closing the stream flushes it and brings text and size up to date, so the copy has to come
    // after this. The buffer is allocated by the stream but left to the caller, hence the free.
    // Copying by size keeps a NUL byte in the output, which would otherwise hide whatever follows
    // it.
    std::fclose(console.Stream);
    output.assign(text, size);
    std::free(text);
    return status;
  }
};

// Content becomes a std::string through its terminating NUL, so a case here cannot hold a NUL byte
// itself; such a case belongs in the table of the next test, which stores strings with their
// length.
struct MalformedCase {
  const char* Content;
  const char* Message;  // after "PATH:"
};

TEST_F(InspectCheckTest, NamesTheLineAndTheFaultOfEveryMalformedFile) {
  // Reading ends at the first fault, with lines and columns counted from 1 and the row number not
  // counted as a column. One CR before the LF belongs to the line end, so of "\r\r\n" the first CR
  // stays in the field and is shown. In column 2, "2.000000-3.000000" is recognized as a range and
  // gets its own message, while "2.000000-3.0" is not a complete range and counts as a bad value.
  // The byte order mark stands in a literal of its own because "\xbf1" would be read as one longer
  // escape.
  const MalformedCase cases[] = {
      {"", "1: the file is empty; no group line"},
      {"\n", "1: empty line"},
      {"1\t1.000000\n\n", "2: empty line"},
      {"\t1.000000\n", "1: no row number at the start of the line"},
      {"01\t1.000000\n",
       "1: \"01\" is not a row number (decimal digits without sign or leading "
       "zero)"},
      {"\xef\xbb\xbf"
       "1\t1.000000\n",
       "1: \"\\u{feff}1\" is not a row number (decimal digits without sign or "
       "leading zero)"},
      {"+1\t1.000000\n",
       "1: \"+1\" is not a row number (decimal digits without sign or leading "
       "zero)"},
      {"1 1.000000\n",
       "1: \"1 1.000000\" is not a row number (decimal digits without sign or "
       "leading zero)"},
      {"123456789012345678901234567890\t1.000000\n",
       "1: row number \"123456789012345678901234567890\" is too large, "
       "expected 1"},
      {"2\t1.000000\n", "1: row number 2, expected 1"},
      {"1\t1.000000\n3\t1.000000\n", "2: row number 3, expected 2"},
      {"1\t1.000000\n2\t1.000000\n2\t1.000000\n",
       "3: row number 2, expected 3"},
      {"1\n", "1: no value column after the row number"},
      {"1\t1.000000\t2.000000\n2\t1.000000\n",
       "2: 1 value column, expected 2 as on line 1"},
      {"1\t1.000000\n2\t1.000000\t2.000000\n",
       "2: 2 value columns, expected 1 as on line 1"},
      {"1\t1.000000\t\n", "1: column 2 is empty"},
      {"1\t\t1.000000\n", "1: column 1 is empty"},
      {"1\t1.00000\n",
       "1: column 1: \"1.00000\" is not a value with six decimals"},
      {"1\t1.0000000\n",
       "1: column 1: \"1.0000000\" is not a value with six decimals"},
      {"1\t1\n", "1: column 1: \"1\" is not a value with six decimals"},
      {"1\t.000000\n",
       "1: column 1: \".000000\" is not a value with six decimals"},
      {"1\t1.000000e2\n",
       "1: column 1: \"1.000000e2\" is not a value with six decimals"},
      {"1\t-1.000000\n",
       "1: column 1: \"-1.000000\" is not a value with six decimals"},
      {"1\t+1.000000\n",
       "1: column 1: \"+1.000000\" is not a value with six decimals"},
      {"1\t1,000000\n",
       "1: column 1: \"1,000000\" is not a value with six decimals"},
      {"1\t 1.000000\n",
       "1: column 1: \" 1.000000\" is not a value with six decimals"},
      {"1\t2.000000\t1.000000 \n",
       "1: column 2: \"1.000000 \" is not a value with six decimals"},
      {"1\t1.000000\r\r\n",
       "1: column 1: \"1.000000\\r\" is not a value with six decimals"},
      {"1\t1.000000\t2.000000-3.000000\n",
       "1: column 2: \"2.000000-3.000000\" is a range; only column 1 may hold "
       "one"},
      {"1\t1.000000\t-3.000000\n",
       "1: column 2: \"-3.000000\" is not a value with six decimals"},
      {"1\t1.000000\t2.000000-3.0\n",
       "1: column 2: \"2.000000-3.0\" is not a value with six decimals"},
      {"1\t1.000000\n2\t1.000000-2.000000\n",
       "2: column 1: a range after the plain line 1; range lines must all come "
       "first"},
      {"1\t1.000000-2.000000\n2\t3.000000\n3\t1.000000-2.000000\n",
       "3: column 1: a range after the plain line 2; range lines must all come "
       "first"},
      {"1\t3.000000-2.000000\n",
       "1: column 1: range \"3.000000-2.000000\" has the larger value first"},
      {"1\t1.000000-\n",
       "1: column 1: \"1.000000-\" is not a range of two values with six "
       "decimals"},
      {"1\t1.000000-2.0\n",
       "1: column 1: \"1.000000-2.0\" is not a range of two values with six "
       "decimals"},
      {"1\t1.000000--2.000000\n",
       "1: column 1: \"1.000000--2.000000\" is not a range of two values with "
       "six decimals"},
      {"1\t1.000000\n2\t2.000000",
       "2: no line end after the last line (is the file cut short?)"},
      {"1\t1.000000\r\n2\t1.0\r\n",
       "2: column 1: \"1.0\" is not a value with six decimals"},
      {"1\t1234567890.000000x\n",
       "1: column 1: \"1234567890.000000x\" is not a value with six decimals"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.Content);
    std::string output;
    EXPECT_EQ(Inspect(c.Content, output), ExitFailed);
    // The path is expected without quotes, which holds only while the test folder's own name
    // contains nothing that the quoting rule would change.
    EXPECT_EQ(output, Path("groups.txt") + ":" + c.Message + "\n");
  }
}

// Bytes a C string cannot hold, and lines too large to read.
TEST_F(InspectCheckTest, QuotesControlBytesAndRefusesOversizedLines) {
  struct Case {
    std::string Content;
    std::string Message;
  };
  // Lines as wide as the correlations are worked out for, and wider: read
  // all the same, as far as a line's bytes go.
  const auto wideLine = [](int columns) {
    // Each wide line carries row number 1, so a line appended to it has to be row 2 to reach the
    // column check.
    std::string line = "1";
    for (int c = 0; c < columns; ++c) line += "\t1.000000";
    return line + "\n";
  };
  // These give 1001 and 1000 columns. The messages below spell the numbers out, so a change of
  // MaxCorrelationColumns means changing them as well.
  const std::string manyColumns = wideLine(MaxCorrelationColumns + 1);
  const std::string maxColumns = wideLine(MaxCorrelationColumns);
  // The first content needs its length: 2 bytes for row number and tab, 8 for the value, then the
  // NUL and the line end make 12. Quoted text is cut after 40 characters: of 100 sevens 40 remain,
  // and where "1.000000-" takes 9, 31 nines remain. The line of 100000 columns has 900,001 bytes,
  // under the limit of 1048576, so it is read and its columns are counted. The row number
  // 9223372036854775807 is the largest signed 64-bit integer and is still read as a number; one
  // more is reported as too large.
  const Case cases[] = {
      {std::string("1\t1.000000\0\n", 12),
       "1: column 1: \"1.000000\\x00\" is not a value with six decimals"},
      {"1\t\x01"
       "2.000000\n",
       "1: column 1: \"\\x012.000000\" is not a value with six decimals"},
      {"1\t" + std::string(100, '7') + ".000000x\n",
       "1: column 1: \"" + std::string(40, '7') +
           "\"... is not a value with six decimals"},
      {manyColumns + "2\t1.000000\n",
       "2: 1 value column, expected 1001 as on line 1"},
      {wideLine(100000) + "2\t1.000000\n",
       "2: 1 value column, expected 100000 as on line 1"},
      {maxColumns + "2\t1.000000\n",
       "2: 1 value column, expected 1000 as on line 1"},
      {"1\t1.000000\n2\t" + std::string(MaxLineBytes, '1') + ".000000\n",
       "2: line longer than 1048576 bytes"},
      // Bytes that could be read two ways are escaped: different fields
      // give different messages.
      {"1\t1.0\\x01\n",
       "1: column 1: \"1.0\\\\x01\" is not a value with six decimals"},
      {"1\t1.0\x01\n",
       "1: column 1: \"1.0\\x01\" is not a value with six decimals"},
      {"1\t1.0\xff\"\n",
       "1: column 1: \"1.0\\xff\\\"\" is not a value with six decimals"},
      {"1\t1.0\xc3\xa9\n",
       "1: column 1: \"1.0\xc3\xa9\" is not a value with six decimals"},
      // Numbers too large to read are called so, not malformed.
      {"9223372036854775807\t1.000000\n",
       "1: row number 9223372036854775807, expected 1"},
      {"9223372036854775808\t1.000000\n",
       "1: row number \"9223372036854775808\" is too large, expected 1"},
      {"1\t1.000000\n" + std::string(20, '9') + "\t1.000000\n",
       "2: row number \"" + std::string(20, '9') +
           "\" is too large, expected 2"},
      {"1\t" + std::string(400, '9') + ".000000\n",
       "1: column 1: value \"" + std::string(40, '9') +
           "\"... is too large (the largest is about 1.8e308)"},
      {"1\t1.000000\t" + std::string(309, '9') + ".000000\n",
       "1: column 2: value \"" + std::string(40, '9') +
           "\"... is too large (the largest is about 1.8e308)"},
      {"1\t1.000000-" + std::string(400, '9') + ".000000\n",
       "1: column 1: range \"1.000000-" + std::string(31, '9') +
           "\"... has a value too large (the largest is about 1.8e308)"},
      {"1\t1.000000\t1.000000-" + std::string(400, '9') + ".000000\n",
       "1: column 2: \"1.000000-" + std::string(31, '9') +
           "\"... is a range; only column 1 may hold one"},
  };
  for (const Case& c : cases) {
    // The message identifies the case, since some contents are about a million bytes long and
    // would swamp the trace.
    SCOPED_TRACE(c.Message);
    std::string output;
    EXPECT_EQ(Inspect(c.Content, output), ExitFailed);
    EXPECT_EQ(output, Path("groups.txt") + ":" + c.Message + "\n");
  }
}

TEST_F(InspectCheckTest, AcceptsEveryFormTheWriterCanProduce) {
  // Several of these sit just beside a refused form: "5.000000-5.000000" passes because only a
  // larger first value is a fault, and a file of nothing but ranges passes because no plain line
  // comes before one of them. Only the status is checked; the report is shown when a case fails.
  const char* const files[] = {
      "1\t50.500000\n",                                // one column, one row
      "1\t0.950000-100.050000\t0.000000\n",            // extremes of the jitter
      "1\t5.000000-5.000000\n2\t5.000000\n",           // range with equal ends
      "1\t1.000000-2.000000\n2\t1.000000-2.000000\n",  // every row a range
      "1\t1.000000\r\n2\t2.000000\r\n",                // CR LF line ends
      "1\t123456.000000\n",  // the format has no bound
  };
  for (const char* content : files) {
    SCOPED_TRACE(content);
    std::string output;
    EXPECT_EQ(Inspect(content, output), ExitComplete) << output;
  }
}

// The built program: exit status, standard output and standard error.
class InspectProgramTest : public InspectCheckTest {
 protected:
  ProgramResult Run(const std::vector<std::string>& arguments) {
    // Running in the test folder lets the tests pass bare names such as "bad.txt" and expect the
    // same bare names in the messages.
    return RunProgram(arguments, "", folder_);
  }
};

TEST_F(InspectProgramTest, AMalformedFileGetsOneLineAndStatus1) {
  WriteFile(Path("bad.txt"), "1\t1.000000\n2\t1.000000\n4\t1.000000\n");
  const ProgramResult result = Run({"inspect", "bad.txt", "--svg", "p.svg"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Output, "bad.txt:3: row number 4, expected 3\n");
  // The fault is reported on standard output even though the status is 1; standard error stays
  // empty. The plot must not exist either, as a fault in the file has to be found before anything
  // is written.
  EXPECT_EQ(result.Errors, "");
  EXPECT_FALSE(FileExists(Path("p.svg")));
}

// A file name the quoting rule would change is quoted before ":LINE:", so
// that the message stays one line.
TEST_F(InspectProgramTest, AnOddFileNameIsQuotedInALineFault) {
  // Valid UTF-8 such as the accented letter stays bare, while a line break, a backslash, a quote
  // or an invalid byte puts the whole name in quotes. The expected texts are escaped twice:
  // "a\\nb.txt" in the source stands for a backslash followed by the letter n in the output, not
  // for a line break.
  const std::pair<std::string, std::string> cases[] = {
      {"plain-name.txt", "plain-name.txt:1: empty line\n"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt:1: empty line\n"},
      {"a\nb.txt", "\"a\\nb.txt\":1: empty line\n"},
      {"back\\slash", "\"back\\\\slash\":1: empty line\n"},
      {"\"quoted\"", "\"\\\"quoted\\\"\":1: empty line\n"},
      {"bad\xff", "\"bad\\xff\":1: empty line\n"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    WriteFile(Path(name), "\n");
    const ProgramResult result = Run({"inspect", name});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output, message);
  }
}

TEST_F(InspectProgramTest, AFileThatCannotBeReadGetsOneLineAndStatus1) {
  const ProgramResult missing = Run({"inspect", "missing.txt"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Output,
            "Cannot open \"missing.txt\": No such file or directory\n");
  // A folder can be opened for reading, and the error comes only with the first read. That is why
  // this message says "Cannot read" where the missing file says "Cannot open".
  const ProgramResult folder = Run({"inspect", "."});
  EXPECT_EQ(folder.Status, 1);
  EXPECT_EQ(folder.Output, "Cannot read \".\": Is a directory\n");
}

TEST_F(InspectProgramTest, AnSvgThatCannotBeWrittenGetsOneLineAndNoReport) {
  WriteFile(Path("g.txt"), "1\t1.000000\t2.000000\n");
  const ProgramResult result =
      Run({"inspect", "g.txt", "--svg", "no/such/folder/p.svg"});
  EXPECT_EQ(result.Status, 1);
  // The inspected file is well formed and could be reported, so comparing the whole output proves
  // that the report is held back until the plot has been written.
  EXPECT_EQ(result.Output,
            "Cannot create SVG file \"no/such/folder/p.svg\": No such file or "
            "directory\n");
}

TEST_F(InspectProgramTest, UsageErrorsGetOneLineAndStatus2) {
  // The two files differ in their number of value columns, 2 and 1, which the cases on --columns
  // depend on.
  WriteFile(Path("g.txt"), "1\t1.000000\t2.000000\n");
  WriteFile(Path("one.txt"), "1\t1.000000\n");
  const std::string usage =
      "Usage: groupsynth inspect FILE [--svg OUT] [--columns I,J] "
      "[--format json] (groupsynth inspect --help for more)\n";
  struct Case {
    std::vector<std::string> Arguments;
    std::string Output;
  };
  // After "--" an argument is a file name even if it looks like an option, so that case ends with
  // a file that cannot be opened. Columns 1,3 are refused because g.txt has only 2. For one.txt no
  // --columns is given, yet the message names 1,2: those are the columns plotted by default, and
  // the file has just 1. Escapes in a quoted option follow the same rule as in file names.
  const Case cases[] = {
      {{"inspect"}, usage},
      {{"inspect", "g.txt", "other.txt"}, usage},
      {{"inspect", "--", "--svg"},
       "Cannot open \"--svg\": No such file or "
       "directory\n"},
      {{"inspect", "g.txt", "--bogus"},
       "Unknown option \"--bogus\" (groupsynth inspect --help lists the "
       "options)\n"},
      {{"inspect", "g.txt", "--svg"}, "--svg needs a value: a file name\n"},
      {{"inspect", "g.txt", "--svg="}, "--svg needs a file name\n"},
      {{"inspect", "g.txt", "--format", "xml"},
       "--format needs text or json, not \"xml\"\n"},
      // Every message is one line, with the run's quoting rule.
      {{"inspect", "g.txt", "--format", "a\nb"},
       "--format needs text or json, not \"a\\nb\"\n"},
      {{"inspect", "g.txt", "--bo\\gus\xff"},
       "Unknown option \"--bo\\\\gus\\xff\" (groupsynth inspect --help lists "
       "the options)\n"},
      {{"inspect", "g.txt", "--svg", "p.svg", "--columns", "1"},
       "--columns needs two different column numbers I,J from 1, not \"1\"\n"},
      {{"inspect", "g.txt", "--svg", "p.svg", "--columns=2,2"},
       "--columns needs two different column numbers I,J from 1, not "
       "\"2,2\"\n"},
      {{"inspect", "g.txt", "--svg", "p.svg", "--columns=0,1"},
       "--columns needs two different column numbers I,J from 1, not "
       "\"0,1\"\n"},
      {{"inspect", "g.txt", "--svg", "p.svg", "--columns=1,-2"},
       "--columns needs two different column numbers I,J from 1, not "
       "\"1,-2\"\n"},
      {{"inspect", "g.txt", "--columns=1,2"},
       "--columns chooses the columns of the --svg plot; give --svg OUT as "
       "well\n"},
      {{"inspect", "g.txt", "--svg", "p.svg", "--columns=1,3"},
       "--columns 1,3: \"g.txt\" has 2 value columns\n"},
      {{"inspect", "one.txt", "--svg", "p.svg"},
       "--columns 1,2: \"one.txt\" has 1 value column\n"},
      {{"inspect", "g.txt", "--svg", "g.txt"},
       "--svg \"g.txt\" names the inspected file; choose another name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const ProgramResult result = Run(c.Arguments);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Errors, "");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with "Cannot". The case whose file cannot be opened expects status 1, and the
    // refused command lines expect 2.
    EXPECT_EQ(result.Status, c.Output.rfind("Cannot", 0) == 0 ? 1 : 2);
    EXPECT_FALSE(FileExists(Path("p.svg")));
  }
  // The last case gives g.txt as its own plot file. Writing the plot before comparing the names
  // would have destroyed the input, so its bytes are compared once all cases have run.
  EXPECT_EQ(ReadFile(Path("g.txt")), "1\t1.000000\t2.000000\n")
      << "the inspected file is never written";
}

TEST_F(InspectProgramTest, HelpShowsTheUsageAndTheMainHelpNamesTheSubcommand) {
  for (const char* help : {"--help", "-h"}) {
    const ProgramResult result = Run({"inspect", help});
    EXPECT_EQ(result.Status, 0);
    // Only the beginning is fixed, so the rest of the help can be reworded without touching this
    // test.
    EXPECT_EQ(result.Output.rfind("Usage: groupsynth inspect FILE", 0), 0u)
        << result.Output;
  }
  const ProgramResult main = Run({"--help"});
  EXPECT_EQ(main.Status, 0);
  EXPECT_NE(main.Output.find("groupsynth inspect FILE"), std::string::npos);
}

TEST_F(InspectProgramTest, AWellFormedFileGetsItsReportAndStatus0) {
  WriteFile(Path("g.txt"),
            "1\t1.000000-3.000000\t4.000000\n2\t5.000000\t6.000000\n");
  const ProgramResult result = Run({"inspect", "g.txt"});
  EXPECT_EQ(result.Status, 0);
  // Row 1 holds a range and row 2 does not, which gives the count of 1 and the line named in
  // brackets. Just the first line of the report is compared; what follows it is left open here.
  EXPECT_EQ(result.Output.rfind(
                "g.txt: 2 rows, 2 value columns, 1 range row (line 1)\n", 0),
            0u)
      << result.Output;
  EXPECT_EQ(result.Errors, "");
}

}  // namespace

}  // namespace groupsynth
