// Compressed output and input: zstd (libzstd) and gzip (libdeflate or zlib
// to write, zlib to read), in the one form every command shares.
//
// Written output is a sequence of independent pieces: BlockCompressor makes
// each block of text a complete zstd frame or gzip member, so blocks can be
// compressed on any thread and written in order, and any concatenation of
// such outputs (the parts of a run joined with cat) is itself one valid
// stream that decompresses to the concatenated text. Each frame carries a
// checksum of its bytes (zstd's XXH64, gzip's CRC-32).
//
// StreamDecompressor reads any stream of frames or members back, fed in
// pieces as they arrive (a pipe gives them once), and tells damage and a
// stream cut short from a complete one.
//
// What is built in depends on the libraries found when groupsynth was built
// (CompressionBuiltIn); without them every function still exists and the
// callers refuse --compress with one line.
#ifndef GROUPSYNTH_BASE_COMPRESSION_H_
#define GROUPSYNTH_BASE_COMPRESSION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "groupsynth/status.h"

namespace groupsynth {

enum class Compression { None, Zstd, Gzip };

struct CompressionChoice {
  Compression Method = Compression::None;
  int Level = 0;  // within the method's levels (below)
};

// The levels --compress takes, and the defaults: the fastest, since the
// point is to keep up with the formatting on every core.
inline constexpr int MinZstdLevel = 1;
inline constexpr int MaxZstdLevel = 19;
inline constexpr int DefaultZstdLevel = 1;
inline constexpr int MinGzipLevel = 1;
inline constexpr int MaxGzipLevel = 9;
inline constexpr int DefaultGzipLevel = 1;

// The methods --compress accepts, as the option tables' messages say them.
inline constexpr std::string_view CompressionValues = "zstd or gzip";

// "zstd" or "gzip"; "none" for None.
std::string_view NameCompression(Compression method);

// The file name ending that goes with the method: ".zst", ".gz" or "".
std::string_view CompressionSuffix(Compression method);

// What ParseCompression read: whether the text names a method, and for a
// method with a bad level the InvalidArgument line that says which levels it
// takes. An unknown method carries no line, so the option table's shared
// refusal is used.
struct CompressionReading {
  bool NamesMethod = false;
  Status Level;
  bool Accepted() const { return NamesMethod && Level.IsOk(); }
};

// Reads "zstd", "zstd:LEVEL", "gzip" or "gzip:LEVEL" (LEVEL decimal digits
// within the method's levels). Unless the reading is accepted, `choice` is
// unchanged.
CompressionReading ParseCompression(std::string_view text,
                                    CompressionChoice& choice);

// Whether this build can write (BlockCompressor) and read
// (StreamDecompressor) the method. None is always built in.
bool CompressionBuiltIn(Compression method);
bool DecompressionBuiltIn(Compression method);

// The one line a command gives when --compress asks for a method this build
// lacks (exit status 2).
std::string DescribeMissingCompression(Compression method);

// Compresses blocks of bytes, each into one complete frame (zstd) or member
// (gzip). Owns the library's state, reused from block to block; one thread
// at a time.
class BlockCompressor {
 public:
  // REQUIRES: choice.Method != None, CompressionBuiltIn(choice.Method)
  explicit BlockCompressor(CompressionChoice choice);
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;
  ~BlockCompressor();

  // Compresses `bytes` (any size, none included) into one frame and returns
  // it; the view stays valid until the next call. Fails when the library
  // could not get its memory (OutOfMemory) or fails otherwise (IoError).
  Status Compress(std::string_view bytes, std::string_view& frame);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Which method's stream starts with these bytes: the zstd frame magic (or a
// zstd skippable frame), the gzip magic; None for anything else, also for
// fewer bytes than the magic (a file of 0 to 3 bytes).
Compression RecognizeCompression(const unsigned char* bytes, std::size_t size);

// The bytes RecognizeCompression needs to decide.
inline constexpr std::size_t CompressionMagicBytes = 4;

// Decompresses one stream of frames or members, fed in pieces.
class StreamDecompressor {
 public:
  // REQUIRES: method != None, DecompressionBuiltIn(method)
  explicit StreamDecompressor(Compression method);
  StreamDecompressor(const StreamDecompressor&) = delete;
  StreamDecompressor& operator=(const StreamDecompressor&) = delete;
  ~StreamDecompressor();

  // Decompresses from `input` (size `inputSize`) into `out` (capacity
  // `outCapacity`): sets `used` to the input bytes taken and `produced` to
  // the bytes written. Takes all the input or fills `out`, or both. On
  // damaged data fails (InvalidData) with what is wrong, in the library's
  // words, as the message (OutOfMemory when it ran short); the stream cannot
  // go on.
  // REQUIRES: outCapacity > 0
  Status Decompress(const char* input, std::size_t inputSize, char* out,
                    std::size_t outCapacity, std::size_t& used,
                    std::size_t& produced);

  // Whether the stream may end here: it stands between two frames or
  // members. False in the middle of one, when the input ends too early.
  bool AtBoundary() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_COMPRESSION_H_
