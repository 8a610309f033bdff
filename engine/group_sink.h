// Where the lines of a run go: the group file, a string in memory (for tests
// and benchmarks), or a receiver of the bytes block by block (the library's
// tables, api/). A sink is one of them from its construction on.
#ifndef GROUPSYNTH_ENGINE_GROUP_SINK_H_
#define GROUPSYNTH_ENGINE_GROUP_SINK_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "groupsynth/status.h"
#include "output/text_buffer.h"

namespace groupsynth {

// Takes the next bytes of the run, in order, on the thread that calls
// GenerateGroupRows. A failure stops the run; its message becomes the
// run's (StatusCode::IoError).
using GroupBytesReceiver = std::function<Status(std::string_view bytes)>;

class GroupSink {
 public:
  // REQUIRES: file open; it outlives the sink
  explicit GroupSink(AtomicFile& file) : file_(&file) {}
  // REQUIRES: memory outlives the sink
  explicit GroupSink(std::string& memory) : memory_(&memory) {}
  // REQUIRES: receiver outlives the sink
  explicit GroupSink(const GroupBytesReceiver& receiver)
      : receiver_(&receiver) {}

  // Appends the text; the failure of the write, if any.
  Status Append(const TextBuffer& text);
  Status Append(std::string_view bytes);

 private:
  AtomicFile* file_ = nullptr;
  std::string* memory_ = nullptr;
  const GroupBytesReceiver* receiver_ = nullptr;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_SINK_H_
