#include "base/descriptor_name.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/decimal.h"

namespace groupsynth {

namespace {

// Reads a descriptor number: decimal digits only, no leading zero, at most
// nine of them.
bool ParseDescriptorNumber(const std::string& text, int& descriptor) {
  if (text.size() > 1 && text[0] == '0') return false;
  const std::optional<int> number = ParseDecimal<int>(text, 0, 999999999);
  if (!number) return false;
  descriptor = *number;
  return true;
}

// Whether `folder` is the folder of this process's descriptors, however it
// is spelled: /dev/fd, /proc/self/fd, /proc/thread-self/fd and their links
// all resolve to /proc/PID/fd or /proc/PID/task/TID/fd.
bool IsOwnDescriptorFolder(const std::string& folder) {
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string path = resolved;
  std::free(resolved);
  const std::string own = "/proc/" + std::to_string(getpid());
  if (path == own + "/fd") return true;
  const std::string tasks = own + "/task/";
  if (path.rfind(tasks, 0) != 0 || path.size() < tasks.size() + 4) {
    return false;
  }
  const std::string rest = path.substr(tasks.size());
  const std::size_t slash = rest.find('/');
  return slash != std::string::npos && rest.substr(slash) == "/fd";
}

// The descriptor that `path` itself names (not following its last link),
// or -1: "-" is standard output, /dev/stdout and the like are links that
// the caller follows to /proc/self/fd/N.
int FindDescriptorOfPath(const std::string& path) {
  int descriptor = -1;
  if (path == "-") return STDOUT_FILENO;
  if (!ParseDescriptorNumber(BaseOf(path), descriptor)) return -1;
  return IsOwnDescriptorFolder(FolderOf(path)) ? descriptor : -1;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ResolveName(const std::string& name, ResolvedName& resolved) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    resolved.Descriptor = FindDescriptorOfPath(path);
    struct stat info {};
    if (resolved.Descriptor >= 0 || lstat(path.c_str(), &info) != 0 ||
        !S_ISLNK(info.st_mode)) {
      resolved.Target = resolved.Descriptor >= 0 ? std::string() : path;
      return true;
    }
    std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return false;
    link.resize(static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

int FindNamedDescriptor(const std::string& name) {
  ResolvedName resolved;
  if (name.empty() || !ResolveName(name, resolved)) return -1;
  return resolved.Descriptor;
}

bool IsStandardOutputDescriptor(int descriptor) {
  if (descriptor == STDOUT_FILENO) return true;
  struct stat file {};
  struct stat output {};
  return fstat(descriptor, &file) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         file.st_dev == output.st_dev && file.st_ino == output.st_ino;
}

bool WritesToStandardOutput(const std::string& name) {
  const int descriptor = FindNamedDescriptor(name);
  return descriptor >= 0 && IsStandardOutputDescriptor(descriptor);
}

}  // namespace groupsynth
