#include "inspect/line_reader.h"

#include <cerrno>
#include <cstring>

namespace groupsynth {

namespace {

constexpr std::size_t BufferBytes = std::size_t{1} << 16;

// Appends `size` bytes to `line` unless that makes it longer than
// MaxLineBytes.
bool AppendBounded(std::string& line, const char* bytes, std::size_t size) {
  if (size > MaxLineBytes - line.size()) return false;
  line.append(bytes, size);
  return true;
}

}  // namespace

bool OpenLineReader(const std::string& path, LineReader& reader,
                    int& errorNumber) {
  reader = LineReader{};
  errno = 0;
  reader.File.reset(std::fopen(path.c_str(), "rb"));
  if (!reader.File) {
    errorNumber = errno != 0 ? errno : ENOENT;
    return false;
  }
  reader.Buffer.reset(new char[BufferBytes]);
  return true;
}

LineStatus ReadLine(LineReader& reader, std::string& line, int& errorNumber) {
  line.clear();
  for (;;) {
    if (reader.Begin == reader.End) {
      errno = 0;
      const std::size_t got =
          std::fread(reader.Buffer.get(), 1, BufferBytes, reader.File.get());
      if (got == 0) {
        if (std::ferror(reader.File.get())) {
          errorNumber = errno != 0 ? errno : EIO;
          return LineStatus::ReadFailed;
        }
        return line.empty() ? LineStatus::End : LineStatus::UnterminatedLine;
      }
      reader.Begin = 0;
      reader.End = got;
    }
    const char* begin = reader.Buffer.get() + reader.Begin;
    const std::size_t available = reader.End - reader.Begin;
    const void* newline = std::memchr(begin, '\n', available);
    const std::size_t take =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) -
                                           begin)
                : available;
    if (!AppendBounded(line, begin, take)) return LineStatus::TooLong;
    if (newline) {
      reader.Begin += take + 1;
      return LineStatus::Line;
    }
    reader.Begin = reader.End;
  }
}

}  // namespace groupsynth
