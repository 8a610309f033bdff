// Fuzzes the reader of index files (engine/index_slice.h): the input's
// bytes are an index slice file, decoded from memory and read from a file.
//
// Properties: nothing escapes as an exception; a refusal is one non-empty
// line; the file reader, which judges the first bytes and the size before it
// reads the rest, comes to the decoder's verdict (the same reason, or the
// same slice); a slice that is read back has counts that fit its stretches
// and close pairs in order within its accepted candidates, and written again
// it gives exactly the input's bytes (the format has one way to write a
// slice).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/index_slice.h"
#include "fuzz/fuzz_checks.h"

namespace {

// Reads `bytes` back through a file in memory, as a part reads a slice file.
// Returns whether it was read; `message` is its refusal.
bool ReadThroughFile(std::string_view bytes, groupsynth::IndexSlice& slice,
                     std::string& message) {
  const int fd = memfd_create("slice", MFD_CLOEXEC);
  groupsynth::CheckProperty(fd >= 0, "a file in memory can be made");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    groupsynth::CheckProperty(wrote > 0, "the file in memory takes the bytes");
    done += static_cast<std::size_t>(wrote);
  }
  lseek(fd, 0, SEEK_SET);
  const groupsynth::Status status =
      groupsynth::ReadIndexSliceFile(fd, "s", slice);
  message = status.Message();
  const bool read = status.IsOk();
  close(fd);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace groupsynth;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IndexSlice slice;
  const std::string reason = DecodeIndexSlice(bytes, slice);
  IndexSlice fromFile;
  std::string message;
  const bool read = ReadThroughFile(bytes, fromFile, message);
  CheckProperty(read == reason.empty(),
                "the file reader and the decoder agree");
  if (!reason.empty()) {
    CheckProperty(IsOneLine(reason), "a refusal is one line");
    CheckProperty(message == "The index file \"s\" " + reason,
                  "the file reader refuses for the decoder's reason");
    return 0;
  }
  CheckProperty(EncodeIndexSlice(fromFile) == bytes,
                "the file reader reads the decoder's slice");
  std::int64_t accepted = 0;
  for (const StretchCount& count : slice.Counts) {
    CheckProperty(count.Accepted == 0 || count.First <= count.Last,
                  "the first accepted candidate comes before the last");
    accepted += count.Accepted;
  }
  std::int64_t previous = -1;
  for (const ClosePair& pair : slice.Close) {
    CheckProperty(pair.Place > previous && pair.Place < accepted,
                  "close pairs lie in order within the slice");
    previous = pair.Place;
  }
  CheckProperty(EncodeIndexSlice(slice) == bytes,
                "a slice read back is written as the same bytes");
  return 0;
}
