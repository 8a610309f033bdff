// Where "groupsynth inspect" reads and writes: standard input, pipes and
// FIFOs are read once; "--svg -" puts the picture on standard output and
// everything else on standard error; the picture never overwrites the file
// it shows; with --format json a failure is a JSON object.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// Two range rows, then four plain rows.
constexpr const char* Good =
    "1\t10.000000-30.000000\t50.000000\n"
    "2\t60.000000-62.000000\t40.000000\n"
    "3\t25.000000\t75.000000\n"
    "4\t0.950000\t100.050000\n"
    "5\t50.000000\t50.000000\n"
    "6\t100.000000\t0.000000\n";

constexpr const char* Bad = "1\t1.000000\n2\t1.000000\n4\t1.000000\n";

// Counts the places where `part` starts in `text`. The search resumes one character after each
// hit, so overlapping matches count too: "aa" is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Fixture that gives each test its own good.txt and bad.txt in the scratch folder. Tests that need
// only arguments and standard input call Run, while those that need redirections, FIFOs, links or
// limits go through Shell. Expected reports come from the program itself by way of GoodReport, so
// these tests check where the output goes and leave the figures alone.
class InspectStreamsTest : public ProgramFolderTest {
 protected:
  // The base class sets up first, because the two files are written into its folder. Both files
  // are present in every test, which the folder listing in AFailedWriteKeepsTheEarlierFile counts
  // on.
  void SetUp() override {
    ProgramFolderTest::SetUp();
    WriteFile(Path("good.txt"), Good);
    WriteFile(Path("bad.txt"), Bad);
  }
  // Runs `command` in the scratch folder, with the built program first on
  // the PATH.
  ProgramResult Shell(const std::string& command) {
    // Cutting at the last slash leaves the binary's directory, as "/b/bin/groupsynth" gives
    // "/b/bin". The shell changes folder before it uses that directory, so a relative path would
    // be looked up from the scratch folder.
    const std::string binary = GROUPSYNTH_BINARY;
    const std::string bin = binary.substr(0, binary.rfind('/'));
    // PATH is set as a step of its own, not as a prefix of one command, so it holds for every part
    // of `command`, subshells and background jobs included. The old PATH stays behind it for tools
    // such as mkfifo and timeout.
    return RunShell("cd '" + folder_ + "' && PATH='" + bin + "':\"$PATH\" && " +
                    command);
  }
  // The report on good.txt, as `name` would get it.
  std::string GoodReport(const std::string& name) {
    // Swaps the file name at the start of the report and keeps the rest: "good.txt: 6 rows..."
    // becomes "ff: 6 rows..." for "ff". This works only while the name appears nowhere else in the
    // report and `name` is one that is printed without quotes.
    const std::string report = Run({"inspect", "good.txt"}).Output;
    return name + report.substr(std::string("good.txt").size());
  }
};

// A FIFO opened once and read once: the second open would wait for a writer
// that never comes.
TEST_F(InspectStreamsTest, AFifoIsReadOnceForTheReportAndThePicture) {
  // The first round asks for the report alone, the second for the picture as well, which must not
  // cost a second read.
  for (const std::string svg : {"", " --svg o.svg"}) {
    SCOPED_TRACE(svg);
    // Opening a FIFO blocks until the other end is opened, so the writer has to run in the
    // background. Its output goes to /dev/null so that it does not hold the captured output open.
    // Both sides have a ten second limit: a second open by the program would end in timeout's own
    // non-zero status instead of hanging the test. The rm clears the files of the round before.
    const ProgramResult result = Shell(
        "rm -f ff o.svg && mkfifo ff && "
        "(timeout 10 bash -c 'cat good.txt > ff' >/dev/null 2>&1 &) && "
        "timeout 10 groupsynth inspect ff" +
        svg);
    EXPECT_EQ(result.Status, 0) << result.Output << result.Errors;
    EXPECT_EQ(result.Output, GoodReport("ff"));
    EXPECT_EQ(result.Errors, "");
    if (!svg.empty()) {
      // Four circles for the four plain rows of Good; its two range rows add none.
      EXPECT_EQ(CountOf(ReadFile(Path("o.svg")), "<circle "), 4u);
    }
  }
}

