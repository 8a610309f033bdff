#include "base/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/ending_signals.h"
#include "base/message_quote.h"
#include "base/system_error.h"

namespace groupsynth {

namespace {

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

// Six letters or digits that differ from call to call and process to process.
std::string MakeTempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL ^
                    static_cast<std::uint64_t>(now.tv_nsec) ^
                    static_cast<std::uint64_t>(now.tv_sec) << 30 ^
                    static_cast<std::uint64_t>(getpid()) << 40;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  static const char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, 'X');
  for (char& c : suffix) {
    c = letters[x % 62];
    x /= 62;
  }
  return suffix;
}

// Creates a new, empty file ".BASE.tmp-XXXXXX" in `folder` (BASE cut to 200
// bytes, so the name stays within the folder's name limit) and registers it
// for removal by the ending signals. Returns the descriptor, or -1 with
// `reason` set.
int CreateTempFile(int folder, const std::string& base, std::string& name,
                   int& slot, int& reason) {
  const EndingSignalsBlocked blocked;
  std::string stem = ".";
  stem.append(base, 0, 200);
  stem.append(".tmp-");
  for (int tries = 0; tries < 100; ++tries) {
    name = stem;
    name.append(MakeTempSuffix());
    const int fd = openat(folder, name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      reason = errno;
      return -1;
    }
    slot = RegisterTempFile(folder, name);
    if (slot >= 0) return fd;
    unlinkat(folder, name.c_str(), 0);
    close(fd);
    reason = EMFILE;
    return -1;
  }
  reason = EEXIST;
  return -1;
}

// Whether a failure to create the temporary file beside an existing file is
// the folder refusing new files, which the user sees as the file that cannot
// be created. Any other reason ("No such file or directory" in /proc/self)
// would contradict the file they see, so its message names the temporary
// file.
bool IsFolderRefusal(int reason) {
  return reason == EACCES || reason == EPERM || reason == EROFS ||
         reason == ENOSPC || reason == EDQUOT || reason == EMFILE ||
         reason == ENFILE;
}

}  // namespace

AtomicFile::~AtomicFile() { AbandonAtomicFile(*this); }

Status AtomicFile::Describe(const char* what, int error_number) const {
  return SystemError(what, kind_ + " " + QuoteForMessage(name_), error_number);
}

Status AtomicFile::Fail(const char* what, int error_number) {
  error_number_ = error_number;
  return Describe(what, error_number);
}

// The steps of OpenAtomicFile, once the name's links are followed to
// file.target_path_.
struct AtomicFileOpening {
  // A name that denotes one of the process's descriptors.
  static Status ThroughDescriptor(AtomicFile& file, int named) {
    int reason = 0;
    if (!OpenThroughDescriptor(named, file.descriptor_, file.standard_output_,
                               reason)) {
      return file.Fail("open", reason);
    }
    return Status::Success();
  }

  // A file that is not a regular file: a device, a named pipe.
  static Status Directly(AtomicFile& file) {
    file.descriptor_ =
        open(file.target_path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file.descriptor_ < 0) {
      return file.Fail("open", errno);
    }
    file.standard_output_ = IsStandardOutputDescriptor(file.descriptor_);
    return Status::Success();
  }

  // A regular file or a new name: a temporary file beside it, in the
  // folder's descriptor, registered for removal by the ending signals, with
  // the old file's mode and owner.
  static Status ThroughTemporary(AtomicFile& file, bool exists,
                                 const struct stat& old) {
    file.folder_ = open(FolderOf(file.target_path_).c_str(),
                        O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.folder_ < 0) {
      return file.Fail("create", errno);
    }
    file.target_base_ = BaseOf(file.target_path_);
    if (exists) {
      // The file is replaced, not written, so ask the system whether it
      // could be written: a read-only file stays protected.
      const int probe =
          openat(file.folder_, file.target_base_.c_str(), O_WRONLY | O_CLOEXEC);
      if (probe < 0) {
        return file.Fail("open", errno);
      }
      close(probe);
    }
    int reason = 0;
    file.descriptor_ = CreateTempFile(file.folder_, file.target_base_,
                                      file.temp_name_, file.temp_slot_, reason);
    if (file.descriptor_ < 0) {
      file.temp_name_.clear();
      return exists && !IsFolderRefusal(reason)
                 ? file.Fail("create the temporary file for", reason)
                 : file.Fail("create", reason);
    }
    reason = CopyOwnerAndMode(file.descriptor_, exists, old);
    if (reason != 0) {
      AbandonAtomicFile(file);
      return file.Fail("create", reason);
    }
    return Status::Success();
  }
};

