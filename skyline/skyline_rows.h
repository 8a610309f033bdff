// The rows of a group file kept for its skyline while the file is read once:
// the values of every row (column 1 of a range row at its midpoint, as in the
// statistics), and with --skyline-out the text of every line as well, so
// that the skyline rows' lines can be written unchanged even when the file
// was a pipe.
//
// The memory this takes grows with rows x columns: CountSkylineRowBytes.
// With --svg the ends of the range rows are kept as well, so that the
// skyline's range rows can be drawn as segments. It
// is checked row by row against a limit (FindMemoryLimit: the machine's
// memory, or less when the process is limited). When a row does not fit,
// the rows kept so far are released and the rest of the file is only
// counted, so that the refusal can name the bytes the whole file needs.
#ifndef GROUPSYNTH_SKYLINE_SKYLINE_ROWS_H_
#define GROUPSYNTH_SKYLINE_SKYLINE_ROWS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "read/group_line.h"
#include "skyline/skyline.h"

namespace groupsynth {

struct SkylineRows {
  bool KeepText = false;    // --skyline-out: the lines' text too
  bool KeepRanges = false;  // --svg: the range rows' ends too, for the plot
  std::uint64_t Limit = 0;  // bytes the rows and the method may take
  bool TooLarge = false;    // a row did not fit; nothing more is kept
  bool Refused = false;     // the rows fit the limit, the system said no
  std::int64_t Rows = 0;    // rows seen
  std::int64_t RangeRows = 0;
  std::int32_t Columns = 0;
  std::uint64_t TextBytes = 0;  // bytes of the lines seen, line ends included
  SkylineTable Table;
  std::string Text;                 // the lines, each with its "\n"
  std::vector<std::uint64_t> Ends;  // where each line's text ends
  std::vector<double> RangeEnds;    // low, high of each range row
};

// The bytes that the skyline of the rows seen takes at its peak
// (CountSkylineBytes), with what is kept beside the values: the text and 8
// bytes a row for where each line ends, 16 bytes a range row for its ends.
std::uint64_t CountSkylineRowBytes(const SkylineRows& rows);

// The memory a table may take: the machine's physical memory, or less when
// the process is limited: its data limit, or its address-space limit less
// the address space it has mapped already (the program, its libraries,
// its stack).
std::uint64_t FindMemoryLimit();

// The address space each thread started beside the caller takes under an
// address-space limit (its stack and guard); 0 when there is no such limit.
std::uint64_t MeasureTeamThreadBytes();

void StartSkylineRows(SkylineRows& rows, bool keepText, bool keepRanges,
                      std::uint64_t limit);

// Keeps `line`, whose text (without its "\n") is `text`.
// REQUIRES: every line has the column count of the first
void AddToSkylineRows(SkylineRows& rows, const GroupLine& line,
                      std::string_view text);

// "Not enough memory for the skyline of "NAME": N bytes asked for, M
// available", and ", but the system refused them" when rows.Refused (the
// bytes were within the limit, the allocation failed all the same).
// REQUIRES: rows.TooLarge
std::string DescribeSkylineShortage(std::string_view fileName,
                                    const SkylineRows& rows);

// The text of line `row` (zero-based), with its "\n".
// REQUIRES: rows.KeepText, !rows.TooLarge, row < rows.Rows
std::string_view SkylineRowText(const SkylineRows& rows, std::int64_t row);

}  // namespace groupsynth

#endif  // GROUPSYNTH_SKYLINE_SKYLINE_ROWS_H_
