#include "convert/convert_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/exit_status.h"
#include "base/system_error.h"
#include "groupsynth/status.h"
#include "output/csv_row.h"
#include "output/npy_row.h"
#include "read/group_scan.h"

namespace groupsynth {

namespace {

// True on success; else `message` takes the failure's line.
bool Succeeded(const Status& status, std::string& message) {
  if (status.IsOk()) return true;
  message = status.Message();
  return false;
}

// Writes OUT's bytes, each piece compressed into a frame of its own with
// --compress (base/compression.h), as they are, without.
class ConvertOutput {
 public:
  ConvertOutput(AtomicFile& file, CompressionChoice compress) : file_(file) {
    if (compress.Method != Compression::None) {
      compressor_ = std::make_unique<BlockCompressor>(compress);
    }
  }

  // On failure `message` says why; the file's owner abandons it (its
  // destructor does).
  bool Write(std::string_view bytes, std::string& message) {
    if (compressor_ != nullptr) {
      if (bytes.empty()) return true;
      if (!Succeeded(compressor_->Compress(bytes, bytes), message)) {
        return false;
      }
    }
    return Succeeded(WriteAtomicFile(file_, bytes.data(), bytes.size()),
                     message);
  }

 private:
  AtomicFile& file_;
  std::unique_ptr<BlockCompressor> compressor_;
};

// Output is handed to the file in pieces of about this size.
constexpr std::size_t FlushBytes = std::size_t{1} << 20;

// The first pass of a file that can be read again: checks every line of the
// open `scan`, counts them and hashes the bytes, for the second pass to
// compare.
// REQUIRES: scan open, nothing read, scan.Reader.CanRewind()
bool MeasureGroupScan(GroupScan& scan, FirstPass& shape, std::string& message) {
  for (;;) {
    switch (ScanNextLine(scan)) {
      case ScanStep::Line:
        break;
      case ScanStep::End:
        shape = {scan.Check.Lines, scan.Check.Columns, scan.Check.RangeLines,
                 scan.Reader.HashRead()};
        return true;
      case ScanStep::Failed:
        message = scan.Failure.Message();
        return false;
    }
  }
}

// Appends the converted line last read by `scan`.
void AppendConvertedLine(RowFormat format, const GroupScan& scan,
                         std::string& out) {
  if (format == RowFormat::Csv) {
    std::string_view text = scan.Text;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    AppendCsvLineOfGroupLine(out, text);
    return;
  }
  const GroupLine& line = scan.Line;
  const std::size_t start = out.size();
  out.resize(start + 8 * (line.Values.size() + 1));
  char* bytes = out.data() + start;
  bytes = StoreNpyDouble(bytes, line.IsRange ? line.Low : line.Values[0]);
  bytes = StoreNpyDouble(bytes, line.IsRange ? line.High : line.Values[0]);
  for (std::size_t c = 1; c < line.Values.size(); ++c) {
    bytes = StoreNpyDouble(bytes, line.Values[c]);
  }
}

// The second pass: converts `scan`, shaped as `shape`, into the open
// `file`, reading it again from where the first pass began (so that a
// regular file on standard input is read again too). It fails when the
// bytes are not those of the first pass. On failure `message` says why, and
// the file is left for its owner to abandon (its destructor does).
// REQUIRES: scan measured by MeasureGroupScan, hashing its bytes
bool ConvertGroupScan(GroupScan& scan, const FirstPass& shape, RowFormat format,
                      AtomicFile& file, ConvertOutput& output,
                      std::string& message) {
  if (!Succeeded(RewindGroupScan(scan), message)) return false;
  std::string out =
      FormatFileStart(format, shape.Rows, true, shape.Columns + 1);
  for (;;) {
    const ScanStep step = ScanLineAgain(scan, shape);
    if (step == ScanStep::Failed) return Succeeded(scan.Failure, message);
    if (step == ScanStep::End) break;
    AppendConvertedLine(format, scan, out);
    if (out.size() >= FlushBytes) {
      if (!output.Write(out, message)) return false;
      out.clear();
    }
  }
  return output.Write(out, message) &&
         Succeeded(CommitAtomicFile(file), message);
}

// npy rows kept in an anonymous temporary file (std::tmpfile: it has no
// name, and the system frees it when it is closed or the process ends,
// however it ends) until their count, which the header states, is known.
class RowSpool {
 public:
  RowSpool() = default;
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;
  ~RowSpool() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // On failure sets `message`.
  bool Open(std::string& message) {
    errno = 0;
    file_ = std::tmpfile();
    if (file_ == nullptr) message = Describe("create", errno);
    return file_ != nullptr;
  }

  // Appends `bytes`. On failure sets `message`.
  // REQUIRES: open
  bool Write(const std::string& bytes, std::string& message) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) {
      return true;
    }
    message = Describe("write", errno);
    return false;
  }

