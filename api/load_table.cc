/*
 * Turns a file of a table into one block of doubles. LoadTable picks the reader from the first
 * bytes: an npy file is read whole and goes to ReadNpyTable, which decodes its header and checks
 * its values; text goes to LoadTextInParallel and, when that declines, to ScanTextTable. Both text
 * readers use RewriteCsvLine, so csv rows pass the same line check as group rows. LoadTable clears
 * the caller's table first and the readers move their result into it only at success, so a failed
 * load leaves it empty.
 */
#include "api/load_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "api/parallel_load.h"
#include "api/table_run.h"
#include "base/compression.h"
#include "base/message_quote.h"
#include "base/system_error.h"
#include "output/fixed_format.h"
#include "output/npy_row.h"
#include "read/group_scan.h"

namespace groupsynth {

namespace {

Status SystemFailure(const char* what, const std::string& name, int number) {
  return SystemError(what, QuoteForMessage(name), number);
}

Status BadData(std::string_view name, std::string what) {
  return Status::Failure(StatusCode::InvalidData,
                         QuoteForMessage(name) + ": " + what);
}

// Reads the whole file.
Status ReadWholeFile(const std::string& name, std::string& bytes) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("open", name, errno);
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read before any byte arrives is no failure; the read is made
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close may overwrite errno, so the read's error is kept first.
      const int number = errno;
      close(fd);
      return SystemFailure("read", name, number);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return Status::Success();
}

// The first bytes of the file (fewer when it is shorter), or a failure.
Status PeekFile(const std::string& name, std::string& start) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("open", name, errno);
  char buffer[8];
  ssize_t got;
  do {
    got = read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  const int number = errno;
  close(fd);
  if (got < 0) return SystemFailure("read", name, number);
  start.assign(buffer, static_cast<std::size_t>(got));
  return Status::Success();
}

// Appends a checked line's values as a table row: column 1's ends, then the
// other columns.
void AppendRow(const GroupLine& line, std::vector<double>& values) {
  // Values[0] is passed over for a range, whose ends stand in Low and High. Either kind of line is
  // stored with one value more than it has columns: the range 1 to 2 followed by 7 gives 1, 2, 7,
  // and the plain row 3, 7 gives 3, 3, 7.
  if (line.IsRange) {
    values.push_back(line.Low);
    values.push_back(line.High);
  } else {
    values.push_back(line.Values[0]);
    values.push_back(line.Values[0]);
  }
  values.insert(values.end(), line.Values.begin() + 1, line.Values.end());
}

// A group file, or a csv file without its header (`csv`), line by line.
Status ScanTextTable(const std::string& name, bool csv,
                     const RunObserver& observer, DoubleTable& table) {
  GroupScan scan;
  Status opened = OpenGroupScan(name, scan);
  if (!opened.IsOk()) return opened;
  if (csv) {
    // The header names the columns; the rows' count is checked line by line.
    int errorNumber = 0;
    std::string header;
    // Taken from the scan's own reader, so the scan goes on with the line after the header. An
    // empty file is no failure here and is left for the scan to judge.
    if (scan.Reader.ReadLine(header, errorNumber) == LineStatus::ReadFailed) {
      return SystemFailure("read", name, errorNumber);
    }
    scan.LinesBefore = 1;
    // The function refers to the local scan that holds it, so scan must stay where it is while
    // lines are read.
    scan.Rewrite = [&scan](std::string& text) {
      // Equal ends are a range inside the block of range rows, a plain
      // row's value after it; the values are the same either way.
      RewriteCsvLine(text, scan.Check.Lines > 0 &&
                               scan.Check.RangeLines == scan.Check.Lines);
    };
  }
  // The row count is known only at the end, so the values gather here and are copied once; for
  // that moment both copies take memory.
  std::vector<double> values;
  for (std::int64_t lines = 1;; ++lines) {
    const ScanStep step = ScanNextLine(scan);
    if (step == ScanStep::End) break;
    if (step == ScanStep::Failed) return scan.Failure;
    AppendRow(scan.Line, values);
    // Looking at the flag once in 65536 lines keeps its cost small; relaxed order is enough
    // because no other data depend on it.
    if (lines % 65536 == 0 && observer.Cancel != nullptr &&
        observer.Cancel->load(std::memory_order_relaxed)) {
      return Status::Failure(StatusCode::Cancelled, "cancelled");
    }
  }
  DoubleTable loaded;
  loaded.Columns = scan.Check.Columns + 1;
  loaded.Rows = scan.Check.Lines;
  Status status = AllocateDoubleTable(loaded);
  if (!status.IsOk()) return status;
  std::memcpy(loaded.Values.get(), values.data(),
              values.size() * sizeof(double));
  table = std::move(loaded);
  return Status::Success();
}

// The value of `key` in an npy header's dict: the text after "'key':" up to
// the next ", '" or the closing brace.
std::string_view FindHeaderValue(std::string_view header,
                                 std::string_view key) {
  std::string quoted(1, '\'');
  quoted.append(key);
  quoted.append("':");
  const std::size_t at = header.find(quoted);
  if (at == std::string_view::npos) return {};
  std::string_view rest = header.substr(at + quoted.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // A tuple has commas inside, so it is cut after its ')': "(3, 4), }" gives "(3, 4)". Without a
  // ')' the npos + 1 wraps to 0, which the next line treats like a missing comma.
  std::size_t end = rest.front() == '(' ? rest.find(')') + 1 : rest.find(',');
  if (end == std::string_view::npos || end == 0) end = rest.find('}');
  return rest.substr(0, end);
}

// "(ROWS, COLUMNS)" into its two numbers.
bool ReadShape(std::string_view shape, std::int64_t& rows,
               std::int64_t& columns) {
  long long r = -1;
  long long c = -1;
  char close = 0;
  const std::string text(shape);
  // The third item must be the ')' itself: "(3, 4)" is accepted, "(3,)" stops after one number,
  // and "(3, 4, 5)" brings a comma instead. Column 1 takes two values, so fewer than two columns
  // are refused.
  if (std::sscanf(text.c_str(), "(%lld, %lld%c", &r, &c, &close) != 3 ||
      close != ')' || r < 0 || c < 2) {
    return false;
  }
  rows = r;
  columns = c;
  return true;
}

// The check of one row's values; an empty text when they are well-formed.
std::string CheckNpyRow(const double* row, std::int64_t columns) {
  for (std::int64_t c = 0; c < columns; ++c) {
    const double value = row[c];
    // The finite test comes first, so NaN and infinities are not handed to the rounding. A value
    // passes when rounding leaves it unchanged.
    if (!std::isfinite(value) || value < 0.0 || RoundToFixed6(value) != value) {
      char shown[64];
      std::snprintf(shown, sizeof shown, "%.17g", value);
      return "value " + std::to_string(c + 1) + " (" + shown +
             ") is not a six-decimal number of 0 or more";
    }
  }
  if (row[0] > row[1]) return "column 1's low end is above its high end";
  return {};
}

}  // namespace

// "7,1,2,5" becomes 7, 1-2, 5 with tabs between. "7,3,3,5" becomes 7, 3, 5, or keeps 3-3 when
// rangeBlock is true.
void RewriteCsvLine(std::string& text, bool rangeBlock) {
  const std::size_t first = text.find(',');
  if (first == std::string::npos) return;
  const std::size_t second = text.find(',', first + 1);
  if (second == std::string::npos) return;
  std::size_t third = text.find(',', second + 1);
  if (third == std::string::npos) third = text.size();
  const std::string_view line(text);
  const std::string_view low = line.substr(first + 1, second - first - 1);
  const std::string_view high = line.substr(second + 1, third - second - 1);
  std::string group(line.substr(0, first));
  group += '\t';
  group += low;
  // The texts are compared, not the numbers: 1 and 1.0 would make a range.
  if (low != high || rangeBlock) {
    group += '-';
    group += high;
  }
  for (std::size_t i = third; i < line.size(); ++i) {
    group += line[i] == ',' ? '\t' : line[i];
  }
  text = std::move(group);
}

Status ReadNpyTable(std::string_view name, std::string_view bytes,
                    DoubleTable& table) {
  if (bytes.size() < 8 || bytes.substr(0, 6) != "\x93NUMPY" ||
      (bytes[6] != 1 && bytes[6] != 2)) {
    return BadData(name, "not an npy file of version 1 or 2");
  }
  if (bytes.size() < 10) return BadData(name, "the npy header is cut short");
  const bool two = bytes[6] == 2;
  // The header's length is little-endian, two bytes in version 1 and four in version 2. Bytes 0x76
  // 0x00 give 118, so version 1 data begin at 10 + 118 = 128. Going through unsigned char keeps
  // bytes from 0x80 up from turning negative and setting the high bits.
  std::size_t length =
      static_cast<unsigned char>(bytes[8]) |
      static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
  std::size_t start = 10;
  if (two) {
    if (bytes.size() < 12) return BadData(name, "the npy header is cut short");
    length |=
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[10])) << 16 |
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[11])) << 24;
    start = 12;
  }
  if (bytes.size() < start + length) {
    return BadData(name, "the npy header is cut short");
  }
  const std::string_view header = bytes.substr(start, length);
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  if (FindHeaderValue(header, "descr") != "'<f8'" ||
      FindHeaderValue(header, "fortran_order") != "False" ||
      !ReadShape(FindHeaderValue(header, "shape"), rows, columns)) {
    return BadData(name,
                   "the npy header is not of a table of '<f8' in C order "
                   "with two columns or more");
  }
  const std::string_view data = bytes.substr(start + length);
  // The column count must fit the table's 32-bit field, to which it is narrowed below.
  if (columns > std::numeric_limits<std::int32_t>::max() ||
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) *
              8 !=
          data.size()) {
    return BadData(name, "the npy data are not " + std::to_string(rows) +
                             " rows of " + std::to_string(columns) +
                             " doubles");
  }
  DoubleTable loaded;
  loaded.Rows = rows;
  loaded.Columns = static_cast<std::int32_t>(columns);
  Status status = AllocateDoubleTable(loaded);
  if (!status.IsOk()) return status;
  // A table of no rows has no allocated storage to copy into.
  if (!data.empty()) std::memcpy(loaded.Values.get(), data.data(), data.size());
  LittleEndianToNative(loaded.Values.get(), loaded.Size());
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::string what =
        CheckNpyRow(loaded.Values.get() + r * columns, columns);
    if (!what.empty()) {
      return BadData(name, "row " + std::to_string(r + 1) + ": " + what);
    }
  }
  table = std::move(loaded);
  return Status::Success();
}

