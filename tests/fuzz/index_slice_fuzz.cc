// Fuzzes the reader of index files (engine/candidate_index.h): the input's
// bytes are an index slice file.
//
// Properties: nothing escapes as an exception; a refusal is one non-empty
// line; a slice that is read back has counts that fit its stretches and
// close pairs in order within its accepted candidates, and written again it
// gives exactly the input's bytes (the format has one way to write a slice).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/candidate_index.h"
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace groupsynth;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IndexSlice slice;
  const std::string reason = DecodeIndexSlice(bytes, slice);
  if (!reason.empty()) {
    CheckProperty(IsOneLine(reason), "a refusal is one line");
    return 0;
  }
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
