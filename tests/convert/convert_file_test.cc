// The conversion in process, as a library caller makes it: what it writes
// for csv and npy (plain and range rows, CR LF line ends),
// and a malformed or missing IN reported on the caller's console with the
// reader's one line, OUT left untouched.
#include "convert/convert_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "output/csv_row.h"
#include "output/npy_row.h"
#include "testing/program_folder_test.h"

namespace groupsynth {

namespace {

// Converts as `request` asks, with a console in memory; returns the exit
// status and what the console showed.
int ConvertShowing(const ConvertRequest& request, std::string& shown) {
  char* text = nullptr;
  std::size_t size = 0;
  Console console;
  console.Stream = open_memstream(&text, &size);
  EXPECT_NE(console.Stream, nullptr);
  const int status = ConvertGroupFile(request, console);
  std::fclose(console.Stream);
  shown.assign(text, size);
  std::free(text);
  return status;
}

class ConvertFileTest : public ProgramFolderTest {
 protected:
  // Converts `content`, written to IN, into OUT.
  int Convert(const std::string& content, RowFormat format,
              std::string& shown) {
    WriteFile(Path("in.txt"), content);
    ConvertRequest request;
    request.In = Path("in.txt");
    request.Out = Path("out");
    request.Format = format;
    return ConvertShowing(request, shown);
  }
};

// The doubles of an npy file after its 128-byte header.
std::vector<double> NpyValues(const std::string& bytes) {
  std::vector<double> values((bytes.size() - 128) / 8);
  std::memcpy(values.data(), bytes.data() + 128, values.size() * 8);
  return values;
}

TEST_F(ConvertFileTest, WritesTheRowsOfEveryFormOfLine) {
  struct Case {
    const char* Name;
    std::string Content;
    std::vector<double> Npy;  // the rows' doubles
    std::string Csv;          // the rows' lines, after the header
  };
  const Case cases[] = {
      {"plain rows",
       "1\t1.500000\t2.000000\n2\t3.000000\t4.250000\n",
       {1.5, 1.5, 2.0, 3.0, 3.0, 4.25},
       "1,1.500000,1.500000,2.000000\n2,3.000000,3.000000,4.250000\n"},
      {"a range row first",
       "1\t1.000000-2.000000\t3.000000\n2\t4.000000\t5.000000\n",
       {1.0, 2.0, 3.0, 4.0, 4.0, 5.0},
       "1,1.000000,2.000000,3.000000\n2,4.000000,4.000000,5.000000\n"},
      {"CR LF line ends",
       "1\t0.000001\r\n2\t100.000000\r\n",
       {0.000001, 0.000001, 100.0, 100.0},
       "1,0.000001,0.000001\n2,100.000000,100.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::int32_t width = static_cast<std::int32_t>(c.Npy.size()) / 2;
    std::string shown;
    ASSERT_EQ(Convert(c.Content, RowFormat::Npy, shown), ExitComplete);
    EXPECT_EQ(shown, "");
    const std::string npy = ReadFile(Path("out"));
    EXPECT_EQ(npy.substr(0, 128), FormatNpyHeader(2, width));
    EXPECT_EQ(NpyValues(npy), c.Npy);
    ASSERT_EQ(Convert(c.Content, RowFormat::Csv, shown), ExitComplete);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(ReadFile(Path("out")), FormatCsvHeader(width) + c.Csv);
  }
}

TEST_F(ConvertFileTest, AFaultIsShownOnTheConsoleAndOutIsNotTouched) {
  struct Case {
    const char* Name;
    std::string Content;
    std::string Shown;  // after the file's name
  };
  const Case cases[] = {
      {"a bad value", "1\t1.000000\n2\t1.5\n", ":2: "},
      {"a missing line end", "1\t1.000000", ":1: "},
      {"an empty file", "", ":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path("out"), "earlier");
    std::string shown;
    EXPECT_EQ(Convert(c.Content, RowFormat::Npy, shown), ExitFailed);
    EXPECT_EQ(shown.rfind(Path("in.txt") + c.Shown, 0), 0u) << shown;
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line";
    EXPECT_EQ(ReadFile(Path("out")), "earlier");
  }
  ConvertRequest request;
  request.In = Path("missing.txt");
  request.Out = Path("out");
  std::string shown;
  EXPECT_EQ(ConvertShowing(request, shown), ExitFailed);
  EXPECT_EQ(shown, "Cannot open \"" + Path("missing.txt") +
                       "\": No such file or directory\n");
  EXPECT_EQ(ReadFile(Path("out")), "earlier");
}

}  // namespace

}  // namespace groupsynth