Status LoadTable(const std::string& path, const RunObserver& observer,
                 DoubleTable& table) {
  table = DoubleTable();
  std::string start;
  Status status = PeekFile(path, start);
  if (!status.IsOk()) return status;
  if (start.starts_with("\x93NUMPY")) {
    std::string bytes;
    status = ReadWholeFile(path, bytes);
    if (!status.IsOk()) return status;
    return ReadNpyTable(path, bytes, table);
  }
  bool csv = start.starts_with("row,");
  if (!csv &&
      RecognizeCompression(reinterpret_cast<const unsigned char*>(start.data()),
                           start.size()) != Compression::None) {
    // A compressed file: csv when its first line, decompressed, is the csv
    // header.
    LineReader reader;
    int errorNumber = 0;
    std::string line;
    // This reader serves only to see the first line; the load below opens the file again from the
    // top. If it cannot open the file or gets no line, csv is false.
    csv = reader.Open(path, errorNumber) &&
          reader.ReadLine(line, errorNumber) == LineStatus::Line &&
          line.starts_with("row,");
  }
  // On every core where it can; the one-thread scan for what it cannot
  // (a pipe, a compressed file) and for every fault, whose message the scan
  // gives.
  if (LoadTextInParallel(path, csv, 0, observer, table, status)) {
    return status;
  }
  return ScanTextTable(path, csv, observer, table);
}

}  // namespace groupsynth
