// The scatter plot of "groupsynth inspect --svg": read back with a real XML
// parser (expat), it must be well-formed and hold one mark per drawn row, at
// the place its values give, whatever bytes the file name has; large files
// are thinned by a fixed stride.
#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "inspect/group_summary.h"
#include "inspect/inspect_command.h"
#include "inspect/plot_pass.h"
#include "inspect/scatter_svg.h"
#include "inspect/text_escape.h"
#include "output/group_row.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

using Attributes = std::map<std::string, std::string>;

// What the tests need from a parsed SVG document.
struct SvgFacts {
  // Becomes true only once expat has accepted the whole document; after a failure the fields below
  // hold whatever was gathered before the error, so check this first.
  bool WellFormed = false;
  std::string Error;
  std::string Root;
  std::string Title;                 // text of <title>
  std::vector<std::string> Texts;    // text of each <text>
  // Stays empty if no such <rect> is met, and a later one replaces an earlier one.
  Attributes PlotFrame;              // the <rect> of the axes group
  // Kept in document order, which lets the tests match an index to a row of the input file.
  std::vector<Attributes> Points;    // <circle>s in <g id="points">
  std::vector<Attributes> Segments;  // <line>s in <g id="ranges">
  int StrayMarks = 0;                // <circle>s anywhere else
};

// Working state that expat hands to each callback. It lives on the stack of ParseSvg, and Facts
// must be set before parsing starts because StartElement dereferences it unchecked.
struct ParseState {
  SvgFacts* Facts = nullptr;
  std::vector<std::string> Groups;  // ids of the open <g> elements
  // Where character data goes now, or null to drop it. It may point into Texts, whose growth can
  // move the strings, so StartElement sets it anew right after each append there.
  std::string* Collecting = nullptr;
  int Depth = 0;
};

// Sorts an element by its name and the innermost open group. That group is looked up before a <g>
// pushes its own entry, so a <g> sees its parent here.
void StartElement(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& state = *static_cast<ParseState*>(data);
  SvgFacts& facts = *state.Facts;
  Attributes attributes;
  // expat passes names and values alternately in one array that ends with a null pointer, hence
  // the step of two.
  for (int i = 0; attrs[i] != nullptr; i += 2)
    attributes[attrs[i]] = attrs[i + 1];
  const std::string element = name;
  if (state.Depth++ == 0) facts.Root = element;
  const std::string group = state.Groups.empty() ? "" : state.Groups.back();
  if (element == "g") {
    // A <g> without an id takes over the enclosing group's name, so marks nested in it still count
    // for that group. Pushing in both cases also keeps one entry for each pop in EndElement.
    state.Groups.push_back(attributes.count("id") ? attributes["id"] : group);
  } else if (element == "circle") {
    if (group == "points") {
      facts.Points.push_back(attributes);
    } else {
      ++facts.StrayMarks;
    }
  } else if (element == "line" && group == "ranges") {
    facts.Segments.push_back(attributes);
  } else if (element == "rect" && group == "axes") {
    facts.PlotFrame = attributes;
  } else if (element == "title") {
    state.Collecting = &facts.Title;
  } else if (element == "text") {
    facts.Texts.emplace_back();
    state.Collecting = &facts.Texts.back();
  }
}

// Undoes what StartElement opened. expat reports an end for self-closing elements too, so Depth
// and Groups stay balanced.
void EndElement(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  --state.Depth;
  if (std::string(name) == "g") state.Groups.pop_back();
  // Any end tag stops the collecting, which keeps the white space between elements out of the
  // texts. Text that followed a child element inside a <text> would be dropped as well.
  state.Collecting = nullptr;
}

// expat may deliver one run of text in several calls, and the buffer has no terminating zero; so
// the pieces are appended, each by its length.
void CharacterData(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.Collecting)
    state.Collecting->append(text, static_cast<std::size_t>(length));
}

SvgFacts ParseSvg(const std::string& document) {
  SvgFacts facts;
  ParseState state;
  state.Facts = &facts;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser, CharacterData);
  // The document goes in as one final piece (XML_TRUE), so an unclosed element or an empty
  // document counts as an error instead of as input still to come.
  facts.WellFormed =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                XML_TRUE) == XML_STATUS_OK;
  // The error code and line belong to the parser and must be read before it is freed.
  if (!facts.WellFormed) {
    facts.Error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) +
                  " at line " +
                  std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return facts;
}

