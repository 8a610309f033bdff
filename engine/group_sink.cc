#include "engine/group_sink.h"

namespace groupsynth {

bool GroupSink::Append(const TextBuffer& text, std::string& error) {
  return Append(std::string_view(text.Data.get(), text.Size), error);
}

bool GroupSink::Append(std::string_view bytes, std::string& error) {
  if (memory_ != nullptr) {
    memory_->append(bytes);
    return true;
  }
  if (receiver_ != nullptr) return (*receiver_)(bytes, error);
  return WriteAtomicFile(*file_, bytes.data(), bytes.size(), error);
}

}  // namespace groupsynth
