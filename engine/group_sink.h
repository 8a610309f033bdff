// Where the lines of a run go: the group file, or (for tests and benchmarks)
// a string in memory. A sink is one or the other from its construction on.
#ifndef GROUPSYNTH_ENGINE_GROUP_SINK_H_
#define GROUPSYNTH_ENGINE_GROUP_SINK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "output/text_buffer.h"

namespace groupsynth {

class GroupSink {
 public:
  // REQUIRES: file open; it outlives the sink
  explicit GroupSink(AtomicFile& file) : file_(&file) {}
  // REQUIRES: memory outlives the sink
  explicit GroupSink(std::string& memory) : memory_(&memory) {}

  // Whether blocks may be written at any offset, by several threads at once
  // (a file written through its temporary file); else they are appended in
  // order.
  bool IsPlaceable() const {
    return file_ != nullptr && IsAtomicFileSeekable(*file_);
  }

  // Appends the text. Returns false with `error` set when the write fails.
  bool Append(const TextBuffer& text, std::string& error);
  bool Append(std::string_view bytes, std::string& error);

  // Writes the text at byte `offset`; safe from several threads at once for
  // disjoint ranges. Returns false with `error` set when the write fails.
  // REQUIRES: IsPlaceable()
  bool WriteAt(const TextBuffer& text, std::uint64_t offset,
               std::string& error) const;

  // After a failed WriteAt, once no other write is running: gives the file
  // up (its temporary file removed).
  void Abandon();

 private:
  AtomicFile* file_ = nullptr;
  std::string* memory_ = nullptr;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_SINK_H_