// Reads an attribute as a number. A missing one records a failure and gives NAN, which then fails
// any EXPECT_NEAR it reaches, so the test goes on without a crash.
double Number(const Attributes& attributes, const std::string& name) {
  const auto found = attributes.find(name);
  EXPECT_NE(found, attributes.end()) << name;
  return found == attributes.end() ? NAN : std::atof(found->second.c_str());
}

// Maps data values to page positions through the plot frame the document
// itself declares: 0 at the frame's left and bottom edges, 100 at its right
// and top edges.
struct Frame {
  double Left, Top, Width, Height;
  double X(double v) const { return Left + v * Width / 100; }
  // Page y grows downwards while data values grow upwards, so the value is subtracted from the
  // bottom edge. With Top 20 and Height 400, the value 75 lands at 20 + 400 - 300 = 120.
  double Y(double v) const { return Top + Height - v * Height / 100; }
};

Frame FrameOf(const SvgFacts& facts) {
  return {Number(facts.PlotFrame, "x"), Number(facts.PlotFrame, "y"),
          Number(facts.PlotFrame, "width"), Number(facts.PlotFrame, "height")};
}

// True when a single <text> contains the part; a phrase split over two elements is not found.
bool HasText(const SvgFacts& facts, const std::string& part) {
  for (const std::string& text : facts.Texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Coordinates are written with two decimals.
constexpr double Placement = 0.006;

// Runs the real program in the test's folder and applies the checks common to all plots, leaving
// each test only its own expectations.
class InspectSvgTest : public ProgramFolderTest {
 protected:
  // Inspects `file` with the extra arguments and parses the SVG written.
  SvgFacts Plot(const std::string& file,
                const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"inspect", file, "--svg", "p.svg"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProgramResult result = RunProgram(arguments, "", folder_);
    // The checks here are EXPECT, since a gtest ASSERT cannot be used in a function that returns a
    // value. The caller therefore gets facts even after a failure and must assert sizes before it
    // indexes.
    EXPECT_EQ(result.Status, 0) << result.Output;
    SvgFacts facts = ParseSvg(ReadFile(Path("p.svg")));
    EXPECT_TRUE(facts.WellFormed) << facts.Error;
    EXPECT_EQ(facts.Root, "svg");
    EXPECT_EQ(facts.StrayMarks, 0);
    return facts;
  }
};

// Two range rows, then four plain rows, reaching the edges of the scale.
constexpr const char* SmallFile =
    "1\t10.000000-30.000000\t50.000000\t20.000000\n"
    "2\t60.000000-62.000000\t40.000000\t30.000000\n"
    "3\t25.000000\t75.000000\t40.000000\n"
    "4\t0.950000\t100.050000\t50.000000\n"
    "5\t50.000000\t50.000000\t60.000000\n"
    "6\t100.000000\t0.000000\t70.000000\n";

TEST_F(InspectSvgTest, DrawsADotPerPlainRowAndASegmentPerRangeRow) {
  WriteFile(Path("small.txt"), SmallFile);
  const SvgFacts facts = Plot("small.txt");
  // Fatal checks, because the loops below index both vectors.
  ASSERT_EQ(facts.Points.size(), 4u);
  ASSERT_EQ(facts.Segments.size(), 2u);
  const Frame frame = FrameOf(facts);
  // Row 1: from 10 to 30 at height 50; row 2: 60 to 62 at 40.
  const double ranges[2][3] = {{10, 30, 50}, {60, 62, 40}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Rounding to two decimals moves a coordinate by at most 0.005, just inside the tolerance.
    EXPECT_NEAR(Number(facts.Segments[i], "x1"), frame.X(ranges[i][0]),
                Placement);
    EXPECT_NEAR(Number(facts.Segments[i], "x2"), frame.X(ranges[i][1]),
                Placement);
    EXPECT_NEAR(Number(facts.Segments[i], "y1"), frame.Y(ranges[i][2]),
                Placement);
    EXPECT_NEAR(Number(facts.Segments[i], "y2"), frame.Y(ranges[i][2]),
                Placement);
  }
  // Rows 3 to 6 in file order. The value 100.05 lies past the end of the scale and is expected
  // slightly above the frame, at its true place and not moved to the edge.
  const double points[4][2] = {{25, 75}, {0.95, 100.05}, {50, 50}, {100, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Number(facts.Points[i], "cx"), frame.X(points[i][0]),
                Placement);
    EXPECT_NEAR(Number(facts.Points[i], "cy"), frame.Y(points[i][1]),
                Placement);
  }
  // The axes run from 0 to 100 with a label every 10.
  for (int v = 0; v <= 100; v += 10) {
    // Whole texts are compared, so "10" is not counted within "100". Each number must occur twice,
    // once for each axis.
    int labels = 0;
    for (const std::string& text : facts.Texts)
      labels += text == std::to_string(v);
    EXPECT_EQ(labels, 2) << v;
  }
  EXPECT_TRUE(HasText(facts, "column 1"));
  EXPECT_TRUE(HasText(facts, "column 2"));
  EXPECT_TRUE(HasText(facts, "horizontal segments: column 1 ranges"));
}

TEST_F(InspectSvgTest, TheTitleGivesNameRowsAndCorrelation) {
  WriteFile(Path("small.txt"), SmallFile);
  GroupSummary summary;
  ASSERT_EQ(SummarizeGroupFile(Path("small.txt"), summary).Message(), "");
  double r = 0.0;
  // Columns count from 0 here, but from 1 in the title and on the command line.
  ASSERT_TRUE(ComputeCorrelation(summary.Moments, 0, 1, r));
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "small.txt: 6 rows, correlation of columns 1 and 2: %.4f", r);
  const SvgFacts facts = Plot("small.txt");
  EXPECT_EQ(facts.Title, expected);
  ASSERT_GE(facts.Texts.size(), 2u);
  EXPECT_EQ(facts.Texts[0], "small.txt");
  // The heading is spread over two <text> elements, name and then statistics; joined by ": " they
  // must equal the <title>.
  EXPECT_EQ("small.txt: " + facts.Texts[1], expected);
  EXPECT_FALSE(HasText(facts, "thinned"));
}

TEST_F(InspectSvgTest, ARangeColumnOnTheYAxisGivesVerticalSegments) {
  WriteFile(Path("small.txt"), SmallFile);
  // The first column given goes on the x axis and the second on the y axis, so the ranges of
  // column 1 now run vertically.
  const SvgFacts facts = Plot("small.txt", {"--columns", "2,1"});
  ASSERT_EQ(facts.Segments.size(), 2u);
  EXPECT_EQ(facts.Points.size(), 4u);
  const Frame frame = FrameOf(facts);
  EXPECT_NEAR(Number(facts.Segments[0], "x1"), frame.X(50), Placement);
  EXPECT_NEAR(Number(facts.Segments[0], "x2"), frame.X(50), Placement);
  // y1 belongs to the low end of the range, 10, which is the larger y on the page.
  EXPECT_NEAR(Number(facts.Segments[0], "y1"), frame.Y(10), Placement);
  EXPECT_NEAR(Number(facts.Segments[0], "y2"), frame.Y(30), Placement);
  EXPECT_NEAR(Number(facts.Points[0], "cx"), frame.X(75), Placement);
  EXPECT_NEAR(Number(facts.Points[0], "cy"), frame.Y(25), Placement);
  EXPECT_TRUE(HasText(facts, "vertical segments"));
}

TEST_F(InspectSvgTest, ColumnsWithoutTheRangeColumnAreAllDots) {
  WriteFile(Path("small.txt"), SmallFile);
  // Rows 1 and 2 are still range rows in the file, but their range is in column 1, which is not
  // drawn; they become dots at their other values, row 1 at (20, 50).
  const SvgFacts facts = Plot("small.txt", {"--columns=3,2"});
  EXPECT_EQ(facts.Points.size(), 6u);
  EXPECT_EQ(facts.Segments.size(), 0u);
  EXPECT_FALSE(HasText(facts, "segments"));
  const Frame frame = FrameOf(facts);
  EXPECT_NEAR(Number(facts.Points[0], "cx"), frame.X(20), Placement);
  EXPECT_NEAR(Number(facts.Points[0], "cy"), frame.Y(50), Placement);
}

TEST_F(InspectSvgTest, AnyFileNameKeepsTheDocumentWellFormed) {
  // Markup characters, a control character, a byte that is not UTF-8 and a
  // character that is.
  const std::string name = "a&b<c>\"d'\x01\xff\xc3\xa9.txt";
  WriteFile(Path(name), SmallFile);
  const SvgFacts facts = Plot(name);
  // The control byte and the invalid byte each turn into U+FFFD, while the valid two-byte
  // character passes unchanged. Markup characters appear plain because expat has already resolved
  // their escapes.
  const std::string shown = "a&b<c>\"d'\xEF\xBF\xBD\xEF\xBF\xBD\xc3\xa9.txt";
  // One character more than the name is compared, so the colon must follow it directly.
  EXPECT_EQ(facts.Title.substr(0, shown.size() + 1), shown + ":");
  ASSERT_FALSE(facts.Texts.empty());
  EXPECT_EQ(facts.Texts[0], shown);
}

TEST_F(InspectSvgTest, ThinsLargeFilesByAFixedStride) {
  // 45001 rows: stride ceil(45001 / 20000) = 3 draws rows 1, 4, ... 45001,
  // 15001 of them. The range rows are the first 4500 (45001 * 0.1 in single
  // precision is 4500.1); indices 0, 3, ... 4497 among them, 1500 in all,
  // are drawn as segments.
  ASSERT_EQ(CountRangeRows(45001, 0.1f), 4500);
  ASSERT_EQ(RunProgram({"--seed", "3", "2", "45001", "0.1", "E", "big.txt"}, "",
                       folder_)
                .Status,
            0);
  const SvgFacts facts = Plot("big.txt");
  EXPECT_EQ(facts.Segments.size(), 1500u);
  // The 15001 drawn rows less the 1500 segments.
  EXPECT_EQ(facts.Points.size(), 13501u);
  EXPECT_TRUE(
      HasText(facts, "thinned to 1 row in 3: 15001 of 45001 rows shown"));
  EXPECT_NE(facts.Title.find("45001 rows, correlation of columns 1 and 2: "),
            std::string::npos)
      << facts.Title;
  EXPECT_NE(
      facts.Title.find("; thinned to 1 row in 3: 15001 of 45001 rows shown"),
      std::string::npos)
      << facts.Title;

  // Must be saved before the next Plot, which writes to the same p.svg.
  const std::string first = ReadFile(Path("p.svg"));
  Plot("big.txt");
  EXPECT_EQ(ReadFile(Path("p.svg")), first) << "the same rows every time";
}

// From a pipe, the stride is a power of two chosen as the rows come; from
// standard input that is a regular file, the file's own stride.
TEST_F(InspectSvgTest, ThinsAPipeByAWideningStrideTheSameWayEveryTime) {
  // 45001 rows: stride 4 draws rows 1, 5, ... 45001, 11251 of them; the 4500
  // range rows give indices 0, 4, ... 4496, 1125 segments.
  ASSERT_EQ(RunProgram({"--seed", "3", "2", "45001", "0.1", "E", "big.txt"}, "",
                       folder_)
                .Status,
            0);
  // The same bytes are used for every way of input below, so differences come only from how the
  // program receives them.
  const std::string groups = ReadFile(Path("big.txt"));
  const ProgramResult piped =
      RunProgram({"inspect", "-", "--svg", "pipe.svg"}, groups, folder_);
  ASSERT_EQ(piped.Status, 0) << piped.Output;
  const std::string picture = ReadFile(Path("pipe.svg"));
  const SvgFacts facts = ParseSvg(picture);
  ASSERT_TRUE(facts.WellFormed) << facts.Error;
  EXPECT_EQ(facts.Segments.size(), 1125u);
  // The 11251 drawn rows less the 1125 segments.
  EXPECT_EQ(facts.Points.size(), 10126u);
  EXPECT_TRUE(
      HasText(facts, "thinned to 1 row in 4: 11251 of 45001 rows shown"));
  EXPECT_EQ(
      facts.Title.rfind("-: 45001 rows, correlation of columns 1 and 2", 0), 0u)
      << facts.Title;
  // The report is the one the named file gets, but for the name.
  const ProgramResult named = RunProgram({"inspect", "big.txt"}, "", folder_);
  EXPECT_EQ(piped.Output.substr(0, 3), "-: ");
  // Cutting off "-" on one side and "big.txt" on the other leaves the reports to be compared from
  // the colon on.
  EXPECT_EQ(piped.Output.substr(1),
            named.Output.substr(std::string("big.txt").size()));

  EXPECT_EQ(RunProgram({"inspect", "/dev/stdin", "--svg", "again.svg"}, groups,
                       folder_)
                .Status,
            0);
  // The input name differs between the two pictures and so does the heading; the comparison starts
  // at the grid group to leave it out. If that group were absent, substr would throw and fail the
  // test.
  const std::string again = ReadFile(Path("again.svg"));
  EXPECT_EQ(again.substr(again.find("<g id=\"grid\"")),
            picture.substr(picture.find("<g id=\"grid\"")))
      << "the same marks every time";

  // The shell's redirection makes standard input the regular file itself, so the row count can be
  // known before drawing and the stride is 3, not the 4 of the pipe.
  const ProgramResult redirected = RunShell(
      "cd '" + folder_ +
      "' && '" GROUPSYNTH_BINARY "' inspect - --svg file.svg < big.txt");
  ASSERT_EQ(redirected.Status, 0) << redirected.Output;
  EXPECT_TRUE(HasText(ParseSvg(ReadFile(Path("file.svg"))),
                      "thinned to 1 row in 3: 15001 of 45001 rows shown"));
}

TEST_F(InspectSvgTest, TheSecondPassFailsWhenTheFileChangedAfterTheFirst) {
  const std::string path = Path("small.txt");
  WriteFile(path, SmallFile);
  GroupSummary summary;
  std::string message;
  // The summary is taken once, from the original content, and is what every changed version below
  // is held against.
  ASSERT_EQ(SummarizeGroupFile(path, summary).Message(), "");
  const std::string small = SmallFile;
  const std::string lastLine = "6\t100.000000\t0.000000\t70.000000\n";
  const std::string changed =
      "\"" + path + "\" changed while it was being read";
  struct Case {
    std::string Content;
    std::string Message;
  };
  // In turn: a row fewer, a row more, a range row made plain, a column fewer, one digit changed,
  // an empty file and a malformed line. The last two no longer scan, so the scan's own message
  // follows the one about the change.
  const Case cases[] = {
      {small.substr(0, small.size() - lastLine.size()), changed},
      {small + "7\t1.000000\t2.000000\t3.000000\n", changed},
      {"1\t10.000000\t50.000000\t20.000000\n" +
           small.substr(small.find('\n') + 1),
       changed},
      {"1\t1.000000\t2.000000\n2\t1.000000\t2.000000\n", changed},
      // The same lines but for one digit.
      {"1\t10.000000-30.000000\t50.000001\t20.000000\n" +
           small.substr(small.find('\n') + 1),
       changed},
      {"", changed + ": " + path + ":1: the file is empty; no group line"},
      {small.substr(0, small.size() - lastLine.size()) + "6\t1.0\t1.0\t1.0\n",
       changed + ": " + path +
           ":6: column 1: \"1.0\" is not a value with six decimals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Content);
    WriteFile(path, c.Content);
    ScatterPlot plot;
    message = DrawGroupFile(path, summary, 1, 2, plot).Message();
    EXPECT_EQ(message, c.Message);
  }
  // With the original bytes back, the same summary is accepted although the file has been
  // rewritten many times: the content decides, not the time of writing.
  WriteFile(path, SmallFile);
  ScatterPlot plot;
  ASSERT_EQ(DrawGroupFile(path, summary, 1, 2, plot).Message(), "");
  EXPECT_EQ(plot.PointMarks.size(), 4u);
  EXPECT_EQ(plot.RangeMarks.size(), 2u);
}

// Read once, a file keeps the rows on the smallest power-of-two stride that
// draws at most MaxPlotRows, whatever its length turns out to be.
TEST(WideningStrideTest, KeepsTheRowsOfTheSmallestPowerOfTwoStride) {
  // Pairs of row count and expected stride. At 40001 rows a stride of 2 would draw 20001, one too
  // many, so it widens to 4; at 1000000 a stride of 32 would draw 31250, so it takes 64.
  const std::int64_t cases[][2] = {
      {1, 1},     {20000, 1}, {20001, 2}, {40000, 2},    {40001, 4},
      {45001, 4}, {80000, 4}, {80001, 8}, {1000000, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    ScatterPlot plot;
    StartWideningScatterPlot(plot, 2, 1);
    GroupLine line;
    line.Values = {40.0, 60.0};
    for (std::int64_t row = 1; row <= c[0]; ++row) {
      line.Number = row;
      // Integer division: 45001 rows give 4500 range rows, and fewer than ten rows give none.
      line.IsRange = row <= c[0] / 10;  // the first tenth are range rows
      line.Low = 10.0;
      line.High = 70.0;
      AddToScatterPlot(plot, line);
    }
    const std::int64_t stride = c[1];
    EXPECT_EQ(plot.Stride, stride);
    std::vector<std::int64_t> rows;
    // Range marks are gathered first because the range rows come first in the input; the joined
    // list is then in ascending order, as the check below needs.
    for (const auto* marks : {&plot.RangeMarks, &plot.PointMarks}) {
      for (const PlotMark& mark : *marks) rows.push_back(mark.Row);
    }
    // The quotient rounded up, since row 1 is always drawn: (45001 + 3) / 4 = 11251.
    ASSERT_EQ(static_cast<std::int64_t>(rows.size()),
              (c[0] + stride - 1) / stride);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Every kept row must lie on the final stride, so rows taken while the stride was narrower
      // must have been dropped again.
      ASSERT_EQ(rows[i], 1 + static_cast<std::int64_t>(i) * stride) << i;
    }
    ASSERT_LE(static_cast<std::int64_t>(rows.size()), MaxPlotRows);
  }
}

TEST(ChooseStrideTest, DrawsAtMostMaxPlotRows) {
  // Pairs of row count and expected stride, up to the largest signed 32-bit value: 107374 * 20000
  // is 2147480000, still short of 2147483647, so the stride is 107375.
  const std::int64_t cases[][2] = {
      {1, 1},     {20000, 1},     {20001, 2},           {40000, 2},
      {40001, 3}, {2000000, 100}, {2147483647, 107375},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const std::int64_t stride = ChooseStride(c[0]);
    EXPECT_EQ(stride, c[1]);
    const std::int64_t drawn = (c[0] + stride - 1) / stride;
    EXPECT_LE(drawn, MaxPlotRows);
    // The next smaller stride must exceed the limit: for 40001 rows, stride 2 gives (40001 + 1) /
    // 2 = 20001. A stride of 1 has no smaller one, and the division would be by zero.
    if (stride > 1) {
      EXPECT_GT((c[0] + stride - 2) / (stride - 1), MaxPlotRows)
          << "a smaller stride would draw too many";
    }
  }
}

TEST(TextEscapeTest, XmlEscapesMarkupAndReplacesWhatXmlCannotHold) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Malformed sequences get one replacement for each byte, but a well-formed character that XML
  // forbids gets just one in all. Some literals are split because a hex escape would otherwise
  // swallow a following letter such as "b".
  const std::pair<std::string, std::string> cases[] = {
      {"plain.txt", "plain.txt"},
      {"a&b", "a&amp;b"},
      {"<>\"'", "&lt;&gt;&quot;&apos;"},
      {"tab\tnew\nline\r", "tab" + fffd + "new" + fffd + "line" + fffd},
      {"\x7f", fffd},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600
      {"\xff", fffd},
      {"\xc3", fffd},                        // cut short
      {"\xc0\xaf", fffd + fffd},             // overlong "/"
      {"\xed\xa0\x80", fffd + fffd + fffd},  // a surrogate
      {"\xef\xbf\xbe", fffd},                // U+FFFE
      {"a\xe2\x80\xae"
       "b\xef\xbb\xbf",
       "a&#x202e;b&#xfeff;"},                           // format
      {"\xf3\xa0\x80\x81", "&#xe0001;"},                // a tag
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
  };
  for (const auto& [text, escaped] : cases) {
    SCOPED_TRACE(text);
    std::string out;
    AppendXmlEscaped(out, text);
    EXPECT_EQ(out, escaped);
    // Beyond the exact text, expat must accept the result inside an element, which also proves
    // that the numeric references name characters XML allows.
    EXPECT_TRUE(ParseSvg("<t>" + out + "</t>").WellFormed);
  }
}

TEST(TextEscapeTest, JsonEscapesQuotesBackslashesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01", "\"\\u000a\\u0009\\u0001\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xff", "\"\xEF\xBF\xBD\""},
      // Format characters, the line and paragraph separators among them;
      // past U+FFFF as a surrogate pair.
      {"\xef\xbb\xbf"
       "a\xe2\x80\xa8\xe2\x80\xa9",
       "\"\\ufeffa\\u2028\\u2029\""},
      {"\xf3\xa0\x80\x81", "\"\\udb40\\udc01\""},
  };
  for (const auto& [text, escaped] : cases) {
    SCOPED_TRACE(text);
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, escaped);
  }
}

}  // namespace

}  // namespace groupsynth
