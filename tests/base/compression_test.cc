// base/compression.h: the --compress values, the magic bytes, and frames
// written block by block read back whole, in pieces of any size, joined,
// cut short and damaged.
#include "base/compression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace groupsynth {

namespace {

TEST(CompressionTest, ParsesMethodsAndLevels) {
  struct Case {
    std::string Text;
    bool Accepted;
    Compression Method;
    int Level;
  };
  // The accepted levels run from 1 to 19 for zstd, and gzip stops at 9. The limit is on digits as
  // well as value: "09" is read as 9, while "001" is refused though it would be 1. A method
  // without a colon gets its default level, but a colon with nothing after it is refused.
  const std::vector<Case> cases = {
      {"zstd", true, Compression::Zstd, DefaultZstdLevel},
      {"gzip", true, Compression::Gzip, DefaultGzipLevel},
      {"zstd:1", true, Compression::Zstd, 1},
      {"zstd:19", true, Compression::Zstd, 19},
      {"gzip:9", true, Compression::Gzip, 9},
      {"gzip:09", true, Compression::Gzip, 9},
      {"zstd:20", false, Compression::None, 0},
      {"zstd:0", false, Compression::None, 0},
      {"zstd:-1", false, Compression::None, 0},
      {"gzip:10", false, Compression::None, 0},
      {"gzip:", false, Compression::None, 0},
      {"gzip:1x", false, Compression::None, 0},
      {"gzip:001", false, Compression::None, 0},
      {"gzip :1", false, Compression::None, 0},
      {"Zstd", false, Compression::None, 0},
      {"none", false, Compression::None, 0},
      {"", false, Compression::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    CompressionChoice choice;
    EXPECT_EQ(ParseCompression(c.Text, choice).Accepted(), c.Accepted);
    // A refused text must leave the choice at None and level 0, so that a caller who goes on by
    // mistake does not compress with half a choice.
    EXPECT_EQ(choice.Method, c.Method);
    EXPECT_EQ(choice.Level, c.Level);
  }
}

TEST(CompressionTest, RecognizesStreamsByTheirFirstBytes) {
  struct Case {
    std::string Bytes;
    Compression Method;
  };
  // The second zstd case is a skippable frame, which the zstd format allows at the start of a
  // stream. For gzip the third byte counts too: 08 is deflate, the one method in use, so 07 is not
  // recognized. Three of zstd's four bytes are not enough. Lengths are given since a literal with
  // a zero byte would be cut there.
  const std::vector<Case> cases = {
      {std::string("\x28\xB5\x2F\xFD", 4), Compression::Zstd},
      {std::string("\x5A\x2A\x4D\x18rest", 8), Compression::Zstd},
      {std::string("\x1F\x8B\x08\x00", 4), Compression::Gzip},
      {std::string("\x1F\x8B\x07\x00", 4), Compression::None},
      {std::string("\x28\xB5\x2F", 3), Compression::None},
      {"1\t2.000000\n", Compression::None},
      {"row,c1_low", Compression::None},
      {"", Compression::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecognizeCompression(
                  reinterpret_cast<const unsigned char*>(c.Bytes.data()),
                  c.Bytes.size()),
              c.Method);
  }
}

// Text of some length that compresses somewhat, as rows do.
std::string SomeText(std::size_t size, unsigned seed) {
  // A fixed recurrence on unsigned, which wraps without error, so a seed gives the same text on
  // every run. Numbers below 100000 are each followed by a tab, or by a line end when x divides by
  // 7.
  std::string text;
  unsigned x = seed;
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    text += std::to_string(x % 100000) + (x % 7 == 0 ? "\n" : "\t");
  }
  // The last number usually overshoots; the cut makes the length exact.
  text.resize(size);
  return text;
}

// The blocks compressed one frame each and joined.
std::string CompressBlocks(CompressionChoice choice,
                           const std::vector<std::string>& blocks) {
  // One compressor serves all the blocks. Each frame is appended before the next call, so the view
  // is not used after the compressor has moved on.
  BlockCompressor compressor(choice);
  std::string stream;
  for (const std::string& block : blocks) {
    std::string_view frame;
    EXPECT_EQ(compressor.Compress(block, frame).Message(), "");
    stream += frame;
  }
  return stream;
}

// What was read up to the end or the first fault. After a fault AtBoundary keeps its initial true,
// so it means something only together with Ok.
struct Decompressed {
  bool Ok = true;
  bool AtBoundary = true;
  std::string Text;
  std::string Error;
};

// Feeds `stream` in pieces of `piece` bytes into an output of `room` bytes.
Decompressed DecompressInPieces(Compression method, const std::string& stream,
                                std::size_t piece, std::size_t room) {
  StreamDecompressor decompressor(method);
  Decompressed result;
  std::vector<char> out(room);
  std::size_t at = 0;
  for (;;) {
    // Becomes 0 once the input is used up. The loop then goes on with empty pieces, to fetch
    // output that did not fit before.
    const std::size_t size = std::min(piece, stream.size() - at);
    std::size_t used = 0;
    std::size_t produced = 0;
    const Status status = decompressor.Decompress(
        stream.data() + at, size, out.data(), room, used, produced);
    if (!status.IsOk()) {
      result.Ok = false;
      result.Error = status.Message();
      return result;
    }
    result.Text.append(out.data(), produced);
    // The decompressor may take less than it was offered; the next piece starts at the first byte
    // it left.
    at += used;
    // Both conditions are needed. A full output may mean that more is waiting, so stopping at the
    // end of the input alone would lose the tail whenever the room is small.
    if (at == stream.size() && produced < room) break;
  }
  result.AtBoundary = decompressor.AtBoundary();
  return result;
}

// A low and a high level of each method that this build can both write and read. In a build with
// neither library the list is empty, and the loops over it check nothing.
std::vector<CompressionChoice> BuiltInChoices() {
  std::vector<CompressionChoice> choices;
  for (CompressionChoice choice : {CompressionChoice{Compression::Zstd, 1},
                                   CompressionChoice{Compression::Zstd, 12},
                                   CompressionChoice{Compression::Gzip, 1},
                                   CompressionChoice{Compression::Gzip, 9}}) {
    if (CompressionBuiltIn(choice.Method) &&
        DecompressionBuiltIn(choice.Method)) {
      choices.push_back(choice);
    }
  }
  return choices;
}

TEST(CompressionTest, FramesJoinedReadBackInPiecesOfAnySize) {
  // The empty blocks, between others, show that a frame without content does not end the stream
  // early. The text is 400006 bytes in all.
  const std::vector<std::string> blocks = {
      SomeText(100000, 1), "", "x", SomeText(300000, 2), "", SomeText(5, 3)};
  std::string whole;
  for (const std::string& block : blocks) whole += block;
  for (const CompressionChoice choice : BuiltInChoices()) {
    const std::string stream = CompressBlocks(choice, blocks);
    ASSERT_EQ(RecognizeCompression(
                  reinterpret_cast<const unsigned char*>(stream.data()),
                  stream.size()),
              choice.Method);
    // From single bytes on both sides to the whole stream offered at once, where 65536 bytes of
    // room still take 7 calls for the text. With 7 and 3, or 4096 and 100, the output fills before
    // the piece is used up.
    for (const auto& [piece, room] :
         std::vector<std::pair<std::size_t, std::size_t>>{
             {1, 1}, {1, 65536}, {7, 3}, {4096, 100}, {1 << 20, 1 << 16}}) {
      SCOPED_TRACE(std::string(NameCompression(choice.Method)) + " pieces " +
                   std::to_string(piece) + " room " + std::to_string(room));
      // One call per byte on both sides is slow, so large streams skip this pair.
      if (piece == 1 && room == 1 && stream.size() > 200000) continue;
      const Decompressed got =
          DecompressInPieces(choice.Method, stream, piece, room);
      EXPECT_TRUE(got.Ok) << got.Error;
      EXPECT_TRUE(got.AtBoundary);
      EXPECT_TRUE(got.Text == whole);
    }
  }
}

TEST(CompressionTest, TellsAStreamCutShortAndDamagedBytes) {
  const std::vector<std::string> blocks = {SomeText(50000, 4),
                                           SomeText(50000, 5)};
  for (const CompressionChoice choice : BuiltInChoices()) {
    SCOPED_TRACE(NameCompression(choice.Method));
    const std::string stream = CompressBlocks(choice, blocks);
    // Cut anywhere inside a frame: no fault, but not at a boundary.
    for (const std::size_t cut :
         {std::size_t{5}, stream.size() / 3, stream.size() - 1}) {
      // The cuts leave 5 bytes of the first frame, part of that frame, and all but the last byte
      // of the second. Either an error or an end away from a boundary will do.
      const Decompressed got =
          DecompressInPieces(choice.Method, stream.substr(0, cut), 4096, 65536);
      EXPECT_FALSE(got.Ok && got.AtBoundary) << cut;
    }
    // A changed byte inside the data or its checksum is a fault.
    for (const std::size_t at : {stream.size() / 4, stream.size() - 2}) {
      std::string damaged = stream;
      // Flipping one bit makes sure that the byte changes. A quarter of the way in lies inside the
      // first frame; the last but one byte is, for gzip, in the length that closes the stream.
      damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
      const Decompressed got =
          DecompressInPieces(choice.Method, damaged, 4096, 65536);
      // Only one outcome fails: a clean end with the original text, as if nothing had happened.
      EXPECT_FALSE(got.Ok && got.AtBoundary &&
                   got.Text == blocks[0] + blocks[1])
          << at;
      if (!got.Ok) {
        EXPECT_FALSE(got.Error.empty());
      }
    }
    // Bytes after the last frame that begin no frame are a fault.
    const Decompressed trailing =
        DecompressInPieces(choice.Method, stream + "trailing", 4096, 65536);
    EXPECT_FALSE(trailing.Ok && trailing.AtBoundary);
  }
}

TEST(CompressionTest, NamesWhatABuildLacks) {
  // The wording is fixed for the method and is the same in a build that does have the library, so
  // no condition is needed here.
  EXPECT_EQ(DescribeMissingCompression(Compression::Zstd),
            "--compress zstd is unavailable: this groupsynth was built "
            "without libzstd");
  // Writing without compression needs no library.
  EXPECT_TRUE(CompressionBuiltIn(Compression::None));
  EXPECT_EQ(CompressionSuffix(Compression::Zstd), ".zst");
  EXPECT_EQ(CompressionSuffix(Compression::Gzip), ".gz");
}

}  // namespace

}  // namespace groupsynth
