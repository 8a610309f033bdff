// The rows of E: generated from their own draws block by block while they
// are written, never stored as a whole table, so that memory stays bounded
// whatever the Amount.
//
// Row i reads draws [i * D, (i + 1) * D) and the jitter draws begin at
// Amount * D. The producer keeps two positions in the sequence, one at the
// rows' draws and one at the jitter draws, and hands each block of rows both
// stretches; the workers generate and format the rows.
#ifndef GROUPSYNTH_ENGINE_EQUAL_ROWS_H_
#define GROUPSYNTH_ENGINE_EQUAL_ROWS_H_

#include "engine/row_writer.h"

namespace groupsynth {

// Writes rows FirstRow to EndRow - 1 of distribution E. A part of a run
// moves both positions to its first row first, by arithmetic once the
// retries of the range rows before it are counted (engine/range_retries.h,
// on the request's threads).
// Returns false when a write failed (writer.Error() says why).
// REQUIRES: the request's distribution is E
bool WriteEqualRows(RowWriter& writer);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_EQUAL_ROWS_H_
