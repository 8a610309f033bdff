/*
 * Splits a descriptor's bytes into lines through one fixed buffer. Open must succeed before
 * ReadLine, which refills the buffer whenever begin_ catches up with end_ and collects a line
 * across as many refills as it takes. Rewind, meant for input where CanRewind holds, returns to
 * the offset recorded at opening and resets the buffer, end and hash state for another pass.
 */
#include "inspect/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace groupsynth {

namespace {

constexpr std::size_t BufferBytes = std::size_t{1} << 16;

// Appends `size` bytes to `line` unless that makes it longer than
// MaxLineBytes.
bool AppendBounded(std::string& line, const char* bytes, std::size_t size) {
  // The subtraction cannot wrap: ReadLine empties the line first and it grows only here, so its
  // size stays within MaxLineBytes.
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
    // Set before fstat can fail, so that the destructor closes the descriptor then too; standard
    // input stays open.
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
  // Bytes still buffered belong to the old position, and the hash must cover the new pass alone.
  begin_ = end_ = 0;
  atEnd_ = false;
  hash_ = ContentHash{};
  return true;
}

LineStatus LineReader::ReadLine(std::string& line, int& errorNumber) {
  line.clear();
  for (;;) {
    if (begin_ == end_) {
      if (atEnd_) {
        return line.empty() ? LineStatus::End : LineStatus::UnterminatedLine;
      }
      const ssize_t got = read(descriptor_, buffer_.get(), BufferBytes);
      if (got < 0) {
        if (errno == EINTR) continue;
        errorNumber = errno;
        return LineStatus::ReadFailed;
      }
      if (hashing_) {
        AddBytes(hash_, buffer_.get(), static_cast<std::size_t>(got));
      }
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      atEnd_ = got == 0;
      continue;
    }
    const char* begin = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(begin, '\n', available);
    const std::size_t take =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) -
                                           begin)
                : available;
    if (!AppendBounded(line, begin, take)) return LineStatus::TooLong;
    // The newline is skipped but not handed out: for "ab\ncd", take is 2 and begin_ moves by 3.
    begin_ += newline ? take + 1 : take;
    if (newline) return LineStatus::Line;
  }
}

}  // namespace groupsynth