Status OpenAtomicFile(const std::string& name, AtomicFile& file,
                      const AtomicFileOptions& options) {
  AbandonAtomicFile(file);
  file.name_ = name;
  file.kind_ = options.Kind;
  file.target_path_.clear();
  file.error_number_ = 0;
  file.standard_output_ = false;
  file.sync_ = options.Sync;
  if (name.empty()) {
    return file.Fail("create", ENOENT);
  }
  ResolvedName resolved;
  if (!ResolveName(name, resolved)) {
    return file.Fail("create", errno);
  }
  if (resolved.Descriptor >= 0) {
    return AtomicFileOpening::ThroughDescriptor(file, resolved.Descriptor);
  }
  file.target_path_ = resolved.Target;
  if (BaseOf(file.target_path_).size() > NAME_MAX) {
    return file.Fail("create", ENAMETOOLONG);
  }
  struct stat info {};
  const bool exists = stat(file.target_path_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    return file.Fail("create", EISDIR);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    return AtomicFileOpening::Directly(file);
  }
  return AtomicFileOpening::ThroughTemporary(file, exists, info);
}

Status WriteAtomicFile(AtomicFile& file, const char* bytes, std::size_t size) {
  const int reason = WriteAll(file.descriptor_, bytes, size, -1);
  if (reason == 0) return Status::Success();
  AbandonAtomicFile(file);
  return file.Fail("write", reason);
}

bool IsAtomicFileSeekable(const AtomicFile& file) {
  return !file.temp_name_.empty();
}

std::int64_t MeasureAtomicFileRoom(const AtomicFile& file) {
  if (file.temp_name_.empty()) return -1;
  struct statvfs system {};
  if (fstatvfs(file.descriptor_, &system) != 0 || system.f_blocks == 0) {
    return -1;
  }
  __extension__ using Wide = unsigned __int128;
  const Wide room = Wide{system.f_bavail} * system.f_frsize;
  constexpr auto most = static_cast<Wide>(INT64_MAX);
  return static_cast<std::int64_t>(room > most ? most : room);
}

Status WriteAtomicFileAt(const AtomicFile& file, const char* bytes,
                         std::size_t size, std::uint64_t offset) {
  const int reason = WriteAll(file.descriptor_, bytes, size,
                              static_cast<std::int64_t>(offset));
  if (reason == 0) return Status::Success();
  return file.Describe("write", reason);
}

namespace {

// Flushes the folder open as `folder` (a path descriptor), so that a rename
// into it survives a power cut. Returns 0 or the system's error code.
int SyncFolder(int folder) {
  const int opened = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return errno;
  const int reason = fsync(opened) == 0 ? 0 : errno;
  close(opened);
  return reason;
}

}  // namespace

// The steps of committing a file that is complete and closed.
struct AtomicFileCommit {
  // Flushes (when asked to) and closes the file's descriptor; the temporary
  // file, if any, stays for Place. Abandons the file on failure.
  static Status Close(AtomicFile& file) {
    int reason = 0;
    if (Flush(file, reason)) return Status::Success();
    AbandonAtomicFile(file);
    return file.Fail("write", reason);
  }

  static bool Flush(AtomicFile& file, int& reason) {
    // A pipe or a terminal has nothing to flush (EINVAL).
    if (file.sync_ && fsync(file.descriptor_) != 0 && errno != EINVAL) {
      reason = errno;
      return false;
    }
    const int descriptor = file.descriptor_;
    file.descriptor_ = -1;
    if (close(descriptor) != 0) {
      reason = errno;
      return false;
    }
    return true;
  }

  // Moves the temporary file into place, and flushes the folder with --sync.
  static Status Place(AtomicFile& file) {
    if (file.temp_name_.empty()) return Status::Success();
    if (renameat(file.folder_, file.temp_name_.c_str(), file.folder_,
                 file.target_base_.c_str()) != 0) {
      const int reason = errno;
      AbandonAtomicFile(file);
      return file.Fail("replace", reason);
    }
    ForgetTempFile(file.temp_slot_);
    file.temp_slot_ = -1;
    file.temp_name_.clear();
    const int reason = file.sync_ ? SyncFolder(file.folder_) : 0;
    close(file.folder_);
    file.folder_ = -1;
    if (reason != 0) {
      return file.Fail("flush the folder of", reason);
    }
    return Status::Success();
  }
};

Status CommitAtomicFile(AtomicFile& file) {
  Status status = AtomicFileCommit::Close(file);
  if (!status.IsOk()) return status;
  return AtomicFileCommit::Place(file);
}

Status CommitAtomicFiles(std::span<AtomicFile* const> files) {
  for (AtomicFile* file : files) {
    Status status = AtomicFileCommit::Close(*file);
    if (status.IsOk()) continue;
    for (AtomicFile* other : files) AbandonAtomicFile(*other);
    return status;
  }
  for (AtomicFile* file : files) {
    Status status = AtomicFileCommit::Place(*file);
    if (status.IsOk()) continue;
    for (AtomicFile* other : files) AbandonAtomicFile(*other);
    return status;
  }
  return Status::Success();
}

void AbandonAtomicFile(AtomicFile& file) {
  if (file.descriptor_ >= 0) close(file.descriptor_);
  file.descriptor_ = -1;
  if (!file.temp_name_.empty()) {
    // Removed before it is forgotten, so that a signal in between still
    // finds it registered.
    unlinkat(file.folder_, file.temp_name_.c_str(), 0);
    ForgetTempFile(file.temp_slot_);
    file.temp_slot_ = -1;
    file.temp_name_.clear();
  }
  if (file.folder_ >= 0) close(file.folder_);
  file.folder_ = -1;
}

}  // namespace groupsynth
