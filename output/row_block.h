// Blocks of rows, formatted straight into a byte buffer in any of the run's
// formats (row_format.h): for the group file the fast counterpart of
// WriteGroupRow (output/group_row.h), which stays the plain reference. Both
// draw the same jitters in the same order and write the same characters; the
// csv and npy rows draw the same jitters too.
//
// A block is rows [first, first + count) of the file. Its jitter draws are one
// stretch of the draw sequence, and the length of that stretch is known before
// the block is formatted: every plain row takes Dimensions - 1 draws; a range
// row takes 2 per try at its range plus Dimensions - 2, and it tries again
// only when the two jitters are exactly equal, which FillJitterDraws decides
// with the same arithmetic while it produces the stretch. So the producer of
// the sequence knows where the next block's stretch begins, and blocks can be
// formatted on any thread in any order.
#ifndef GROUPSYNTH_OUTPUT_ROW_BLOCK_H_
#define GROUPSYNTH_OUTPUT_ROW_BLOCK_H_

#include <cstdint>
#include <vector>

#include "output/fixed_format.h"
#include "output/group_row.h"
#include "output/row_format.h"
#include "output/text_buffer.h"
#include "random/draw_cursor.h"

namespace groupsynth {

// Writes the value columns and line end of one row, as WriteGroupRow does,
// and returns the end. The caller has written the row number.
// REQUIRES: room for MeasureLineRoom(Dimensions) bytes, Dimensions >= 2, the
//           values of a generated row (in [1, 100])
template <class Source>
inline char* FormatGroupRow(char* out, bool rangeRow, const double* row,
                            std::int32_t Dimensions, Source& source) {
  std::int32_t first = 1;
  if (rangeRow) {
    double low;
    double high;
    DrawRangeEnds(source, row[0], row[1], low, high);
    *out++ = '\t';
    out = FormatFixed6(out, low);
    *out++ = '-';
    out = FormatFixed6(out, high);
    first = 2;
  }
  for (std::int32_t d = first; d < Dimensions; ++d) {
    *out++ = '\t';
    out = FormatFixed6(out, DrawJitter(source, row[d]));
  }
  *out++ = '\n';
  return out;
}

// Appends lines first + 1 ... first + count (rows [first, first + count)) to
// `text`, in `format`. A csv line fits the room of a group line (one value
// more, but no "-"; MeasureLongestLine counts a separator for every generated
// value), and an npy row of Dimensions doubles does too. `rows` holds the
// block's rows, Dimensions values each, row `first` first; `jitter` reads the
// block's jitter draws. Rows below `rangeRows` are range rows.
// REQUIRES: Dimensions >= 2, the draws as FillJitterDraws produced them, the
//           values of generated rows (in [1, 100])
void FormatGroupRows(RowFormat format, TextBuffer& text, std::int64_t first,
                     std::int64_t count, std::int64_t rangeRows,
                     const double* rows, std::int32_t Dimensions,
                     DrawCursor& jitter);

// As FormatGroupRows for rows of distribution E, generated on the way from
// their own draws (`rowDraws`, Dimensions per row, row `first` first) as
// GenerateRowsEqually does, without storing them; the first value of a
// plain row, which is never written, is not computed.
// REQUIRES: as FormatGroupRows, Dimensions <= MaxRowOnTheWay
inline constexpr std::int32_t MaxRowOnTheWay = 64;
void FormatEqualRows(RowFormat format, TextBuffer& text, std::int64_t first,
                     std::int64_t count, std::int64_t rangeRows,
                     const std::uint16_t* rowDraws, std::int32_t Dimensions,
                     DrawCursor& jitter);

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_ROW_BLOCK_H_
