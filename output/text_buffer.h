// A growable byte buffer for formatting: the formatter writes through a raw
// pointer after asking for room, so the hot loop does no per-character checks
// and nothing is zero-filled.
#ifndef GROUPSYNTH_OUTPUT_TEXT_BUFFER_H_
#define GROUPSYNTH_OUTPUT_TEXT_BUFFER_H_

#include <cstddef>
#include <cstring>
#include <memory>

namespace groupsynth {

struct TextBuffer {
  std::unique_ptr<char[]> Data;
  std::size_t Size = 0;      // bytes written
  std::size_t Capacity = 0;  // bytes allocated
};

// Makes room for at least `room` more bytes after Size, keeping the content.
// Throws std::bad_alloc when the memory cannot be had.
inline void ReserveText(TextBuffer& buffer, std::size_t room) {
  if (buffer.Capacity - buffer.Size >= room) return;
  std::size_t capacity = buffer.Capacity * 2;
  if (capacity < buffer.Size + room) capacity = buffer.Size + room;
  std::unique_ptr<char[]> data(new char[capacity]);
  if (buffer.Size > 0) std::memcpy(data.get(), buffer.Data.get(), buffer.Size);
  buffer.Data = std::move(data);
  buffer.Capacity = capacity;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_TEXT_BUFFER_H_
