// The jitter of the written values and the range rule: which rows are range
// rows, how a range's two ends are drawn, and where each row's jitter draws
// lie in the run's one sequence of draws.
//
// Each written value is a jitter of a generated value: a draw uniform within
// 0.05 of it. A plain row takes exactly valuesPerRow - 1 jitter draws (x[1] ..
// x[D-1]); a range row takes 2 per try at its range (x[0] and x[1]) plus
// valuesPerRow - 2, and tries again only when its two jitters are exactly
// equal. So the stretch of jitter draws of any block of rows is known once
// the first two values of its range rows are, and blocks can be formatted on
// any thread in any order.
#ifndef GROUPSYNTH_GENERATE_JITTER_H_
#define GROUPSYNTH_GENERATE_JITTER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "generate/draws.h"
#include "random/draw_cursor.h"
#include "random/draw_producer.h"

namespace groupsynth {

// The number of range rows: Amount converted to single precision, multiplied
// in single precision by RangePercentage and truncated toward zero. Rounding
// the product to single precision first is what gives 7 for 10 * 0.7f (the
// double product of the same float is 6.9999998...). A product that is not a
// number or not above zero gives 0; one at or above Amount gives Amount, and
// so does one that is infinite or at or above 2^63 (Amount is below it).
// float(Amount) rounds an Amount above 2^24, so the product may pass Amount
// at a share just below 1; the clamp is to Amount itself.
std::int64_t CountRangeRows(std::int64_t Amount, float RangePercentage);

// The jitter of a value v: one draw uniform on [v - 0.05, v + 0.05].
template <class Source>
inline double DrawJitter(Source& source, double v) {
  return DrawEqually(source, v - 0.05, v + 0.05);
}

// One try at a range from the generated values x0 and x1: jitters a of x0,
// then b of x1. Returns false when they are exactly equal, in which case the
// range is drawn again (both, a first). Takes 2 draws.
template <class Source>
inline bool TryRangeEnds(Source& source, double x0, double x1, double& a,
                         double& b) {
  a = DrawJitter(source, x0);
  b = DrawJitter(source, x1);
  return a != b;
}

// The two ends of a range, the smaller in `low`: tries until the two jitters
// differ. The comparison is of the drawn doubles, not of their text, so two
// ends that differ only beyond the sixth decimal give the same text twice.
template <class Source>
inline void DrawRangeEnds(Source& source, double x0, double x1, double& low,
                          double& high) {
  double a;
  double b;
  while (!TryRangeEnds(source, x0, x1, a, b)) {
  }
  low = a < b ? a : b;
  high = a < b ? b : a;
}

// Whether the two jitters of a range from x0 and x1 can ever be equal, so
// that the range may take more than one try. Each jitter lies within 0.05 of
// its value up to the rounding of its three operations (a few units in the
// last place of values below 101, under 1e-13), so two jitters can only be
// equal when |x0 - x1| <= 0.1 + 2e-13; the bound here allows 1e-9. A range
// of values farther apart takes exactly one try, whatever its draws.
inline bool CanRangeEndsTie(double x0, double x1) {
  const double distance = x0 > x1 ? x0 - x1 : x1 - x0;
  return distance <= 0.1 + 1e-9;
}

// A range row whose ends can tie (CanRangeEndsTie), with its two values.
struct CloseRange {
  std::int64_t Row = 0;
  double X0 = 0.0;
  double X1 = 0.0;
};

// Produces into `draws` exactly the jitter draws of rows [first, first +
// count) and returns how many that is; `draws` grows as needed and keeps its
// capacity for the next block. `firstTwo(i, x)` stores x[0] and x[1] of row i
// in x[0], x[1]; it is called for range rows only.
// REQUIRES: the producer stands where row `first`'s jitter draws begin
template <class FirstTwo>
std::size_t FillJitterDraws(DrawProducer& producer, std::int64_t first,
                            std::int64_t count, std::int64_t rangeRows,
                            std::int32_t valuesPerRow, FirstTwo firstTwo,
                            std::vector<std::uint16_t>& draws) {
  const std::int64_t rangeEnd = std::clamp(rangeRows, first, first + count);
  std::size_t needed = static_cast<std::size_t>(rangeEnd - first) *
                           static_cast<std::size_t>(valuesPerRow) +
                       static_cast<std::size_t>(first + count - rangeEnd) *
                           static_cast<std::size_t>(valuesPerRow - 1);
  if (draws.size() < needed) draws.resize(needed + needed / 8 + 64);
  ProduceDraws(producer, draws.data(), needed);
  std::size_t position = 0;
  for (std::int64_t i = first; i < rangeEnd; ++i) {
    double x[2];
    firstTwo(i, x);
    for (;;) {
      DrawCursor cursor{draws.data() + position};
      double a;
      double b;
      position += 2;
      if (TryRangeEnds(cursor, x[0], x[1], a, b)) break;
      // Equal jitters: the range is drawn again, two more draws in the
      // stretch, taken from the end of what is produced so far.
      if (draws.size() < needed + 2) draws.resize(2 * needed + 64);
      ProduceDraws(producer, draws.data() + needed, 2);
      needed += 2;
    }
    position += static_cast<std::size_t>(valuesPerRow - 2);
  }
  return needed;
}

// Moves `producer` from where row `first`'s jitter draws begin to where row
// `end`'s begin, so that a run can begin writing at any row (a part of a
// run, or the next window of a run that generates its rows twice). Any
// number of plain rows is skipped at once (by a jump when far); range rows
// are gone through one by one, as FillJitterDraws does, without formatting
// them: about the cost of producing their draws. `firstTwo(i, x)` stores
// x[0] and x[1] of row i; it is called for the range rows among them only,
// in increasing order of i.
// REQUIRES: first <= end, valuesPerRow >= 2
template <class FirstTwo>
void SkipJitterDraws(DrawProducer& producer, std::int64_t first,
                     std::int64_t end, std::int64_t rangeRows,
                     std::int32_t valuesPerRow, FirstTwo firstTwo) {
  const std::int64_t rangeEnd = std::min(end, std::max(first, rangeRows));
  std::vector<std::uint16_t> scratch;
  for (std::int64_t i = first; i < rangeEnd;) {
    const std::int64_t count = std::min<std::int64_t>(4096, rangeEnd - i);
    FillJitterDraws(producer, i, count, rangeRows, valuesPerRow, firstTwo,
                    scratch);
    i += count;
  }
  if (end > rangeEnd) {
    SkipDraws(producer, static_cast<std::uint64_t>(end - rangeEnd) *
                            static_cast<std::uint64_t>(valuesPerRow - 1));
  }
}

// As SkipJitterDraws, when the range rows among rows [first, end) whose
// ends can tie are known: `close` lists them (ascending rows; others may be
// listed too and are skipped here). Every other range row takes exactly
// valuesPerRow draws, so only the listed ones are gone through, two draws per
// try; the rest is skipped by arithmetic. No row's values are needed.
// REQUIRES: first <= end, valuesPerRow >= 2, every range row in [first, end)
//           whose ends can tie is in `close`
inline void SkipJitterDrawsPastClose(DrawProducer& producer, std::int64_t first,
                                     std::int64_t end, std::int64_t rangeRows,
                                     std::int32_t valuesPerRow,
                                     const std::vector<CloseRange>& close) {
  const std::int64_t rangeEnd = std::min(end, std::max(first, rangeRows));
  const auto D = static_cast<std::uint64_t>(valuesPerRow);
  std::int64_t row = first;
  auto c = std::lower_bound(
      close.begin(), close.end(), first,
      [](const CloseRange& entry, std::int64_t r) { return entry.Row < r; });
  for (; c != close.end() && c->Row < rangeEnd; ++c) {
    SkipDraws(producer, static_cast<std::uint64_t>(c->Row - row) * D);
    for (;;) {
      std::uint16_t pair[2];
      ProduceDraws(producer, pair, 2);
      DrawCursor cursor{pair};
      double a;
      double b;
      if (TryRangeEnds(cursor, c->X0, c->X1, a, b)) break;
    }
    SkipDraws(producer, D - 2);
    row = c->Row + 1;
  }
  SkipDraws(producer, static_cast<std::uint64_t>(rangeEnd - row) * D +
                          static_cast<std::uint64_t>(end - rangeEnd) * (D - 1));
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_GENERATE_JITTER_H_
