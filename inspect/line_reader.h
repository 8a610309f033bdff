// Reads a file line by line through a fixed buffer, so that the memory taken
// is the same whatever the size of the file. A line is handed out without its
// "\n"; a line longer than MaxLineBytes is reported instead of being read
// whole, which bounds the memory a line can take.
#ifndef GROUPSYNTH_INSPECT_LINE_READER_H_
#define GROUPSYNTH_INSPECT_LINE_READER_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace groupsynth {

// The longest line handed out, without its line end.
inline constexpr std::size_t MaxLineBytes = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct LineReader {
  std::unique_ptr<std::FILE, FileCloser> File;
  std::unique_ptr<char[]> Buffer;  // BufferBytes bytes
  std::size_t Begin = 0;           // unread bytes are Buffer[Begin, End)
  std::size_t End = 0;
};

enum class LineStatus {
  Line,              // a line ended by "\n"
  UnterminatedLine,  // the last bytes of the file, with no "\n" after them
  TooLong,           // the line holds more than MaxLineBytes bytes
  End,               // no bytes left
  ReadFailed,        // the system could not read; `errorNumber` says why
};

// Opens `path` for reading. On failure returns false and sets `errorNumber`.
[[nodiscard]] bool OpenLineReader(const std::string& path, LineReader& reader,
                                  int& errorNumber);

// Reads the next line into `line` (replacing its content), without the "\n".
// A line end is "\n" alone; a "\r" before it stays in the line.
// REQUIRES: reader open
LineStatus ReadLine(LineReader& reader, std::string& line, int& errorNumber);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_LINE_READER_H_
