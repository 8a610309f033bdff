// Reading a group file: the hash that tells two reads apart, the reader that
// reads a regular file again from where it began and a pipe only once, and
// the second pass that refuses a file edited after the first, even when the
// edit keeps every line well-formed.
#include "inspect/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "inspect/content_hash.h"
#include "inspect/group_scan.h"
#include "inspect/group_summary.h"
#include "inspect/plot_pass.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

std::uint64_t HashOf(const std::string& bytes) {
  ContentHash hash;
  AddBytes(hash, bytes.data(), bytes.size());
  return FinishContentHash(hash);
}

// Bytes that are not all alike, so that a change shows.
std::string MakeBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  }
  return bytes;
}

TEST(ContentHashTest, DependsOnTheBytesNotOnHowTheyArrive) {
  const std::string bytes = MakeBytes(1000);
  const std::uint64_t whole = HashOf(bytes);
  // Pieces that start and end inside words and blocks, and empty ones.
  for (const std::size_t piece : {1, 3, 7, 8, 9, 31, 32, 33, 100, 999}) {
    SCOPED_TRACE(piece);
    ContentHash hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      AddBytes(hash, bytes.data() + at, std::min(piece, bytes.size() - at));
      AddBytes(hash, bytes.data(), 0);
    }
    EXPECT_EQ(FinishContentHash(hash), whole);
  }
}

TEST(ContentHashTest, AnyOneByteChangedOrAddedGivesAnotherHash) {
  for (const std::size_t size : {1, 7, 8, 33, 64, 1000}) {
    SCOPED_TRACE(size);
    const std::string bytes = MakeBytes(size);
    const std::uint64_t original = HashOf(bytes);
    for (std::size_t at = 0; at < size; ++at) {
      for (const int flip : {1, 0x80, 0xff}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ flip);
        ASSERT_NE(HashOf(changed), original) << "byte " << at;
      }
    }
    EXPECT_NE(HashOf(bytes + '\0'), original) << "a zero byte appended";
    EXPECT_NE(HashOf(bytes.substr(0, size - 1)), original) << "cut short";
  }
  EXPECT_NE(HashOf(""), HashOf(std::string(1, '\0')));
  EXPECT_NE(HashOf(std::string(8, '\0')), HashOf(std::string(16, '\0')));
}

class LineReaderTest : public ProgramFolderTest {};

std::vector<std::string> ReadAllLines(LineReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  int errorNumber = 0;
  while (reader.ReadLine(line, errorNumber) == LineStatus::Line) {
    lines.push_back(line);
  }
  return lines;
}

TEST_F(LineReaderTest, ARegularFileIsReadAgainWithTheSameHash) {
  WriteFile(Path("f.txt"), "one\ntwo\n" + std::string(200000, 'x') + "\n");
  LineReader reader;
  int errorNumber = 0;
  ASSERT_TRUE(reader.Open(Path("f.txt"), errorNumber));
  reader.HashBytes();
  ASSERT_TRUE(reader.CanRewind());
  const std::vector<std::string> first = ReadAllLines(reader);
  const std::uint64_t firstHash = reader.HashRead();
  ASSERT_TRUE(reader.Rewind(errorNumber));
  EXPECT_EQ(ReadAllLines(reader), first);
  EXPECT_EQ(reader.HashRead(), firstHash);
  EXPECT_EQ(first.size(), 3u);
}

// Standard input is read from where it stands, and read again from there.
TEST_F(LineReaderTest, StandardInputThatIsAFileRewindsToWhereItStood) {
  WriteFile(Path("f.txt"), "skipped\nkept\n");
  const int saved = dup(STDIN_FILENO);
  const int file = open(Path("f.txt").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(lseek(file, 8, SEEK_SET), 8);
  dup2(file, STDIN_FILENO);
  close(file);
  {
    LineReader reader;
    int errorNumber = 0;
    ASSERT_TRUE(reader.Open(StandardInputName, errorNumber));
    ASSERT_TRUE(reader.CanRewind());
    EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"kept"});
    ASSERT_TRUE(reader.Rewind(errorNumber));
    EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"kept"});
  }
  EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFD), 0) << "standard input stays open";
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST_F(LineReaderTest, APipeCannotBeReadAgain) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "a\n", 2), 2);
  close(ends[1]);
  const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
  LineReader reader;
  int errorNumber = 0;
  ASSERT_TRUE(reader.Open(name, errorNumber));
  EXPECT_FALSE(reader.CanRewind());
  EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"a"});
  close(ends[0]);
}

// The second pass reads through the descriptor of the first: an edit in
// place between them is seen, whatever it keeps of the lines.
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

TEST_F(LineReaderTest, TheSecondPassRefusesAnEditThatKeepsTheLinesWellFormed) {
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

TEST_F(LineReaderTest, AFailedScanSaysWhatKindOfFaultItIs) {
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

TEST_F(LineReaderTest, TheSecondPassOfAnUnchangedFileDrawsIt) {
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
