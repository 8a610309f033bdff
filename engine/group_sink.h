// Where the lines of a run go: the group file, or (for tests and benchmarks)
// a string in memory. A sink is one or the other from its construction on.
#ifndef GROUPSYNTH_ENGINE_GROUP_SINK_H_
#define GROUPSYNTH_ENGINE_GROUP_SINK_H_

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

  // Appends the text. Returns false with `error` set when the write fails.
  bool Append(const TextBuffer& text, std::string& error);
  bool Append(std::string_view bytes, std::string& error);

 private:
  AtomicFile* file_ = nullptr;
  std::string* memory_ = nullptr;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_SINK_H_
