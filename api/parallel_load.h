// A group or csv file read on every core: the file mapped into memory, cut
// into stretches at line ends, the lines of each stretch counted, then
// checked (CheckGroupLine, as the one-thread scan checks them) and parsed in
// parallel straight into the table, each stretch at the rows its first
// line's number gives.
//
// Only what the one-thread scan would accept is taken this way: a regular,
// uncompressed file of at least MinParallelBytes, ending with a line end,
// with no line longer than MaxLineBytes. A stretch checks its lines as if
// every line before it were a range line; the stretches' range lines are
// then checked to form one block at the top. At the first fault of any kind
// the parallel reading gives up (false), and the caller scans the file again
// on one thread, which finds the first bad line and says what the scan
// always says of it.
#ifndef GROUPSYNTH_API_PARALLEL_LOAD_H_
#define GROUPSYNTH_API_PARALLEL_LOAD_H_

#include <cstdint>
#include <string>

#include "groupsynth/groupsynth.h"

namespace groupsynth {

// The smallest file read in parallel; smaller ones take longer to share out
// than to read.
inline constexpr std::int64_t MinParallelBytes = std::int64_t{1} << 20;

// Reads the file `path` (a csv file when `csv`: its header line is skipped)
// into `table` on `threads` threads (0: the usable CPUs). Returns false
// when the file is not read this way or holds a fault, `table` then empty;
// true with `status` set otherwise (success, Cancelled or OutOfMemory).
bool LoadTextInParallel(const std::string& path, bool csv, int threads,
                        const RunObserver& observer, DoubleTable& table,
                        Status& status);

}  // namespace groupsynth

#endif  // GROUPSYNTH_API_PARALLEL_LOAD_H_
