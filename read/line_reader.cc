/*
 * Hands out lines from buffer_, which Fill replenishes whenever begin_ meets end_. The first Fill
 * goes to Recognize, which settles whether the file is plain or compressed; later ones read
 * straight into buffer_ or go through Decompress, which keeps the file's bytes in raw_. ReadFile
 * does all the reading, so the hash covers the file's bytes and not the decompressed text.
 */
#include "read/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace groupsynth {

namespace {

constexpr std::size_t BufferBytes = std::size_t{1} << 16;
// The compressed bytes read at a time.
constexpr std::size_t RawBytes = std::size_t{1} << 17;

// Appends `size` bytes to `line` unless that makes it longer than
// MaxLineBytes.
bool AppendBounded(std::string& line, const char* bytes, std::size_t size) {
  // The subtraction cannot wrap: a line starts empty and grows only here, so it never exceeds
  // MaxLineBytes.
  if (size > MaxLineBytes - line.size()) return false;
  line.append(bytes, size);
  return true;
}

}  // namespace

LineReader::~LineReader() {
  if (ownsDescriptor_) close(descriptor_);
}

bool LineReader::Open(const std::string& path, int& errorNumber) {
  if (path == StandardInputName) {
    descriptor_ = STDIN_FILENO;
  } else {
    do {
      descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) {
      errorNumber = errno;
      return false;
    }
    // Set before fstat, so that the destructor closes the descriptor even when Open fails below.
    ownsDescriptor_ = true;
  }
  if (fstat(descriptor_, &identity_) != 0) {
    errorNumber = errno;
    return false;
  }
  // A regular file is read again from here; anything else only once.
  start_ = S_ISREG(identity_.st_mode) ? lseek(descriptor_, 0, SEEK_CUR) : -1;
  buffer_.reset(new char[BufferBytes]);
  return true;
}

bool LineReader::CanRewind() const { return start_ >= 0; }

bool LineReader::Rewind(int& errorNumber) {
  if (lseek(descriptor_, start_, SEEK_SET) != start_) {
    errorNumber = errno != 0 ? errno : EIO;
    return false;
  }
  // Everything derived from the bytes is dropped, the recognition too, so the next ReadLine starts
  // at Recognize. hashing_ stays as it was, so the second pass hashes if the first did.
  begin_ = end_ = 0;
  atEnd_ = false;
  hash_ = ContentHash{};
  recognized_ = false;
  method_ = Compression::None;
  decompressor_.reset();
  rawBegin_ = rawEnd_ = 0;
  rawAtEnd_ = false;
  rawOffset_ = 0;
  return true;
}

bool LineReader::ReadFile(char* to, std::size_t size, std::size_t& got,
                          int& errorNumber) {
  for (;;) {
    const ssize_t count = read(descriptor_, to, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      errorNumber = errno;
      return false;
    }
    got = static_cast<std::size_t>(count);
    if (hashing_) AddBytes(hash_, to, got);
    return true;
  }
}

// Reads the first bytes, enough to tell the magic of a compressed stream
// (a pipe may give fewer at a time), and decides how the file is read.
LineStatus LineReader::Recognize(int& errorNumber) {
  recognized_ = true;
  std::size_t size = 0;
  bool ended = false;
  // A read may return more than the magic needs, up to the whole buffer. A file shorter than the
  // magic ends the loop with `ended` set.
  while (size < CompressionMagicBytes) {
    std::size_t got = 0;
    if (!ReadFile(buffer_.get() + size, BufferBytes - size, got, errorNumber)) {
      return LineStatus::ReadFailed;
    }
    if (got == 0) {
      ended = true;
      break;
    }
    size += got;
  }
  method_ = RecognizeCompression(
      reinterpret_cast<const unsigned char*>(buffer_.get()), size);
  if (method_ == Compression::None) {
    // The bytes read for the test are the start of the text and stay in buffer_. If the file has
    // already ended, they are still handed out first, since ReadLine looks at atEnd_ only once the
    // buffer is used up.
    begin_ = 0;
    end_ = size;
    atEnd_ = ended;
    return LineStatus::Line;
  }
  if (!DecompressionBuiltIn(method_)) {
    fault_ = "compressed with " + std::string(NameCompression(method_)) +
             ", which this groupsynth cannot read (built without " +
             (method_ == Compression::Zstd ? "libzstd" : "zlib") + ")";
    return LineStatus::Damaged;
  }
  decompressor_ = std::make_unique<StreamDecompressor>(method_);
  raw_.reset(new char[RawBytes > size ? RawBytes : size]);
  // The bytes move to raw_ because Decompress writes its output over buffer_.
  std::memcpy(raw_.get(), buffer_.get(), size);
  rawBegin_ = 0;
  rawEnd_ = size;
  rawAtEnd_ = ended;
  return Decompress(errorNumber);
}