  // Writes everything appended so far to `out`, in pieces of FlushBytes.
  // On failure sets `message` (and `out` is abandoned when its write failed).
  // REQUIRES: open
  bool CopyTo(AtomicFile& out, std::string& message) {
    errno = 0;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
      message = Describe("read", errno);
      return false;
    }
    std::string piece(FlushBytes, '\0');
    for (;;) {
      const std::size_t got = std::fread(piece.data(), 1, piece.size(), file_);
      if (got > 0 &&
          !Succeeded(WriteAtomicFile(out, piece.data(), got), message)) {
        return false;
      }
      if (got < piece.size()) break;
    }
    if (!std::ferror(file_)) return true;
    message = Describe("read", errno);
    return false;
  }

 private:
  static std::string Describe(const char* what, int errorNumber) {
    return DescribeSystemError(what, "the temporary file for the npy rows",
                               errorNumber);
  }

  std::FILE* file_ = nullptr;
};

// Where the one pass puts what it converts: OUT itself, or the spool of npy
// rows when OUT cannot take its header last.
struct OnePassSink {
  ConvertOutput& Output;
  RowSpool* Spool = nullptr;

  bool Write(std::string& out, std::string& message) {
    const bool written = Spool != nullptr ? Spool->Write(out, message)
                                          : Output.Write(out, message);
    out.clear();
    return written;
  }
};

// Converts `scan`, a file that gives its bytes once (standard input, a pipe,
// a FIFO), into `file` in one pass. The csv header needs only the column
// count, known at line 1. The npy header needs the row count, known at the
// end; it has the same size for every count (npy_row.h), so a temporary
// file gets a stand-in first and the header, at offset 0, last, and any
// other OUT (standard output, a pipe) gets the header and then the rows
// kept in a RowSpool. On failure `message` says why, and the file is left
// for its owner to abandon (its destructor does).
bool ConvertGroupScanOnce(GroupScan& scan, RowFormat format, AtomicFile& file,
                          ConvertOutput& output, std::string& message) {
  const bool npy = format == RowFormat::Npy;
  RowSpool spool;
  OnePassSink sink{output};
  if (npy && !IsAtomicFileSeekable(file)) {
    if (!spool.Open(message)) return false;
    sink.Spool = &spool;
  }
  std::string out;
  for (;;) {
    const ScanStep step = ScanNextLine(scan);
    if (step == ScanStep::Failed) return Succeeded(scan.Failure, message);
    if (step == ScanStep::End) break;
    if (scan.Check.Lines == 1 && sink.Spool == nullptr) {
      out = FormatFileStart(format, 0, true, scan.Check.Columns + 1);
    }
    AppendConvertedLine(format, scan, out);
    if (out.size() >= FlushBytes && !sink.Write(out, message)) return false;
  }
  if (!sink.Write(out, message)) return false;
  if (npy) {
    const std::string header =
        FormatFileStart(format, scan.Check.Lines, true, scan.Check.Columns + 1);
    const bool placed =
        sink.Spool == nullptr
            ? Succeeded(
                  WriteAtomicFileAt(file, header.data(), header.size(), 0),
                  message)
            : Succeeded(WriteAtomicFile(file, header.data(), header.size()),
                        message) &&
                  spool.CopyTo(file, message);
    if (!placed) return false;
  }
  return Succeeded(CommitAtomicFile(file), message);
}

}  // namespace

int ConvertGroupFile(const ConvertRequest& request, Console& console) {
  const std::string& in = request.In;
  const std::string& out = request.Out;
  std::string message;
  GroupScan input;
  if (Status opened = OpenGroupScan(in, input); !opened.IsOk()) {
    ReportLine(console, opened.Message());
    return ExitFailed;
  }
  // A file that can be read again is checked whole before OUT is touched;
  // one that gives its bytes once is converted as it is read.
  const bool twice = input.Reader.CanRewind();
  FirstPass shape;
  if (twice) input.Reader.HashBytes();
  if (twice && !MeasureGroupScan(input, shape, message)) {
    ReportLine(console, message);
    return ExitFailed;
  }
  AtomicFile file;
  AtomicFileOptions fileOptions;
  fileOptions.Kind = std::string(NameRowFormat(request.Format)) + " file";
  if (Status opened = OpenAtomicFile(out, file, fileOptions); !opened.IsOk()) {
    ReportLine(console, opened.Message());
    return ExitFailed;
  }
  ConvertOutput output(file, request.Compress);
  const bool converted = twice ? ConvertGroupScan(input, shape, request.Format,
                                                  file, output, message)
                               : ConvertGroupScanOnce(input, request.Format,
                                                      file, output, message);
  if (!converted) {
    // A reader of standard output that stops early ends the command quietly.
    if (file.ErrorNumber() != EPIPE || !file.WritesStandardOutput()) {
      ReportLine(console, message);
    }
    return ExitFailed;
  }
  return console.Failed ? ExitFailed : ExitComplete;
}

}  // namespace groupsynth
