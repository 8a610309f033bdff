#include "api/parallel_load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "api/load_table.h"
#include "api/table_run.h"
#include "base/worker_team.h"
#include "read/group_line.h"
#include "read/line_reader.h"

namespace groupsynth {

namespace {

// The file's bytes, mapped for reading while the object lives.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size >= MinParallelBytes) {
      void* bytes = mmap(nullptr, static_cast<std::size_t>(status.st_size),
                         PROT_READ, MAP_PRIVATE, fd, 0);
      if (bytes != MAP_FAILED) {
        data_ = static_cast<const char*>(bytes);
        size_ = static_cast<std::size_t>(status.st_size);
        madvise(bytes, size_, MADV_WILLNEED);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view Bytes() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// One stretch of whole lines, and what reading it found.
struct Stretch {
  std::size_t Begin = 0;  // offsets in the text, Begin at a line's start
  std::size_t End = 0;    // just past a "\n"
  std::int64_t Lines = 0;
  std::int64_t FirstLine = 0;  // the number of its first line, from 1
  std::int64_t RangeLines = 0;
  bool Failed = false;  // a line too long, or one the check refuses
};

// Cuts `text` into about `count` stretches that end at line ends.
// REQUIRES: text ends with "\n"
std::vector<Stretch> CutStretches(std::string_view text, std::size_t count) {
  std::vector<Stretch> stretches;
  std::size_t begin = 0;
  for (std::size_t k = 1; k <= count && begin < text.size(); ++k) {
    std::size_t end = text.size();
    if (k < count) {
      const std::size_t at = std::max(begin, text.size() / count * k);
      const std::size_t newline = text.find('\n', at);
      end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    stretches.push_back({begin, end});
    begin = end;
  }
  return stretches;
}

// Counts the stretch's lines; a line longer than MaxLineBytes fails it.
void CountLines(std::string_view text, Stretch& stretch) {
  const char* at = text.data() + stretch.Begin;
  const char* end = text.data() + stretch.End;
  while (at < end) {
    const auto* newline =
        static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (static_cast<std::size_t>(newline - at) > MaxLineBytes) {
      stretch.Failed = true;
    }
    ++stretch.Lines;
    at = newline + 1;
  }
}

// Checks and parses the stretch's lines into their rows of `values`
// (`columns` values a row); stops at a fault or a cancellation.
void ParseLines(std::string_view text, bool csv, std::int32_t valueColumns,
                const RunObserver& observer, double* values, Stretch& stretch) {
  GroupLineCheck check;
  check.Lines = stretch.FirstLine - 1;
  check.Columns = valueColumns;
  check.RangeLines = check.Lines;  // as if every earlier line were a range
  GroupLine line;
  LineError error;
  std::string rewritten;
  const std::size_t width = static_cast<std::size_t>(valueColumns) + 1;
  double* row = values + static_cast<std::size_t>(check.Lines) * width;
  std::size_t at = stretch.Begin;
  while (at < stretch.End) {
    const std::size_t newline = text.find('\n', at);
    std::string_view lineText = text.substr(at, newline - at);
    at = newline + 1;
    if (csv) {
      rewritten.assign(lineText);
      RewriteCsvLine(rewritten,
                     check.Lines > 0 && check.RangeLines == check.Lines);
      lineText = rewritten;
    }
    if (!CheckGroupLine(check, lineText, line, error)) {
      stretch.Failed = true;
      return;
    }
    row[0] = line.IsRange ? line.Low : line.Values[0];
    row[1] = line.IsRange ? line.High : line.Values[0];
    std::memcpy(row + 2, line.Values.data() + 1, (width - 2) * sizeof(double));
    row += width;
    if ((check.Lines & 0xFFFF) == 0 && observer.Cancel != nullptr &&
        observer.Cancel->load(std::memory_order_relaxed)) {
      return;
    }
  }
  stretch.RangeLines = check.RangeLines - (stretch.FirstLine - 1);
}

// The range lines of all stretches form one block at the top: a stretch
// with range lines follows only stretches of nothing else.
bool RangesComeFirst(const std::vector<Stretch>& stretches) {
  bool plainSeen = false;
  for (const Stretch& stretch : stretches) {
    if (stretch.RangeLines > 0 && plainSeen) return false;
    if (stretch.RangeLines < stretch.Lines) plainSeen = true;
  }
  return true;
}

}  // namespace

bool LoadTextInParallel(const std::string& path, bool csv, int threads,
                        const RunObserver& observer, DoubleTable& table,
                        Status& status) {
  const MappedFile file(path);
  std::string_view text = file.Bytes();
  if (text.empty() || text.back() != '\n') return false;
  if (csv) text.remove_prefix(text.find('\n') + 1);
  if (text.empty()) return false;
  // Line 1 sets the column count.
  GroupLineCheck first;
  GroupLine line;
  LineError error;
  std::string head(text.substr(0, text.find('\n')));
  if (csv) RewriteCsvLine(head, false);
  if (head.size() > MaxLineBytes || !CheckGroupLine(first, head, line, error)) {
    return false;
  }
  WorkerTeam team(threads);
  std::vector<Stretch> stretches =
      CutStretches(text, static_cast<std::size_t>(team.Size()) * 8);
  const auto count = static_cast<std::int64_t>(stretches.size());
  ForEachChunk(team, count, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t k = begin; k < end; ++k) CountLines(text, stretches[k]);
  });
  std::int64_t lines = 0;
  for (Stretch& stretch : stretches) {
    if (stretch.Failed) return false;
    stretch.FirstLine = lines + 1;
    lines += stretch.Lines;
  }
  DoubleTable values;
  values.Rows = lines;
  values.Columns = first.Columns + 1;
  status = AllocateDoubleTable(values);
  if (!status.IsOk()) return true;
  ForEachChunk(team, count, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t k = begin; k < end; ++k) {
      ParseLines(text, csv, first.Columns, observer, values.Values.get(),
                 stretches[k]);
    }
  });
  if (observer.Cancel != nullptr && observer.Cancel->load()) {
    status = Status::Failure(StatusCode::Cancelled, "cancelled");
    return true;
  }
  for (const Stretch& stretch : stretches) {
    if (stretch.Failed) return false;
  }
  if (!RangesComeFirst(stretches)) return false;
  table = std::move(values);
  status = Status::Success();
  return true;
}

}  // namespace groupsynth