// Decompresses the next bytes of the text into buffer_, reading more of the
// file as the decompressor needs them.
LineStatus LineReader::Decompress(int& errorNumber) {
  const std::string method(NameCompression(method_));
  for (;;) {
    std::size_t used = 0;
    std::size_t produced = 0;
    const Status decompressed =
        decompressor_->Decompress(raw_.get() + rawBegin_, rawEnd_ - rawBegin_,
                                  buffer_.get(), BufferBytes, used, produced);
    // Counted before the status is looked at, so the position in a fault includes what the failing
    // call consumed.
    rawBegin_ += used;
    rawOffset_ += used;
    if (!decompressed.IsOk()) {
      fault_ = "damaged " + method + " data near byte " +
               std::to_string(rawOffset_) + " of the file (" +
               decompressed.Message() + ")";
      return LineStatus::Damaged;
    }
    if (produced > 0) {
      begin_ = 0;
      end_ = produced;
      return LineStatus::Line;
    }
    // raw_ is refilled from its start, so it must be used up before the next read or the bytes
    // left would be overwritten.
    if (rawBegin_ < rawEnd_) continue;
    if (rawAtEnd_) {
      // Input that ends is a clean end only at a boundary of the stream; anywhere else the data
      // were cut short.
      if (!decompressor_->AtBoundary()) {
        fault_ = "the " + method + " data end at byte " +
                 std::to_string(rawOffset_) +
                 " of the file, in the middle of a " +
                 (method_ == Compression::Zstd ? "frame" : "member") +
                 " (is the file cut short?)";
        return LineStatus::Damaged;
      }
      begin_ = end_ = 0;
      atEnd_ = true;
      return LineStatus::Line;
    }
    std::size_t got = 0;
    if (!ReadFile(raw_.get(), RawBytes, got, errorNumber)) {
      return LineStatus::ReadFailed;
    }
    rawBegin_ = 0;
    rawEnd_ = got;
    // An empty read does not end the loop at once: the decompressor is called once more without
    // input, and only if that produces nothing is the end judged.
    rawAtEnd_ = got == 0;
  }
}

LineStatus LineReader::Fill(int& errorNumber) {
  if (!recognized_) return Recognize(errorNumber);
  if (method_ != Compression::None) return Decompress(errorNumber);
  std::size_t got = 0;
  if (!ReadFile(buffer_.get(), BufferBytes, got, errorNumber)) {
    return LineStatus::ReadFailed;
  }
  begin_ = 0;
  end_ = got;
  atEnd_ = got == 0;
  return LineStatus::Line;
}

LineStatus LineReader::ReadLine(std::string& line, int& errorNumber) {
  line.clear();
  for (;;) {
    if (begin_ == end_) {
      if (atEnd_) {
        // Bytes gathered in `line` when the file ends had no "\n" after them; with none gathered,
        // the last line was complete.
        return line.empty() ? LineStatus::End : LineStatus::UnterminatedLine;
      }
      const LineStatus filled = Fill(errorNumber);
      if (filled != LineStatus::Line) return filled;
      // The fill may have brought no bytes and only set atEnd_, so both conditions are tested
      // again.
      continue;
    }
    const char* begin = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(begin, '\n', available);
    const std::size_t take =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) -
                                           begin)
                : available;
    // A line may span several fills, each adding its piece to `line`, so the limit applies to the
    // total.
    if (!AppendBounded(line, begin, take)) return LineStatus::TooLong;
    // Steps over the "\n" without handing it out: for "12\n34" from 0, take is 2 and begin_
    // becomes 3.
    begin_ += newline ? take + 1 : take;
    if (newline) return LineStatus::Line;
  }
}

}  // namespace groupsynth
