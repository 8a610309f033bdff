#include "base/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/message_quote.h"

namespace groupsynth {

namespace {

// --- removing the temporary file when a signal ends the run ----------------

// The temporary file to remove when a signal ends the run. Kept in a plain
// buffer because the handler may only make async-signal-safe calls.
char PendingTempPath[PATH_MAX];
volatile std::sig_atomic_t HavePendingTempPath = 0;

// What each signal did before the handler was installed, restored by the
// handler before the signal takes its course.
struct sigaction PreviousActions[NSIG];

// Faults of the program itself, raised again by the processor when the
// handler returns (the faulting instruction runs again), unless a process
// sent them.
bool IsFaultSignal(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS ||
         signal_number == SIGILL || signal_number == SIGFPE;
}

// Every signal whose default action ends the process and that can be caught.
// SIGXFSZ is among them; the command line ignores it, so that a write past
// the file size limit fails with EFBIG and is reported.
const std::vector<int>& ListEndingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {
        SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
    return list;
  }();
  return signals;
}

extern "C" void RemoveTempFileAndEnd(int signal_number, siginfo_t* info,
                                     void*) {
  const int saved = errno;
  if (HavePendingTempPath) unlink(PendingTempPath);
  // The signal takes its course: the action found at start (the default,
  // ending the process, or a sanitizer's report) sees it again, raised here
  // or, for a genuine fault, when the faulting instruction runs again.
  sigaction(signal_number, &PreviousActions[signal_number], nullptr);
  if (!IsFaultSignal(signal_number) || info == nullptr || info->si_code <= 0) {
    raise(signal_number);
  }
  errno = saved;
}

// Installs the handler, once, for every ending signal not ignored at start.
void InstallEndingHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = RemoveTempFileAndEnd;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const int s : ListEndingSignals()) {
    if (sigaction(s, nullptr, &PreviousActions[s]) != 0) continue;
    if (PreviousActions[s].sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

// Blocks the ending signals while it lives: one arriving between the
// creation of the temporary file and its registration would leave it.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : ListEndingSignals()) {
      if (!IsFaultSignal(s)) sigaddset(&ending, s);
    }
    pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  ~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void RegisterTempPath(const std::string& path) {
  if (path.size() >= sizeof PendingTempPath) return;
  std::memcpy(PendingTempPath, path.c_str(), path.size() + 1);
  HavePendingTempPath = 1;
  InstallEndingHandlers();
}

void ForgetTempPath() { HavePendingTempPath = 0; }

// --- names
// ---------------------------------------------------------------------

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

// Reads a descriptor number: decimal digits only, no leading zero.
bool ParseDescriptorNumber(const std::string& text, int& descriptor) {
  if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) {
    return false;
  }
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  descriptor = std::atoi(text.c_str());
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

// Follows symbolic links from `path` to the name of the file they end at
// (which need not exist), stopping at a name that denotes one of the
// process's descriptors, which goes to `descriptor` (otherwise -1). The links
// in /proc/self/fd lead to the file the descriptor was opened on, which is
// why they are not followed: that file may be a pipe that has no name, or a
// file that must be appended to, not replaced. Returns false with errno set
// on a loop.
bool FollowLinks(std::string path, std::string& target, int& descriptor) {
  for (int hops = 0; hops < 40; ++hops) {
    descriptor = FindDescriptorOfPath(path);
    struct stat info {};
    if (descriptor >= 0 || lstat(path.c_str(), &info) != 0 ||
        !S_ISLNK(info.st_mode)) {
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

// Whether `descriptor` is standard output or refers to the same file.
bool IsStandardOutputDescriptor(int descriptor) {
  if (descriptor == STDOUT_FILENO) return true;
  struct stat file {};
  struct stat output {};
  return fstat(descriptor, &file) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         file.st_dev == output.st_dev && file.st_ino == output.st_ino;
}

// Writes all `size` bytes to `descriptor`, from its position or at `offset`
// (when not negative). Returns 0 or the system's error code.
int WriteAll(int descriptor, const char* bytes, std::size_t size,
             std::int64_t offset) {
  while (size > 0) {
    const ssize_t written = offset < 0 ? write(descriptor, bytes, size)
                                       : pwrite(descriptor, bytes, size,
                                                static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    if (offset >= 0) offset += written;
  }
  return 0;
}

}  // namespace

// --- the file
// ------------------------------------------------------------

AtomicFile::~AtomicFile() { AbandonAtomicFile(*this); }

std::string AtomicFile::Describe(const char* what, int error_number) const {
  return std::string("Cannot ") + what + " " + kind_ + " " +
         QuoteForMessage(name_) + ": " + std::strerror(error_number);
}

std::string AtomicFile::Fail(const char* what, int error_number) {
  error_number_ = error_number;
  return Describe(what, error_number);
}

int FindNamedDescriptor(const std::string& name) {
  std::string target;
  int descriptor = -1;
  if (name.empty() || !FollowLinks(name, target, descriptor)) return -1;
  return descriptor;
}

bool WritesToStandardOutput(const std::string& name) {
  const int descriptor = FindNamedDescriptor(name);
  return descriptor >= 0 && IsStandardOutputDescriptor(descriptor);
}

namespace {

// Opens the file through the process's descriptor `descriptor`.
bool OpenThroughDescriptor(int descriptor, int& fd, bool& standardOutput,
                           int& reason) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    reason = EBADF;  // not open, or open for reading only
    return false;
  }
  fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    reason = errno;
    return false;
  }
  standardOutput = IsStandardOutputDescriptor(descriptor);
  return true;
}

// Gives the new file the mode, owner and group of the file it replaces, as
// far as the system lets this process: a user who may not give the file away
// still keeps its group when they belong to it. The owner is set first,
// since changing it may clear the set-user-ID bits of the mode.
int CopyOwnerAndMode(int descriptor, bool exists, const struct stat& old) {
  mode_t mode;
  if (exists) {
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
      (void)fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    }
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return fchmod(descriptor, mode) == 0 ? 0 : errno;
}

}  // namespace

// The steps of OpenAtomicFile, once the name's links are followed to
// file.target_path_.
struct AtomicFileOpening {
  // A name that denotes one of the process's descriptors.
  static bool ThroughDescriptor(AtomicFile& file, int named,
                                std::string& error) {
    int reason = 0;
    if (!OpenThroughDescriptor(named, file.descriptor_, file.standard_output_,
                               reason)) {
      error = file.Fail("open", reason);
      return false;
    }
    return true;
  }

  // A file that is not a regular file: a device, a named pipe.
  static bool Directly(AtomicFile& file, std::string& error) {
    file.descriptor_ =
        open(file.target_path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file.descriptor_ < 0) {
      error = file.Fail("open", errno);
      return false;
    }
    file.standard_output_ = IsStandardOutputDescriptor(file.descriptor_);
    return true;
  }

  // A regular file or a new name: a temporary file beside it, registered
  // for removal by the ending signals, with the old file's mode and owner.
  static bool ThroughTemporary(AtomicFile& file, bool exists,
                               const struct stat& old, std::string& error) {
    if (exists) {
      // The file is replaced, not written, so ask the system whether it
      // could be written: a read-only file stays protected.
      const int probe = open(file.target_path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (probe < 0) {
        error = file.Fail("open", errno);
        return false;
      }
      close(probe);
    }
    // The temporary name stays within the folder's name limit however long
    // the file's own name is.
    std::string temp = FolderOf(file.target_path_) + "/." +
                       BaseOf(file.target_path_).substr(0, 200) + ".tmp-XXXXXX";
    int createError = 0;
    {
      const EndingSignalsBlocked blocked;
      file.descriptor_ = mkostemp(temp.data(), O_CLOEXEC);
      createError = errno;
      if (file.descriptor_ >= 0) {
        file.temp_path_ = temp;
        RegisterTempPath(file.temp_path_);
      }
    }
    if (file.descriptor_ < 0) {
      error = file.Fail("create", createError);
      return false;
    }
    const int reason = CopyOwnerAndMode(file.descriptor_, exists, old);
    if (reason != 0) {
      AbandonAtomicFile(file);
      error = file.Fail("create", reason);
      return false;
    }
    return true;
  }
};

bool OpenAtomicFile(const std::string& name, AtomicFile& file,
                    std::string& error, const AtomicFileOptions& options) {
  AbandonAtomicFile(file);
  file.name_ = name;
  file.kind_ = options.Kind;
  file.target_path_.clear();
  file.error_number_ = 0;
  file.standard_output_ = false;
  file.sync_ = options.Sync;
  if (name.empty()) {
    error = file.Fail("create", ENOENT);
    return false;
  }
  int named = -1;
  if (!FollowLinks(name, file.target_path_, named)) {
    error = file.Fail("create", errno);
    return false;
  }
  if (named >= 0)
    return AtomicFileOpening::ThroughDescriptor(file, named, error);
  if (BaseOf(file.target_path_).size() > NAME_MAX) {
    error = file.Fail("create", ENAMETOOLONG);
    return false;
  }
  struct stat info {};
  const bool exists = stat(file.target_path_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = file.Fail("create", EISDIR);
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    return AtomicFileOpening::Directly(file, error);
  }
  return AtomicFileOpening::ThroughTemporary(file, exists, info, error);
}

bool WriteAtomicFile(AtomicFile& file, const char* bytes, std::size_t size,
                     std::string& error) {
  const int reason = WriteAll(file.descriptor_, bytes, size, -1);
  if (reason == 0) return true;
  AbandonAtomicFile(file);
  error = file.Fail("write", reason);
  return false;
}

bool IsAtomicFileSeekable(const AtomicFile& file) {
  return !file.temp_path_.empty();
}

bool WriteAtomicFileAt(const AtomicFile& file, const char* bytes,
                       std::size_t size, std::uint64_t offset,
                       std::string& error) {
  const int reason = WriteAll(file.descriptor_, bytes, size,
                              static_cast<std::int64_t>(offset));
  if (reason == 0) return true;
  error = file.Describe("write", reason);
  return false;
}

namespace {

// Flushes the folder that holds `path`'s name, so that a rename into it
// survives a power cut. Returns 0 or the system's error code.
int SyncFolderOf(const std::string& path) {
  const int folder =
      open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  const int reason = fsync(folder) == 0 ? 0 : errno;
  close(folder);
  return reason;
}

}  // namespace

bool CommitAtomicFile(AtomicFile& file, std::string& error) {
  // A pipe or a terminal has nothing to flush (EINVAL).
  if (file.sync_ && fsync(file.descriptor_) != 0 && errno != EINVAL) {
    const int reason = errno;
    AbandonAtomicFile(file);
    error = file.Fail("write", reason);
    return false;
  }
  const int descriptor = file.descriptor_;
  file.descriptor_ = -1;
  if (close(descriptor) != 0) {
    const int reason = errno;
    AbandonAtomicFile(file);
    error = file.Fail("write", reason);
    return false;
  }
  if (file.temp_path_.empty()) return true;
  if (rename(file.temp_path_.c_str(), file.target_path_.c_str()) != 0) {
    const int reason = errno;
    AbandonAtomicFile(file);
    error = file.Fail("replace", reason);
    return false;
  }
  ForgetTempPath();
  file.temp_path_.clear();
  if (file.sync_) {
    const int reason = SyncFolderOf(file.target_path_);
    if (reason != 0) {
      error = file.Fail("flush the folder of", reason);
      return false;
    }
  }
  return true;
}

void AbandonAtomicFile(AtomicFile& file) {
  if (file.descriptor_ >= 0) close(file.descriptor_);
  file.descriptor_ = -1;
  if (!file.temp_path_.empty()) {
    // Removed before it is forgotten, so that a signal in between still
    // finds it registered.
    unlink(file.temp_path_.c_str());
    ForgetTempPath();
    file.temp_path_.clear();
  }
}

}  // namespace groupsynth
