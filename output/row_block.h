// Blocks of rows, formatted straight into a byte buffer in any of the run's
// formats (row_format.h): for the group file the fast counterpart of
// WriteGroupRow (output/group_row.h), which stays the plain reference. Both
// draw the same jitters in the same order and write the same characters; the
// csv and npy rows draw the same jitters too.
//
// A block (RowBlock, row_values.h) is rows [First, First + Count) of the
// file. Its jitter draws are one stretch of the draw sequence, and the length
// of that stretch is known before the block is formatted: every plain row
// takes valuesPerRow - 1 draws; a range row takes 2 per try at its range plus
// valuesPerRow - 2, and it tries again only when the two jitters are exactly
// equal, which FillJitterDraws decides with the same arithmetic while it
// produces the stretch. So the producer of the sequence knows where the next
// block's stretch begins, and blocks can be formatted on any thread in any
// order.
#ifndef GROUPSYNTH_OUTPUT_ROW_BLOCK_H_
#define GROUPSYNTH_OUTPUT_ROW_BLOCK_H_

#include <cstdint>
#include <vector>

#include "output/fixed_format.h"
#include "output/group_row.h"
#include "output/row_format.h"
#include "output/row_values.h"
#include "output/text_buffer.h"
#include "random/draw_cursor.h"

namespace groupsynth {

// The group file's way of writing a row's values: each column after a tab,
// a range as "low-high", the line end.
struct GroupRowEmitter : TextValueEmitter<'\t'> {
  static char* Range(char* out, double low, double high) {
    *out++ = '\t';
    out = FormatFixed6(out, low);
    *out++ = '-';
    return FormatFixed6(out, high);
  }
  static char* Single(char* out, double value) { return Value(out, value); }
};

// Writes the value columns and line end of one row, as WriteGroupRow does,
// and returns the end. The caller has written the row number.
// REQUIRES: room for MeasureLineRoom(valuesPerRow) bytes, valuesPerRow >= 2,
//           the values of a generated row (in [1, 100])
template <class Source>
inline char* FormatGroupRow(char* out, bool rangeRow, const double* row,
                            std::int32_t valuesPerRow, Source& source) {
  return VisitRowValues<GroupRowEmitter>(out, rangeRow, row, valuesPerRow,
                                         source);
}

// Appends the lines of the rows of `block` (lines First + 1 ... First +
// Count) to `text`, in `format`. A csv line fits the room of a group line
// (one value more, but no "-"; MeasureLongestLine counts a separator for
// every generated value), and an npy row of valuesPerRow doubles does too.
// `rows` holds the block's rows, ValuesPerRow values each, row First first;
// `jitter` reads the block's jitter draws.
// REQUIRES: block.ValuesPerRow >= 2, the draws as FillJitterDraws produced
//           them, the values of generated rows (in [1, 100])
void FormatGroupRows(RowFormat format, const RowBlock& block,
                     const double* rows, DrawCursor& jitter, TextBuffer& text);

// As FormatGroupRows for rows of distribution E, generated on the way from
// their own draws (`rowDraws`, ValuesPerRow per row, row First first) as
// GenerateRowsEqually does, without storing them; the first value of a
// plain row, which is never written, is not computed.
// REQUIRES: as FormatGroupRows, block.ValuesPerRow <= MaxRowOnTheWay
inline constexpr std::int32_t MaxRowOnTheWay = 64;
void FormatEqualRows(RowFormat format, const RowBlock& block,
                     const std::uint16_t* rowDraws, DrawCursor& jitter,
                     TextBuffer& text);

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_ROW_BLOCK_H_
