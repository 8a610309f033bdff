/*
 * Passes a run's bytes on to the one destination the sink was built with.
 */
#include "engine/group_sink.h"

namespace groupsynth {

Status GroupSink::Append(const TextBuffer& text) {
  return Append(std::string_view(text.Data.get(), text.Size));
}

Status GroupSink::Append(std::string_view bytes) {
  if (memory_ != nullptr) {
    memory_->append(bytes);
    return Status::Success();
  }
  if (receiver_ != nullptr) return (*receiver_)(bytes);
  // Neither other pointer is set, so the constructor took a file.
  return WriteAtomicFile(*file_, bytes.data(), bytes.size());
}

}  // namespace groupsynth
