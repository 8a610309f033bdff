#include "skyline/skyline_rows.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "base/message_quote.h"
#include "base/process_memory.h"

namespace groupsynth {

namespace {

// Gives up the rows kept so far, for good.
void Abandon(SkylineRows& rows) {
  rows.TooLarge = true;
  rows.Table.Values = std::vector<double>();
  rows.Text = std::string();
  rows.Ends = std::vector<std::uint64_t>();
  rows.RangeEnds = std::vector<double>();
}

// Grows `values` to hold `needed` elements, doubling but never past what the
// limit leaves room for (most(), asked only when it must grow). Returns
// false when the memory cannot be had.
template <class Vector, class Most>
bool Grow(Vector& values, std::size_t needed, const Most& most) {
  if (needed <= values.capacity()) return true;
  std::size_t capacity =
      values.capacity() < 1024 ? 1024 : 2 * values.capacity();
  capacity = std::min(capacity, most());
  if (capacity < needed) capacity = needed;
  try {
    values.reserve(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Makes room in the buffers that keep rows for the row `line` (text `text`),
// each growing by doubling but never past what the limit leaves room for.
// Returns false when the memory cannot be had.
bool GrowForRow(SkylineRows& rows, const GroupLine& line,
                std::string_view text) {
  // What the limit leaves room for, were every row as long as this one:
  // the most any buffer grows to. Worked out only when one must grow.
  const auto mostRows = [&] {
    SkylineRows one;
    one.KeepText = rows.KeepText;
    one.KeepRanges = rows.KeepRanges;
    one.Rows = 1;
    one.RangeRows = line.IsRange ? 1 : 0;
    one.Columns = static_cast<std::int32_t>(line.Values.size());
    one.TextBytes = text.size() + 1;
    return static_cast<std::size_t>(rows.Limit / CountSkylineRowBytes(one));
  };
  std::vector<double>& values = rows.Table.Values;
  const auto width = static_cast<std::size_t>(line.Values.size());
  if (!Grow(values, values.size() + width,
            [&] { return mostRows() * width; }) ||
      (rows.KeepText &&
       (!Grow(rows.Ends, rows.Ends.size() + 1, mostRows) ||
        !Grow(rows.Text, rows.Text.size() + text.size() + 1,
              [&] { return static_cast<std::size_t>(rows.Limit); }))) ||
      (rows.KeepRanges && line.IsRange &&
       !Grow(rows.RangeEnds, rows.RangeEnds.size() + 2,
             [&] { return 2 * mostRows(); }))) {
    return false;
  }
  return true;
}

}  // namespace

std::uint64_t CountSkylineRowBytes(const SkylineRows& rows) {
  std::uint64_t bytes = CountSkylineBytes(rows.Rows, rows.Columns);
  if (rows.KeepText) {
    bytes += rows.TextBytes + 8 * static_cast<std::uint64_t>(rows.Rows);
  }
  if (rows.KeepRanges) bytes += 16 * static_cast<std::uint64_t>(rows.RangeRows);
  return bytes;
}

namespace {

// The address-space limit, or 0 when there is none.
std::uint64_t FindAddressLimit() {
  struct rlimit space {};
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) {
    return 0;
  }
  return space.rlim_cur;
}

}  // namespace

std::uint64_t FindMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  std::uint64_t limit = pages > 0 && pageSize > 0
                            ? static_cast<std::uint64_t>(pages) *
                                  static_cast<std::uint64_t>(pageSize)
                            : UINT64_MAX;
  struct rlimit data {};
  if (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY) {
    limit = std::min<std::uint64_t>(limit, data.rlim_cur);
  }
  // What the program, its libraries and its stack map already is not free.
  const std::uint64_t space = FindAddressLimit();
  if (space > 0) {
    const auto mapped = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, MeasureMappedBytes()));
    limit = std::min(limit, space > mapped ? space - mapped : 0);
  }
  return limit;
}

std::uint64_t MeasureTeamThreadBytes() {
  if (FindAddressLimit() == 0) return 0;
  // The stack, its guard page and what the thread's start maps beside it.
  return FindThreadStack() + (std::uint64_t{1} << 20);
}

void StartSkylineRows(SkylineRows& rows, bool keepText, bool keepRanges,
                      std::uint64_t limit) {
  rows = SkylineRows{};
  rows.KeepText = keepText;
  rows.KeepRanges = keepRanges;
  rows.Limit = limit;
}

void AddToSkylineRows(SkylineRows& rows, const GroupLine& line,
                      std::string_view text) {
  const auto columns = static_cast<std::int32_t>(line.Values.size());
  if (rows.Rows == 0) {
    rows.Columns = columns;
    rows.Table.Columns = columns;
  }
  ++rows.Rows;
  if (line.IsRange) ++rows.RangeRows;
  rows.TextBytes += text.size() + 1;
  if (rows.TooLarge) return;
  if (CountSkylineRowBytes(rows) > rows.Limit ||
      !GrowForRow(rows, line, text)) {
    Abandon(rows);
    return;
  }
  std::vector<double>& values = rows.Table.Values;
  values.insert(values.end(), line.Values.begin(), line.Values.end());
  rows.Table.Rows = rows.Rows;
  if (rows.KeepText) {
    rows.Text.append(text);
    rows.Text += '\n';
    rows.Ends.push_back(rows.Text.size());
  }
  if (rows.KeepRanges && line.IsRange) {
    rows.RangeEnds.push_back(line.Low);
    rows.RangeEnds.push_back(line.High);
  }
}

std::string DescribeSkylineShortage(std::string_view fileName,
                                    const SkylineRows& rows) {
  std::string message =
      "Not enough memory for the skyline of " + QuoteForMessage(fileName) +
      ": " + std::to_string(CountSkylineRowBytes(rows)) + " bytes asked for, " +
      std::to_string(rows.Limit) + " available";
  if (rows.Refused) message += ", but the system refused them";
  return message;
}

std::string_view SkylineRowText(const SkylineRows& rows, std::int64_t row) {
  const std::uint64_t begin = row == 0 ? 0 : rows.Ends[row - 1];
  return std::string_view(rows.Text).substr(begin, rows.Ends[row] - begin);
}

}  // namespace groupsynth
