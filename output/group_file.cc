#include "output/group_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/message_quote.h"

namespace groupsynth {

namespace {

// The temporary file to remove when a signal ends the run. Kept in a plain
// buffer because the handler may only make async-signal-safe calls.
char PendingTempPath[PATH_MAX];
volatile std::sig_atomic_t HavePendingTempPath = 0;

extern "C" void RemoveTempFileAndDie(int signal_number) {
  if (HavePendingTempPath) unlink(PendingTempPath);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void RegisterTempPath(const std::string& path) {
  if (path.size() >= sizeof PendingTempPath) return;
  std::memcpy(PendingTempPath, path.c_str(), path.size() + 1);
  HavePendingTempPath = 1;
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemoveTempFileAndDie;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

void ForgetTempPath() { HavePendingTempPath = 0; }

std::string Describe(const GroupFile& file, const char* what,
                     int error_number) {
  return std::string("Cannot ") + what + " group file " +
         QuoteForMessage(file.Name) + ": " + std::strerror(error_number);
}

// As Describe, remembering the error in the file.
std::string Describe(GroupFile& file, const char* what, int error_number) {
  file.ErrorNumber = error_number;
  return Describe(static_cast<const GroupFile&>(file), what, error_number);
}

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

// Follows symbolic links from `path` to the name of the file they end at
// (which need not exist). Returns false with errno set on a loop.
bool FollowLinks(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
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

}  // namespace

bool OpenGroupFile(const std::string& name, GroupFile& file,
                   std::string& error) {
  file = GroupFile{};
  file.Name = name;
  if (IsStandardOutputName(name)) {
    file.Descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file.Descriptor < 0) {
      error = Describe(file, "open", errno);
      return false;
    }
    return true;
  }
  if (name.empty()) {
    error = Describe(file, "create", ENOENT);
    return false;
  }
  if (!FollowLinks(name, file.TargetPath)) {
    error = Describe(file, "create", errno);
    return false;
  }
  const std::string base = BaseOf(file.TargetPath);
  if (base.size() > NAME_MAX) {
    error = Describe(file, "create", ENAMETOOLONG);
    return false;
  }

  struct stat info {};
  const bool exists = stat(file.TargetPath.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = Describe(file, "create", EISDIR);
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    file.Descriptor =
        open(file.TargetPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file.Descriptor < 0) {
      error = Describe(file, "open", errno);
      return false;
    }
    return true;
  }
  if (exists) {
    // The file is replaced, not written, so ask the system whether it could
    // be written: a read-only file stays protected.
    const int probe = open(file.TargetPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
      error = Describe(file, "open", errno);
      return false;
    }
    close(probe);
  }

  // The temporary name stays within the folder's name limit however long the
  // group file's own name is.
  std::string temp =
      FolderOf(file.TargetPath) + "/." + base.substr(0, 200) + ".tmp-XXXXXX";
  // The ending signals wait while the file is created and registered: one
  // arriving in between would end the run with the file left behind.
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  file.Descriptor = mkostemp(temp.data(), O_CLOEXEC);
  const int createError = errno;
  if (file.Descriptor >= 0) {
    file.TempPath = temp;
    RegisterTempPath(file.TempPath);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (file.Descriptor < 0) {
    error = Describe(file, "create", createError);
    return false;
  }

  mode_t mode;
  if (exists) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(file.Descriptor, mode) != 0) {
    const int reason = errno;
    AbandonGroupFile(file);
    error = Describe(file, "create", reason);
    return false;
  }
  return true;
}

bool WriteGroupFile(GroupFile& file, const char* bytes, std::size_t size,
                    std::string& error) {
  while (size > 0) {
    const ssize_t written = write(file.Descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int reason = errno;
      AbandonGroupFile(file);
      error = Describe(file, "write", reason);
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteGroupFileAt(const GroupFile& file, const char* bytes,
                      std::size_t size, std::uint64_t offset,
                      std::string& error) {
  while (size > 0) {
    const ssize_t written =
        pwrite(file.Descriptor, bytes, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      error = Describe(file, "write", errno);
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool CommitGroupFile(GroupFile& file, std::string& error) {
  const int descriptor = file.Descriptor;
  file.Descriptor = -1;
  if (close(descriptor) != 0) {
    const int reason = errno;
    AbandonGroupFile(file);
    error = Describe(file, "write", reason);
    return false;
  }
  if (file.TempPath.empty()) return true;
  if (rename(file.TempPath.c_str(), file.TargetPath.c_str()) != 0) {
    const int reason = errno;
    AbandonGroupFile(file);
    error = Describe(file, "replace", reason);
    return false;
  }
  ForgetTempPath();
  file.TempPath.clear();
  return true;
}

void AbandonGroupFile(GroupFile& file) {
  if (file.Descriptor >= 0) close(file.Descriptor);
  file.Descriptor = -1;
  if (!file.TempPath.empty()) {
    // Removed before it is forgotten, so that a signal in between still
    // finds it registered.
    unlink(file.TempPath.c_str());
    ForgetTempPath();
    file.TempPath.clear();
  }
}

}  // namespace groupsynth
