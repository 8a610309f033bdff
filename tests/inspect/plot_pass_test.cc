// inspect's passes over a group file: the second pass of the picture refuses
// a file edited after the first, even when the edit keeps every line
// well-formed, and draws an unchanged one; a failed pass says what kind of
// fault it is.
#include "inspect/plot_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "inspect/group_summary.h"
#include "read/group_scan.h"
#include "testing/program_folder_test.h"

namespace groupsynth {

namespace {

using PlotPassTest = ProgramFolderTest;

// The first of a file's two passes: opened, its bytes hashed, summarized.
::testing::AssertionResult ScanFirstPass(const std::string& path,
                                         GroupScan& scan,
                                         GroupSummary& summary) {
  Status status = OpenGroupScan(path, scan);
  if (status.IsOk()) {
    scan.Reader.HashBytes();
    status = SummarizeGroupScan(scan, summary);
  }
  if (status.IsOk()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.Message();
}

// The second pass reads through the descriptor of the first: an edit in
// place between them is seen, whatever it keeps of the lines.
TEST_F(PlotPassTest, TheSecondPassRefusesAnEditThatKeepsTheLinesWellFormed) {
  const std::string content =
      "1\t10.000000-30.000000\t50.000000\n"
      "2\t25.000000\t75.000000\n"
      "3\t40.000000\t60.000000\n";
  struct Edit {
    std::size_t At;
    std::string Bytes;
  };
  const std::size_t line3 = content.rfind("3\t");
  const Edit edits[] = {
      {content.find("50.0"), "51.0"},  // a digit of a range line's value
      {line3 + 2, "41"},               // a digit of the last line
      {content.size() - 2, "1"},       // the last digit before the end
      {content.find("10.0"), "11.0"},  // the range, still low-high
      {content.size(), "4\t1.000000\t2.000000\n"},  // a line added
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.Bytes);
    const std::string path = Path("g.txt");
    WriteFile(path, content);
    GroupScan scan;
    GroupSummary summary;
    ASSERT_TRUE(ScanFirstPass(path, scan, summary));

    const int file = open(path.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(pwrite(file, edit.Bytes.data(), edit.Bytes.size(),
                     static_cast<off_t>(edit.At)),
              static_cast<ssize_t>(edit.Bytes.size()));
    close(file);

    ASSERT_EQ(RewindGroupScan(scan).Message(), "");
    ScatterPlot plot;
    const std::string message =
        DrawGroupScan(scan, summary, 1, 2, plot).Message();
    EXPECT_EQ(message, "\"" + path + "\" changed while it was being read");
  }
}

TEST_F(PlotPassTest, AFailedScanSaysWhatKindOfFaultItIs) {
  // What cannot be opened or read is the system's (with its errno); a line
  // the check refuses is the file's.
  struct Case {
    std::string Content;  // empty: no file
    StatusCode Code;
    int ErrorNumber;
    std::string Message;
  };
  const std::string path = Path("g.txt");
  const Case cases[] = {
      {"", StatusCode::IoError, ENOENT,
       "Cannot open \"" + path + "\": No such file or directory"},
      {"1\t1.0\n", StatusCode::InvalidData, 0,
       path + ":1: column 1: \"1.0\" is not a value with six decimals"},
      {"1\t1.000000", StatusCode::InvalidData, 0,
       path + ":1: no line end after the last line (is the file cut short?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    if (!c.Content.empty()) WriteFile(path, c.Content);
    GroupScan scan;
    GroupSummary summary;
    Status status = OpenGroupScan(path, scan);
    if (status.IsOk()) status = SummarizeGroupScan(scan, summary);
    EXPECT_EQ(status.Code(), c.Code);
    EXPECT_EQ(status.ErrorNumber(), c.ErrorNumber);
    EXPECT_EQ(status.Message(), c.Message);
    EXPECT_EQ(scan.Failure.Message(), c.Message);
  }
}

TEST_F(PlotPassTest, TheSecondPassOfAnUnchangedFileDrawsIt) {
  const std::string path = Path("g.txt");
  WriteFile(path,
            "1\t10.000000-30.000000\t50.000000\n2\t25.000000\t75.000000\n");
  GroupScan scan;
  GroupSummary summary;
  ASSERT_TRUE(ScanFirstPass(path, scan, summary));
  ASSERT_EQ(RewindGroupScan(scan).Message(), "");
  ScatterPlot plot;
  ASSERT_EQ(DrawGroupScan(scan, summary, 1, 2, plot).Message(), "");
  EXPECT_EQ(plot.RangeMarks.size(), 1u);
  EXPECT_EQ(plot.PointMarks.size(), 1u);
}

}  // namespace

}  // namespace groupsynth
