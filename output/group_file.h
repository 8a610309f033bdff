// The group file on disk, written so that a failed run never leaves a partial
// file under the name it was given.
//
// A regular file (or a name that does not exist yet) is written to a
// temporary file in the same folder, which replaces the named file only when
// the last byte is written and the file closed without error. A symbolic link
// is followed: the file it points to is replaced and the link stays a link.
// A name that is not a regular file (a device such as /dev/null, a pipe) is
// written directly, and the name "-" means standard output.
//
// While a temporary file exists, SIGINT, SIGTERM and SIGHUP remove it before
// the process ends by the signal.
//
// Every failing function returns false and sets `error` to one line naming
// the file and the system's reason; the file is then abandoned (any temporary
// file removed, an earlier file of that name untouched).
#ifndef GROUPSYNTH_OUTPUT_GROUP_FILE_H_
#define GROUPSYNTH_OUTPUT_GROUP_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace groupsynth {

struct GroupFile {
  int Descriptor = -1;
  std::string Name;  // as the user gave it, for messages
  // What the file is, for messages ("Cannot create group file ..."); kept
  // by OpenGroupFile, so set it before.
  std::string Kind = "group file";
  std::string TargetPath;  // the file that is replaced, links followed
  std::string TempPath;    // empty when writing the target directly
  int ErrorNumber = 0;     // the system's error code of the last failure
};

// The name that stands for standard output.
inline bool IsStandardOutputName(const std::string& name) {
  return name == "-";
}

// Opens `name` for writing as described above. Nothing is changed on disk
// but the creation of the temporary file.
[[nodiscard]] bool OpenGroupFile(const std::string& name, GroupFile& file,
                                 std::string& error);

// Writes all `size` bytes, retrying after interrupted or short writes.
// REQUIRES: file open
[[nodiscard]] bool WriteGroupFile(GroupFile& file, const char* bytes,
                                  std::size_t size, std::string& error);

// Whether the file is written through a temporary regular file, so that
// WriteGroupFileAt may place bytes anywhere in it.
inline bool IsGroupFileSeekable(const GroupFile& file) {
  return !file.TempPath.empty();
}

// Writes all `size` bytes at byte `offset`, retrying after interrupted or
// short writes. Several threads may call it at once for disjoint ranges; on
// failure it leaves the file open (sets `error` and returns false), and the
// caller abandons the file once no other call is running.
// REQUIRES: file open, IsGroupFileSeekable(file)
[[nodiscard]] bool WriteGroupFileAt(const GroupFile& file, const char* bytes,
                                    std::size_t size, std::uint64_t offset,
                                    std::string& error);

// Closes the file and moves the temporary file into place.
// REQUIRES: file open
[[nodiscard]] bool CommitGroupFile(GroupFile& file, std::string& error);

// Closes the file and removes the temporary file, if any. Safe to call on a
// file that is not open.
void AbandonGroupFile(GroupFile& file);

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_GROUP_FILE_H_
