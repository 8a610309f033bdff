// The values a row writes, in the order every format writes them, and the
// block of rows a formatter works on.
//
// A generated row holds valuesPerRow values x[0] ... x[D]: the run's
// Dimension D and one more, since column 1 of a range row is made of two
// values. Every format writes, after the row number where it has one:
//   column 1: a range row's two ends, from jitters of x[0] and x[1]
//             (DrawRangeEnds), or a plain row's jitter of x[1] (x[0] is
//             never written, and no draw is spent on it);
//   columns 2 to D: a jitter of x[2] ... x[D] each;
//   the row's end.
// VisitRowValues walks that order once, drawing each jitter as it comes, and
// hands every value to an emitter, which writes it in its format's way. The
// emitter is a template argument, so each format's row compiles to one
// straight loop without a call per value.
#ifndef GROUPSYNTH_OUTPUT_ROW_VALUES_H_
#define GROUPSYNTH_OUTPUT_ROW_VALUES_H_

#include <cstdint>

#include "generate/jitter.h"
#include "output/fixed_format.h"

namespace groupsynth {

// Rows [First, First + Count) of a file, the rows below RangeRows of the
// run being range rows. ValuesPerRow is the row's width: the generated
// values of each row, the run's Dimension + 1 (x[0] ... x[D]).
struct RowBlock {
  std::int64_t First = 0;
  std::int64_t Count = 0;
  std::int64_t RangeRows = 0;
  std::int32_t ValuesPerRow = 0;
};

// What the text formats' emitters share: each value after `Separator` as
// its six decimals (FormatFixed6), and the line's end "\n". An emitter of a
// text format derives from it and adds its Range and Single.
// REQUIRES (of Value): room for MaxFixed6Length + 1 bytes at `out`
template <char Separator>
struct TextValueEmitter {
  static char* Value(char* out, double value) {
    *out++ = Separator;
    return FormatFixed6(out, value);
  }
  static char* End(char* out) {
    *out++ = '\n';
    return out;
  }
};

// Calls, in the order of the written columns, Emitter::Range(out, low, high)
// for a range row's column 1 or Emitter::Single(out, value) for a plain
// row's, then Emitter::Value(out, value) for columns 2 to D, then
// Emitter::End(out); each returns the new end. Draws the jitters as
// WriteGroupRow (output/group_row.h) does. Returns the end.
// REQUIRES: valuesPerRow >= 2, the room the emitter needs at `out`
template <class Emitter, class Source>
inline char* VisitRowValues(char* out, bool rangeRow, const double* row,
                            std::int32_t valuesPerRow, Source& source) {
  if (rangeRow) {
    double low;
    double high;
    DrawRangeEnds(source, row[0], row[1], low, high);
    out = Emitter::Range(out, low, high);
  } else {
    out = Emitter::Single(out, DrawJitter(source, row[1]));
  }
  for (std::int32_t d = 2; d < valuesPerRow; ++d) {
    out = Emitter::Value(out, DrawJitter(source, row[d]));
  }
  return Emitter::End(out);
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_OUTPUT_ROW_VALUES_H_
