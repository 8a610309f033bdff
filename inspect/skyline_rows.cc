/*
 * Keeps the rows of a file in memory as they are read, with their text on request, under a byte
 * limit. StartSkylineRows comes first, then AddToSkylineRows once per line in file order. When the
 * limit is passed or an allocation fails, the buffers are dropped but counting goes on, so the
 * shortage message can name the whole file's need.
 */
#include "inspect/skyline_rows.h"

#include <sys/resource.h>
#include <unistd.h>

#include <new>

namespace groupsynth {

namespace {

// Gives up the rows kept so far, for good.
void Abandon(SkylineRows& rows) {
  rows.TooLarge = true;
  // Assigning a new vector frees the storage; clear() would keep the capacity.
  rows.Table.Values = std::vector<double>();
  rows.Text = std::string();
  rows.Ends = std::vector<std::uint64_t>();
}

// Grows `values` to hold `needed` elements, doubling but never past what the
// limit leaves room for (`most`). Returns false when the memory cannot be had.
template <class Vector>
bool Grow(Vector& values, std::size_t needed, std::size_t most) {
  if (needed <= values.capacity()) return true;
  std::size_t capacity =
      values.capacity() < 1024 ? 1024 : 2 * values.capacity();
  // With 1024 elements full and `most` at 1500, this reserves 1500 rather than 2048.
  if (capacity > most) capacity = most;
  // `most` is estimated from the current row alone, so a long row after short ones can put it
  // below what is already held.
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

}  // namespace

std::uint64_t CountSkylineRowBytes(std::int64_t rows, std::int32_t columns,
                                   bool keepText, std::uint64_t textBytes) {
  // For 1000 rows of 3 columns with 20000 text bytes: 80000 for the method, then 20000 for text
  // and 8000 for the row ends, 108000 in all.
  std::uint64_t bytes = CountSkylineBytes(rows, columns);
  if (keepText) bytes += textBytes + 8 * static_cast<std::uint64_t>(rows);
  return bytes;
}

std::uint64_t FindMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  std::uint64_t limit = pages > 0 && pageSize > 0
                            ? static_cast<std::uint64_t>(pages) *
                                  static_cast<std::uint64_t>(pageSize)
                            : UINT64_MAX;
  // The smallest of physical memory and the two soft limits wins.
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit current {};
    if (getrlimit(resource, &current) == 0 &&
        current.rlim_cur != RLIM_INFINITY && current.rlim_cur < limit) {
      limit = current.rlim_cur;
    }
  }
  return limit;
}

void StartSkylineRows(SkylineRows& rows, bool keepText, std::uint64_t limit) {
  rows = SkylineRows{};
  rows.KeepText = keepText;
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
  // Counted before the TooLarge test, so the totals cover abandoned rows too; the 1 is the
  // newline.
  rows.TextBytes += text.size() + 1;
  if (rows.TooLarge) return;
  if (CountSkylineRowBytes(rows.Rows, columns, rows.KeepText, rows.TextBytes) >
      rows.Limit) {
    Abandon(rows);
    return;
  }
  // What the limit leaves room for, were every row as long as this one.
  const std::uint64_t perRow =
      CountSkylineRowBytes(1, columns, rows.KeepText, text.size() + 1);
  const std::size_t mostRows = static_cast<std::size_t>(rows.Limit / perRow);
  std::vector<double>& values = rows.Table.Values;
  const auto width = static_cast<std::size_t>(columns);
  // All buffers grow before anything is written, so the appends below need no allocation and a row
  // is stored whole or not at all.
  if (!Grow(values, values.size() + width, mostRows * width) ||
      (rows.KeepText && (!Grow(rows.Ends, rows.Ends.size() + 1, mostRows) ||
                         !Grow(rows.Text, rows.Text.size() + text.size() + 1,
                               static_cast<std::size_t>(rows.Limit))))) {
    Abandon(rows);
    return;
  }
  values.insert(values.end(), line.Values.begin(), line.Values.end());
  rows.Table.Rows = rows.Rows;
  if (rows.KeepText) {
    rows.Text.append(text);
    rows.Text += '\n';
    rows.Ends.push_back(rows.Text.size());
  }
}

std::string DescribeSkylineShortage(std::string_view fileName,
                                    const SkylineRows& rows) {
  std::string message = "Not enough memory for the skyline of \"";
  message += fileName;
  message += "\": " +
             std::to_string(CountSkylineRowBytes(
                 rows.Rows, rows.Columns, rows.KeepText, rows.TextBytes)) +
             " bytes asked for, " + std::to_string(rows.Limit) + " available";
  return message;
}

std::string_view SkylineRowText(const SkylineRows& rows, std::int64_t row) {
  // Ends holds the offset just past each row's newline. Lines "ab" and "cde" give ends 3 and 7, so
  // row 1 is the 4 characters from 3. The view points into rows.Text and lasts only while that is
  // unchanged.
  const std::uint64_t begin = row == 0 ? 0 : rows.Ends[row - 1];
  return std::string_view(rows.Text).substr(begin, rows.Ends[row] - begin);
}

}  // namespace groupsynth
