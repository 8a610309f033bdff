// The second pass of inspect's picture: it refuses a file edited after the
// first pass, even when the edit keeps every line well-formed, and draws an
// unchanged one.
#include "inspect/plot_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "inspect/group_summary.h"
#include "read/group_scan.h"
#include "testing/program_folder_test.h"

namespace groupsynth {

namespace {

using PlotPassTest = ProgramFolderTest;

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
    std::string message;
    ASSERT_TRUE(OpenGroupScan(path, scan, message));
    scan.Reader.HashBytes();
    GroupSummary summary;
    ASSERT_TRUE(SummarizeGroupScan(scan, summary, message)) << message;

    const int file = open(path.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(pwrite(file, edit.Bytes.data(), edit.Bytes.size(),
                     static_cast<off_t>(edit.At)),
              static_cast<ssize_t>(edit.Bytes.size()));
    close(file);

    ASSERT_TRUE(RewindGroupScan(scan, message));
    ScatterPlot plot;
    EXPECT_FALSE(DrawGroupScan(scan, summary, 1, 2, plot, message));
    EXPECT_EQ(message, "\"" + path + "\" changed while it was being read");
  }
}

TEST_F(PlotPassTest, TheSecondPassOfAnUnchangedFileDrawsIt) {
  const std::string path = Path("g.txt");
  WriteFile(path,
            "1\t10.000000-30.000000\t50.000000\n2\t25.000000\t75.000000\n");
  GroupScan scan;
  std::string message;
  ASSERT_TRUE(OpenGroupScan(path, scan, message));
  scan.Reader.HashBytes();
  GroupSummary summary;
  ASSERT_TRUE(SummarizeGroupScan(scan, summary, message)) << message;
  ASSERT_TRUE(RewindGroupScan(scan, message));
  ScatterPlot plot;
  ASSERT_TRUE(DrawGroupScan(scan, summary, 1, 2, plot, message)) << message;
  EXPECT_EQ(plot.RangeMarks.size(), 1u);
  EXPECT_EQ(plot.PointMarks.size(), 1u);
}

}  // namespace

}  // namespace groupsynth
