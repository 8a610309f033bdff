// Reads a file line by line through a fixed buffer, so that the memory taken
// is the same whatever the size of the file. A line is handed out without its
// "\n"; a line longer than MaxLineBytes is reported instead of being read
// whole, which bounds the memory a line can take.
//
// On request the reader hashes every byte it reads (content_hash.h), so that
// a caller that reads a file twice can tell whether both reads saw the same
// bytes. Only a regular file can be read again: a pipe, a FIFO or a terminal
// gives its bytes once.
//
// A file compressed with zstd or gzip (base/compression.h), recognised by its
// first bytes whatever its name, is decompressed as it is read, in the same
// one pass, and its lines are those of the decompressed text; the hash is of
// the bytes read from the file. Damaged data, or a stream that ends in the
// middle of a frame, is reported (Damaged) with where it was found.
#ifndef GROUPSYNTH_READ_LINE_READER_H_
#define GROUPSYNTH_READ_LINE_READER_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/compression.h"
#include "read/content_hash.h"

namespace groupsynth {

// The longest line handed out, without its line end.
inline constexpr std::size_t MaxLineBytes = std::size_t{1} << 20;

// The name that stands for standard input.
inline constexpr const char* StandardInputName = "-";

enum class LineStatus {
  Line,              // a line ended by "\n"
  UnterminatedLine,  // the last bytes of the file, with no "\n" after them
  TooLong,           // the line holds more than MaxLineBytes bytes
  End,               // no bytes left
  ReadFailed,        // the system could not read; `errorNumber` says why
  Damaged,           // the compressed data are damaged or cut short;
                     // Fault() says what and where
};

class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // Closes the file it opened; standard input stays open.
  ~LineReader();

  // Opens `path` for reading; StandardInputName reads standard input from
  // where it stands. On failure returns false and sets `errorNumber`.
  // REQUIRES: not open yet
  [[nodiscard]] bool Open(const std::string& path, int& errorNumber);

  // Reads the next line into `line` (replacing its content), without the
  // "\n". A line end is "\n" alone; a "\r" before it stays in the line.
  // REQUIRES: open
  LineStatus ReadLine(std::string& line, int& errorNumber);

  // Whether Rewind can read the same bytes again: the file is a regular one.
  // REQUIRES: open
  bool CanRewind() const;

  // From now on hashes every byte read (at some cost in time, so only
  // when asked).
  // REQUIRES: open, nothing read yet
  void HashBytes() { hashing_ = true; }

  // Starts again where Open left the file, with a fresh hash. On failure
  // returns false and sets `errorNumber`.
  // REQUIRES: CanRewind()
  [[nodiscard]] bool Rewind(int& errorNumber);

  // The hash of every byte read since Open or Rewind; of no bytes unless
  // HashBytes was called.
  std::uint64_t HashRead() const { return FinishContentHash(hash_); }

  // What the system says the open file is.
  // REQUIRES: open
  const struct stat& Identity() const { return identity_; }

  // How the file is compressed, once the first line was asked for.
  Compression Method() const { return method_; }

  // After Damaged: what is wrong and at which byte of the file.
  const std::string& Fault() const { return fault_; }

 private:
  // Puts the next bytes of the text in buffer_ (none: atEnd_ set).
  LineStatus Fill(int& errorNumber);
  // Reads the next bytes of the file: into `to` (at most `size`); sets
  // `got` (0 at the end). Hashes them when asked.
  bool ReadFile(char* to, std::size_t size, std::size_t& got, int& errorNumber);
  LineStatus Recognize(int& errorNumber);
  LineStatus Decompress(int& errorNumber);

  // Compressed input: the file's bytes not yet decompressed are
  // raw_[rawBegin_, rawEnd_); rawOffset_ counts those taken so far.
  bool recognized_ = false;
  Compression method_ = Compression::None;
  std::unique_ptr<StreamDecompressor> decompressor_;
  std::unique_ptr<char[]> raw_;
  std::size_t rawBegin_ = 0;
  std::size_t rawEnd_ = 0;
  bool rawAtEnd_ = false;
  std::uint64_t rawOffset_ = 0;
  std::string fault_;

  int descriptor_ = -1;
  bool ownsDescriptor_ = false;
  struct stat identity_ {};
  off_t start_ = 0;  // where the first read began
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool atEnd_ = false;  // a read returned no bytes
  bool hashing_ = false;
  ContentHash hash_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_READ_LINE_READER_H_