TEST_F(InspectStreamsTest, StandardInputIsReadFromAPipeOnce) {
  for (const std::string name : {"-", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    // The second argument of Run is what the program gets on standard input.
    const ProgramResult report = Run({"inspect", name}, Good);
    EXPECT_EQ(report.Status, 0) << report.Output;
    EXPECT_EQ(report.Output, GoodReport(name));
    const ProgramResult drawn = Run({"inspect", name, "--svg", "p.svg"}, Good);
    EXPECT_EQ(drawn.Status, 0) << drawn.Output;
    EXPECT_EQ(drawn.Output, GoodReport(name));
    const std::string picture = ReadFile(Path("p.svg"));
    EXPECT_EQ(CountOf(picture, "<circle "), 4u);
    // The picture carries the name as it was given, so "/dev/stdin" is not turned into "-".
    EXPECT_NE(picture.find("<title>" + name + ": 6 rows"), std::string::npos);
    // "-" must be taken as standard input and never create a file of that name.
    EXPECT_FALSE(FileExists(Path("-")));
  }
}

// Read once or twice, a file gets the same verdict.
TEST_F(InspectStreamsTest, AFileReadOnceFailsAsAFileReadTwice) {
  // Well formed, but with a single value column, so the report can be made while a picture of
  // columns 1 and 2 cannot.
  const std::string oneColumn = "1\t1.000000\n2\t2.000000\n";
  struct Case {
    std::string Input;
    std::vector<std::string> Extra;
    int Status;
    std::string Output;
  };
  // Status 1 stands for a fault in the input, status 2 for a request that the input cannot meet.
  // The first two cases differ only in --svg and must give the same message. In the one-column
  // case the message names "--columns 1,2" although no such option is passed, since that is the
  // pair drawn by default.
  const Case cases[] = {
      {Bad, {}, 1, "-:3: row number 4, expected 3\n"},
      {Bad, {"--svg", "p.svg"}, 1, "-:3: row number 4, expected 3\n"},
      {"", {"--svg", "p.svg"}, 1, "-:1: the file is empty; no group line\n"},
      {"1\t1.000000\n2\t2.0",
       {"--svg", "p.svg"},
       1,
       "-:2: no line end after the last line (is the file cut short?)\n"},
      {oneColumn,
       {"--svg", "p.svg"},
       2,
       "--columns 1,2: \"-\" has 1 value column\n"},
      // A malformed line after line 1 outweighs the missing column.
      {oneColumn + "4\t1.000000\n",
       {"--svg", "p.svg"},
       1,
       "-:3: row number 4, expected 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    std::vector<std::string> arguments = {"inspect", "-"};
    arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
    const ProgramResult result = Run(arguments, c.Input);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Output, c.Output);
    // None of the cases succeeds, so a picture found here would have been left by a failed run.
    EXPECT_FALSE(FileExists(Path("p.svg")));
  }
}

TEST_F(InspectStreamsTest, SvgDashPutsThePictureOnStandardOutput) {
  // The picture written to a file is the reference: standard output must carry the same bytes,
  // with nothing of the report mixed in.
  ASSERT_EQ(Run({"inspect", "good.txt", "--svg", "p.svg"}).Status, 0);
  const std::string picture = ReadFile(Path("p.svg"));
  const ProgramResult text = Run({"inspect", "good.txt", "--svg", "-"});
  EXPECT_EQ(text.Status, 0);
  EXPECT_EQ(text.Output, picture);
  EXPECT_EQ(text.Errors, GoodReport("good.txt"));
  EXPECT_FALSE(FileExists(Path("-")));

  // The same request with the options in their "=" form. The JSON report moves to standard error
  // just as the text one does.
  const ProgramResult json =
      Run({"inspect", "good.txt", "--svg=-", "--format=json"});
  EXPECT_EQ(json.Status, 0);
  EXPECT_EQ(json.Output, picture);
  EXPECT_EQ(json.Errors, Run({"inspect", "good.txt", "--format=json"}).Output);

  // From a pipe to a pipe.
  const ProgramResult piped = Run({"inspect", "-", "--svg", "-"}, Good);
  // The picture's title holds the input's name, here "-", so it cannot equal `picture` and only
  // its circles are counted.
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(CountOf(piped.Output, "<circle "), 4u);
  EXPECT_EQ(piped.Errors, GoodReport("-"));
}

// A name of standard output is standard output, as "-" is; any other
// descriptor's name is written through that descriptor.
TEST_F(InspectStreamsTest, NamesOfDescriptorsAreWrittenThroughThem) {
  const ProgramResult dash = Run({"inspect", "good.txt", "--svg", "-"});
  ASSERT_EQ(dash.Status, 0);
  for (const std::string name : {"/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const ProgramResult svg = Run({"inspect", "good.txt", "--svg", name});
    EXPECT_EQ(svg.Status, 0);
    EXPECT_EQ(svg.Output, dash.Output);
    EXPECT_EQ(svg.Errors, dash.Errors);
  }
  const ProgramResult skyline =
      Run({"inspect", "good.txt", "--skyline", "--skyline-out", "-"});
  ASSERT_EQ(skyline.Status, 0);
  const ProgramResult named =
      Run({"inspect", "good.txt", "--skyline", "--skyline-out", "/dev/stdout"});
  EXPECT_EQ(named.Status, 0);
  EXPECT_EQ(named.Output, skyline.Output);
  EXPECT_EQ(named.Errors, skyline.Errors);

  // Descriptor 3 is opened by the shell for appending to a file that already holds a line. Writing
  // through the descriptor adds the picture after "kept", whereas replacing or truncating the file
  // would lose that line. Descriptor 3 is not standard output, so the report stays where it
  // normally goes.
  const ProgramResult third = Shell(
      "echo kept > via3.svg && groupsynth inspect good.txt --svg "
      "/dev/fd/3 3>> via3.svg");
  EXPECT_EQ(third.Status, 0);
  EXPECT_EQ(third.Output, GoodReport("good.txt"));
  EXPECT_EQ(ReadFile(Path("via3.svg")), "kept\n" + dash.Output);
}

// A picture or skyline file that cannot be written whole leaves an earlier
// file of that name as it was, and no temporary file.
TEST_F(InspectStreamsTest, AFailedWriteKeepsTheEarlierFile) {
  // Made before the size limit is in force, and with enough rows that a picture or skyline of it
  // exceeds the limit.
  ASSERT_EQ(Shell("groupsynth --seed 1 4 5000 0 A big.txt").Status, 0);
  const struct {
    std::string Options;
    std::string Kind;
    std::string Name;
  } cases[] = {
      {"--svg keep.svg", "SVG file", "keep.svg"},
      {"--skyline --skyline-out keep.txt", "skyline file", "keep.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    WriteFile(Path(c.Name), "old\n");
    // The parentheses confine the limit of one block to this run. Going over it raises SIGXFSZ,
    // which by default kills the process, so status 1 with the system's message shows that the
    // program gets past the signal and reports the failed write.
    const ProgramResult result =
        Shell("(ulimit -f 1; groupsynth inspect big.txt " + c.Options + ")");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output, "Cannot write " + c.Kind + " \"" + c.Name +
                                 "\": File too large\n");
    EXPECT_EQ(ReadFile(Path(c.Name)), "old\n");
    // Just the fixture's two files, the input and the earlier file: a leftover temporary file
    // would lengthen the list.
    EXPECT_EQ(
        ListFolder(folder_),
        (std::vector<std::string>{"bad.txt", "big.txt", "good.txt", c.Name}));
    // Without this the next case would find one name too many in its listing.
    std::remove(Path(c.Name).c_str());
  }
}

TEST_F(InspectStreamsTest, SvgDashFailuresGoToStandardErrorAlone) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Errors;
  };
  // In the last case the unknown option comes after "--svg -", and its message still has to go to
  // standard error although the command line is rejected.
  const Case cases[] = {
      {{"inspect", "bad.txt", "--svg", "-"},
       1,
       "bad.txt:3: row number 4, expected 3\n"},
      {{"inspect", "bad.txt", "--svg", "-", "--format", "json"},
       1,
       "{\"file\": \"bad.txt\", \"line\": 3, \"message\": \"bad.txt:3: row "
       "number 4, expected 3\"}\n"},
      {{"inspect", "good.txt", "--svg", "-", "--columns", "1,3"},
       2,
       "--columns 1,3: \"good.txt\" has 2 value columns\n"},
      {{"inspect", "--svg", "-", "--bogus"},
       2,
       "Unknown option \"--bogus\" (groupsynth inspect --help lists the "
       "options)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const ProgramResult result = Run(c.Arguments);
    EXPECT_EQ(result.Status, c.Status);
    // Whoever reads the picture from standard output gets nothing at all on failure, not a message
    // in its place.
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(result.Errors, c.Errors);
  }
}

TEST_F(InspectStreamsTest, SvgDashToAClosedReaderFailsQuietly) {
  ProgramOptions options;
  options.Folder = folder_;
  options.Output = StandardOutput::BrokenPipe;
  const ProgramResult broken =
      RunProgramWith({"inspect", "good.txt", "--svg", "-"}, options);
  EXPECT_EQ(broken.Status, 1);
  EXPECT_EQ(broken.Errors, "");
  // The same options are used again with standard output closed from the start; here just the
  // status is checked.
  options.Output = StandardOutput::Closed;
  const ProgramResult closed =
      RunProgramWith({"inspect", "good.txt", "--svg", "-"}, options);
  EXPECT_EQ(closed.Status, 1);
}

TEST_F(InspectStreamsTest, ThePictureNeverOverwritesTheInspectedFile) {
  struct Case {
    std::string Command;
    std::string Output;
    std::string Errors;
  };
  // The names alone do not give the clash away: the input comes by redirection, through a symbolic
  // link, or is the target of standard output. The last case appends with ">>" because ">" would
  // empty good.txt before the program started. Its message goes to standard error, as standard
  // output is the inspected file itself.
  const Case cases[] = {
      {"groupsynth inspect - --svg good.txt < good.txt",
       "--svg \"good.txt\" names the inspected file; choose another name\n",
       ""},
      {"ln -sf good.txt link.txt && groupsynth inspect link.txt --svg "
       "good.txt",
       "--svg \"good.txt\" names the inspected file; choose another name\n",
       ""},
      {"groupsynth inspect good.txt --svg - >> good.txt", "",
       "--svg -: standard output is the inspected file; send it elsewhere\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    const ProgramResult result = Shell(c.Command);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Errors, c.Errors);
    EXPECT_EQ(ReadFile(Path("good.txt")), Good);
  }
}

TEST_F(InspectStreamsTest, JsonFailuresAreOneObjectWithTheSameStatus) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Output;
  };
  // The raw strings need the delimiter j because some texts contain a parenthesis followed by a
  // quote, which would end a plain one. "line" appears only when a line of the file is at fault,
  // and "file" is absent when the command line itself is refused, even with good.txt on it. The
  // name with a line break is escaped once in "file" but twice in "message": message quoting turns
  // the break into \n, and JSON then doubles that backslash.
  const Case cases[] = {
      {{"inspect", "bad.txt", "--format", "json"},
       1,
       R"j({"file": "bad.txt", "line": 3, "message": "bad.txt:3: row number 4, expected 3"})j"},
      {{"inspect", "--format=json", "missing.txt"},
       1,
       R"j({"file": "missing.txt", "message": "Cannot open \"missing.txt\": No such file or directory"})j"},
      {{"inspect", "--format=json", "a\nb\\.txt"},
       1,
       R"j({"file": "a\u000ab\\.txt", "message": "Cannot open \"a\\nb\\\\.txt\": No such file or directory"})j"},
      {{"inspect", "good.txt", "--format=json", "--svg", "p.svg", "--columns",
        "3,1"},
       2,
       R"j({"file": "good.txt", "message": "--columns 3,1: \"good.txt\" has 2 value columns"})j"},
      {{"inspect", "--format=json", "--bogus", "good.txt"},
       2,
       R"j({"message": "Unknown option \"--bogus\" (groupsynth inspect --help lists the options)"})j"},
      {{"inspect", "--format=json"},
       2,
       R"j({"message": "Usage: groupsynth inspect FILE [--svg OUT] [--columns I,J] [--format json] (groupsynth inspect --help for more)"})j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const ProgramResult result = Run(c.Arguments);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Output, c.Output + "\n");
    // Without "--svg -" a failure belongs on standard output, where the JSON report would have
    // been.
    EXPECT_EQ(result.Errors, "");
  }
  // Input from a pipe gives the same object, with "-" as the file and the line number kept.
  const ProgramResult piped = Run({"inspect", "-", "--format", "json"}, Bad);
  EXPECT_EQ(piped.Status, 1);
  EXPECT_EQ(piped.Output,
            "{\"file\": \"-\", \"line\": 3, \"message\": \"-:3: row number 4, "
            "expected 3\"}\n");
}

}  // namespace

}  // namespace groupsynth
