#include "engine/group_sink.h"

namespace groupsynth {

bool GroupSink::Append(const TextBuffer& text, std::string& error) {
  if (memory_ != nullptr) {
    memory_->append(text.Data.get(), text.Size);
    return true;
  }
  return WriteGroupFile(*file_, text.Data.get(), text.Size, error);
}

bool GroupSink::WriteAt(const TextBuffer& text, std::uint64_t offset,
                        std::string& error) const {
  return WriteGroupFileAt(*file_, text.Data.get(), text.Size, offset, error);
}

void GroupSink::Abandon() {
  if (file_ != nullptr) AbandonGroupFile(*file_);
}

}  // namespace groupsynth
