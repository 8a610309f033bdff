// Reading a group file: the hash that tells two reads apart, and the reader
// that reads a regular file again from where it began and a pipe only once.
#include "read/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "read/content_hash.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// Feeds all the bytes in a single AddBytes call, which makes the result the reference for the test
// that feeds them in pieces.
std::uint64_t HashOf(const std::string& bytes) {
  ContentHash hash;
  AddBytes(hash, bytes.data(), bytes.size());
  return FinishContentHash(hash);
}

// Bytes that are not all alike, so that a change shows.
std::string MakeBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 251 is prime, so the values stay within 0 to 250 and repeat only after 251 bytes; the first
    // three are 7, 138 and 18.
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
      // The last piece is cut to what is left: with pieces of 999, the second call adds 1 byte.
      AddBytes(hash, bytes.data() + at, std::min(piece, bytes.size() - at));
      // An empty addition must leave the state as it was, even partway through a word.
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
      // The lowest bit, the highest bit and all eight: an XOR with a value other than zero in the
      // low byte always changes the byte.
      for (const int flip : {1, 0x80, 0xff}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ flip);
        ASSERT_NE(HashOf(changed), original) << "byte " << at;
      }
    }
    EXPECT_NE(HashOf(bytes + '\0'), original) << "a zero byte appended";
    EXPECT_NE(HashOf(bytes.substr(0, size - 1)), original) << "cut short";
  }
  // These inputs hold nothing but zeros and differ only in length, so the length itself has to
  // reach the hash.
  EXPECT_NE(HashOf(""), HashOf(std::string(1, '\0')));
  EXPECT_NE(HashOf(std::string(8, '\0')), HashOf(std::string(16, '\0')));
}

class LineReaderTest : public ProgramFolderTest {};

// Any status other than Line ends the loop, a failed read as much as the end of the file, so
// callers notice a failure only by comparing the lines.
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
  // HashBytes is called once, before the first pass. The hashes can match only if rewinding starts
  // the hash afresh and leaves hashing on.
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
  // "skipped" and its line end take 8 bytes, so reading starts at the "k" of "kept".
  ASSERT_EQ(lseek(file, 8, SEEK_SET), 8);
  // The duplicate shares the file offset, so standard input also stands at byte 8, and closing the
  // first descriptor leaves it open.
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
  // Checked after the block has destroyed the reader. F_GETFD gives 0 for an open descriptor
  // without close-on-exec, which dup2 clears, and -1 for a closed one.
  EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFD), 0) << "standard input stays open";
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST_F(LineReaderTest, APipeCannotBeReadAgain) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "a\n", 2), 2);
  // With no writer left, the reader meets the end of the file after "a"; otherwise it would wait
  // for more.
  close(ends[1]);
  const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
  LineReader reader;
  int errorNumber = 0;
  ASSERT_TRUE(reader.Open(name, errorNumber));
  EXPECT_FALSE(reader.CanRewind());
  EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"a"});
  close(ends[0]);
}

}  // namespace

}  // namespace groupsynth
