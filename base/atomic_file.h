// A file the program writes (the group file, a csv or npy file, inspect's
// SVG and skyline files), written so that a failed run never leaves a
// partial file under the name it was given: it appears complete or not at
// all. Every command writes its output files through it, so that they all
// keep one contract.
//
// A regular file (or a name that does not exist yet) is written to a
// temporary file in the same folder, which replaces the named file only when
// the last byte is written and the file closed without error. The new file
// gets the mode, and where the system allows the owner and group, of the
// file it replaces; it is a new file, so hard links to the old one keep the
// old contents. A symbolic link is followed: the file it points to is
// replaced and the link stays a link.
//
// A name that denotes an open descriptor of the process is written through
// that descriptor, as the shell opened it (a file opened for appending is
// appended to): "-" (standard output), /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, and any name whose links lead to one of them, such as the
// /dev/fd/63 of a process substitution. A name that is not a regular file
// (a device such as /dev/null, a named pipe) is opened and written directly.
// Such files are written in order from their current position, and nothing
// can be taken back when the run fails.
//
// While a temporary file exists, a signal that ends the process, or a fault
// of the program (a stack overflow among them), removes it before the
// process ends as the signal would have (base/ending_signals.h). The command
// line ignores SIGPIPE and SIGXFSZ on purpose, so that a write to a pipe
// nobody reads, or past the file size limit, fails (EPIPE, EFBIG) and is
// reported like any other failed write. Only SIGKILL, which cannot be
// caught, leaves the hidden temporary file ".NAME.tmp-XXXXXX" behind.
//
// The temporary file is created, and moved into place, relative to a
// descriptor of the folder, under a name of at most 212 bytes: a file name
// that the system accepts is never refused because the temporary name would
// be longer.
//
// Every failing function returns a Status of StatusCode::IoError: one line
// naming the file and the system's reason ("Cannot WHAT KIND "NAME": REASON",
// base/system_error.h), and the errno; the file is then abandoned (any
// temporary file removed, an earlier file of that name untouched).
#ifndef GROUPSYNTH_BASE_ATOMIC_FILE_H_
#define GROUPSYNTH_BASE_ATOMIC_FILE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/descriptor_name.h"
#include "groupsynth/status.h"

namespace groupsynth {

struct AtomicFileOptions {
  // Flush the file, and the folder that holds its name, to the disk before
  // CommitAtomicFile reports success, so that a completed run survives a
  // power cut.
  bool Sync = false;
  // What the file is, for its messages: "Cannot create KIND "NAME": ...",
  // such as "group file" or "SVG file".
  std::string Kind = "file";
};

// An open output file. Destroying one that was not committed abandons it:
// the descriptor is closed and the temporary file removed.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  const std::string& Name() const { return name_; }
  // The system's error code of the last failure, 0 when none.
  int ErrorNumber() const { return error_number_; }
  // Whether the bytes go to the process's standard output.
  bool WritesStandardOutput() const { return standard_output_; }

 private:
  friend Status OpenAtomicFile(const std::string&, AtomicFile&,
                               const AtomicFileOptions&);
  friend Status WriteAtomicFile(AtomicFile&, const char*, std::size_t);
  friend Status WriteAtomicFileAt(const AtomicFile&, const char*, std::size_t,
                                  std::uint64_t);
  friend Status CommitAtomicFile(AtomicFile&);
  friend Status CommitAtomicFiles(std::span<AtomicFile* const>);
  friend void AbandonAtomicFile(AtomicFile&);
  friend bool IsAtomicFileSeekable(const AtomicFile&);
  friend std::int64_t MeasureAtomicFileRoom(const AtomicFile&);
  friend struct AtomicFileOpening;  // the steps of OpenAtomicFile
  friend struct AtomicFileCommit;   // the steps of CommitAtomicFiles

  // "Cannot WHAT KIND "NAME": REASON"; the non-const one remembers
  // the reason as the file's ErrorNumber.
  Status Describe(const char* what, int error_number) const;
  Status Fail(const char* what, int error_number);

  int descriptor_ = -1;
  int folder_ = -1;            // the target's folder, with a temporary file
  std::string name_;           // as the user gave it, for messages
  std::string kind_ = "file";  // what it is, for messages
  std::string target_path_;    // the file that is replaced, links followed
  std::string target_base_;    // its last component, inside folder_
  std::string temp_name_;      // inside folder_; empty when writing directly
  int temp_slot_ = -1;         // its registration for the ending signals
  int error_number_ = 0;
  bool standard_output_ = false;
  bool sync_ = false;
};

// Opens `name` for writing as described above. Nothing is changed on disk
// but the creation of the temporary file.
Status OpenAtomicFile(const std::string& name, AtomicFile& file,
                      const AtomicFileOptions& options = {});

// Writes all `size` bytes, retrying after interrupted or short writes.
// REQUIRES: file open
Status WriteAtomicFile(AtomicFile& file, const char* bytes, std::size_t size);

// Whether the file is written through a temporary regular file, so that
// WriteAtomicFileAt may place bytes anywhere in it.
bool IsAtomicFileSeekable(const AtomicFile& file);

// The bytes the file's file system has free for it (statvfs: f_bavail *
// f_frsize), or -1 when that is not known: a file not written through a
// temporary regular file (a pipe, a device, standard output), or a file
// system that does not tell.
// REQUIRES: file open
std::int64_t MeasureAtomicFileRoom(const AtomicFile& file);

// Writes all `size` bytes at byte `offset`, retrying after interrupted or
// short writes. Several threads may call it at once for disjoint ranges; on
// failure it leaves the file open (and returns the failure), and the
// caller abandons the file once no other call is running.
// REQUIRES: file open, IsAtomicFileSeekable(file)
Status WriteAtomicFileAt(const AtomicFile& file, const char* bytes,
                         std::size_t size, std::uint64_t offset);

// Flushes the file when asked to (AtomicFileOptions::Sync), closes it and
// moves the temporary file into place.
// REQUIRES: file open
Status CommitAtomicFile(AtomicFile& file);

// Commits the outputs of one command together: every file is flushed and
// closed before any takes its name, so that a failure to complete one keeps
// every earlier file of those names (all are then abandoned). Only a failed
// rename, after others succeeded, can leave some replaced.
// REQUIRES: every file open
Status CommitAtomicFiles(std::span<AtomicFile* const> files);

// Closes the file and removes the temporary file, if any. Safe to call on a
// file that is not open.
void AbandonAtomicFile(AtomicFile& file);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_ATOMIC_FILE_H_
