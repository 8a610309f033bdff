// The groupsynth library: a run's rows straight into memory, group, csv and
// npy files read back, and the skyline of a table, for programs that use the
// data rather than a file of it. The values are exactly those of the files:
// a run's table equals, bit for bit, the doubles of its npy file
// ("groupsynth --format npy"), for every thread count, memory budget, part
// and index.
//
// Every function returns a Status and throws nothing. The messages are the
// command line's: a refused request says what "groupsynth" would say of the
// same arguments, a malformed file "NAME:LINE: WHAT" as "groupsynth inspect"
// does.
//
// Link: find_package(groupsynth) and target groupsynth::groupsynth, or
// pkg-config groupsynth. C++17 or later; the calls start threads of their
// own (RunResources::Threads).
#ifndef GROUPSYNTH_GROUPSYNTH_H_
#define GROUPSYNTH_GROUPSYNTH_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "groupsynth/run.h"
#include "groupsynth/status.h"
#include "groupsynth/table.h"

namespace groupsynth {

// The library's version, as "groupsynth --version" shows it.
const char* LibraryVersion();

// The seed a run takes without one given: the clock's seconds, as the
// program takes it without --seed.
std::uint32_t TakeClockSeed();

// Checks a request as the command line does, without doing any work:
// Amount, Dimension, the letter, the range share, the part, the threads and
// the budget. InvalidArgument with the command line's message.
Status CheckRun(const RunIdentity& identity, const RunPart& part,
                const RunResources& resources);

// Generates the part's rows into `table` (Rows = the part's rows,
// Columns = Dimension + 1). Fails with InvalidArgument (a refused request or
// index), OutOfMemory (the run does not fit, with the program's message),
// RunFailed or Cancelled; `table` is then empty.
Status GenerateTable(const RunIdentity& identity, const RunPart& part,
                     const RunResources& resources, const RunIndex& index,
                     const RunObserver& observer, DoubleTable& table);

// Receives one block of a run's rows: `rows` rows of Columns values from the
// part's row `first` on (zero-based within the part). The values are valid
// only during the call. Returning false stops the run (Cancelled).
using BlockReceiver = std::function<bool(std::int64_t first, std::int64_t rows,
                                         const double* values)>;

// Generates the part's rows in blocks of `blockRows` rows (the last one
// shorter) into `receive`, in order, on the calling thread. Memory stays
// within a few blocks beside the run's own (C and A keep their rows within
// MemoryBudget). The blocks joined are GenerateTable's table.
// REQUIRES: blockRows >= 1
Status GenerateBlocks(const RunIdentity& identity, const RunPart& part,
                      const RunResources& resources, const RunIndex& index,
                      const RunObserver& observer, std::int64_t blockRows,
                      const BlockReceiver& receive);

// Reads a group file, or the csv or npy file of a run, into `table`
// (Columns = value columns + 1, laid out as the npy file), checking every
// line as "groupsynth inspect" does. The kind is told by the file's first
// bytes. "-" reads standard input. InvalidData ("NAME:LINE: WHAT"), IoError
// ("Cannot open ...", "Cannot read ..."), OutOfMemory or Cancelled.
Status LoadTable(const std::string& path, const RunObserver& observer,
                 DoubleTable& table);

enum class SkylinePrefer { Min, Max };

// The zero-based indices, ascending, of the rows of `table` that no other
// row dominates (at least as good in every column, better in one; good is
// smaller with Min, larger with Max), with `threads` threads (0: the
// hardware threads). InvalidArgument for a NaN value or no columns.
Status FindSkyline(const DoubleTableView& table, SkylinePrefer prefer,
                   int threads, std::vector<std::int64_t>& rows);

// The expected number of skyline rows of `rows` rows of `columns`
// independent columns without ties (the A(n, d) of "inspect --skyline").
// REQUIRES: rows >= 0, columns >= 1
double ExpectSkylineRows(std::int64_t rows, std::int32_t columns);

}  // namespace groupsynth

#endif  // GROUPSYNTH_GROUPSYNTH_H_
