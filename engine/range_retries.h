// How many times the range rows at the top of a run of E draw their range
// again, found on several threads, so that a part of the run finds where its
// jitter draws begin at a cost that does not grow with the rows before it on
// one thread.
//
// Range row i of E takes valuesPerRow jitter draws plus 2 for each time its two
// ends came out exactly equal (generate/jitter.h). With r retries among the
// rows before it, its first try reads the jitter draws from Amount * D + i *
// D + 2r on. Retries are rare (only rows whose first two values lie within
// 0.1 of each other can tie, about 1 row in 500, and they tie about once in
// 30,000 tries), so the rows are gone through in blocks, on every thread at
// once, each block reading only the first two values of its rows and, for
// the few that can tie, a short window of their jitter draws. The blocks'
// retries are then added up in order on the calling thread: a window holds
// the pairs of MaxWindowRetries retries, and a batch of blocks with more
// retries than that is gone through again the plain way
// (SkipJitterDrawsPastClose), which gives the same count.
#ifndef GROUPSYNTH_ENGINE_RANGE_RETRIES_H_
#define GROUPSYNTH_ENGINE_RANGE_RETRIES_H_

#include <cstdint>

#include "random/draw_producer.h"

namespace groupsynth {

// The retries a batch's windows can tell apart; more in one batch send it
// the plain way.
inline constexpr int MaxWindowRetries = 8;

// The retries of range rows [0, count) of a run of E altogether: `rows`
// stands at the run's first draw (row 0's values), `jitter` where row 0's
// jitter draws begin. Uses `threads` threads (1: the calling thread alone);
// a thread that cannot be started leaves its work to the calling thread.
// REQUIRES: count >= 0, valuesPerRow >= 2, threads >= 1, every row in
//           [0, count) a range row
std::int64_t CountRangeRetries(const DrawProducer& rows,
                               const DrawProducer& jitter, std::int64_t count,
                               std::int32_t valuesPerRow, int threads);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_RANGE_RETRIES_H_
