// How an output name is resolved before anything is opened: the symbolic
// links it leads through, the descriptor of this process it may denote, and
// the folder and last component of the file it ends at. base/atomic_file.h
// writes by these rules, and base/stream_identity.h compares names by them,
// so the two never disagree about which file a name is.
//
// A name denotes a descriptor when it is "-" (standard output), or names an
// entry of this process's descriptor folder however that is spelled
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N), or is a
// symbolic link that leads to one of them (the /dev/fd/63 of a process
// substitution). The links inside the descriptor folder are not followed:
// they lead to the file the descriptor was opened on, which may be a pipe
// without a name, or a file that must be appended to, not replaced.
#ifndef GROUPSYNTH_BASE_DESCRIPTOR_NAME_H_
#define GROUPSYNTH_BASE_DESCRIPTOR_NAME_H_

#include <string>

namespace groupsynth {

// Where a name leads.
struct ResolvedName {
  int Descriptor = -1;  // the descriptor it denotes, or -1
  std::string Target;   // otherwise the file it ends at, which need not exist
};

// Follows the symbolic links of `name` (at most 40) to a descriptor or to the
// file they end at. Returns false with errno set on a loop or an unreadable
// link.
// REQUIRES: !name.empty()
[[nodiscard]] bool ResolveName(const std::string& name, ResolvedName& resolved);

// The descriptor of this process that `name` denotes by the rules above,
// whether or not it is open; -1 for every other name.
int FindNamedDescriptor(const std::string& name);

// Whether `descriptor` is standard output or refers to the same file.
bool IsStandardOutputDescriptor(int descriptor);

// Whether the bytes for the file name `name` would be written through a
// descriptor that is standard output, or that refers to the same file as
// standard output: "-", /dev/stdout, /dev/fd/1, and so on. A command's
// messages then go to standard error, out of the way of its output.
bool WritesToStandardOutput(const std::string& name);

// The folder part of `path` ("." when it has none, "/" for a name in the
// root) and its last component (what follows the last slash).
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_DESCRIPTOR_NAME_H_
