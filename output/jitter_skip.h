// Moving the producer of the jitter draws past rows that are not written, so
// that a run can begin writing at any row (a part of a run, or the next
// window of a run that generates its rows twice).
//
// A plain row takes exactly Dimensions - 1 jitter draws, so any number of
// plain rows is skipped at once (by a jump when far). A range row takes 2
// draws per try at its range plus Dimensions - 2, and tries again only when
// its two jitters are equal; whether they are depends on its first two
// values, so range rows are gone through one by one, as FillJitterDraws does,
// without formatting them: about the cost of producing their draws.
#ifndef GROUPSYNTH_OUTPUT_JITTER_SKIP_H_
#define GROUPSYNTH_OUTPUT_JITTER_SKIP_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "generate/draw_producer.h"
#include "output/row_block.h"

// Moves `producer` from where row `first`'s jitter draws begin to where row
// `end`'s begin. `firstTwo(i, x)` stores x[0] and x[1] of row i; it is called
// for the range rows among them only, in increasing order of i.
// REQUIRES: first <= end, Dimensions >= 2
template <class FirstTwo>
void SkipJitterDraws(DrawProducer& producer, std::int64_t first,
                     std::int64_t end, std::int64_t rangeRows,
                     std::int32_t Dimensions, FirstTwo firstTwo) {
  const std::int64_t rangeEnd = std::min(end, std::max(first, rangeRows));
  std::vector<std::uint16_t> scratch;
  for (std::int64_t i = first; i < rangeEnd;) {
    const std::int64_t count = std::min<std::int64_t>(4096, rangeEnd - i);
    FillJitterDraws(producer, i, count, rangeRows, Dimensions, firstTwo,
                    scratch);
    i += count;
  }
  if (end > rangeEnd) {
    SkipDraws(producer, static_cast<std::uint64_t>(end - rangeEnd) *
                            static_cast<std::uint64_t>(Dimensions - 1));
  }
}

#endif  // GROUPSYNTH_OUTPUT_JITTER_SKIP_H_
