// Generates the rows of a run and writes the group file's lines, on several
// threads, with exactly the bytes of the plain sequential order (GenerateData,
// then WriteGroupRow row by row, all from one RandomSource).
//
// How the one draw sequence is shared out:
//   E: row i reads draws [i * D, (i + 1) * D); the jitter draws begin at
//      G = Amount * D. A producer keeps two positions in the sequence, one at
//      the rows' draws and one at the jitter draws, and fills each block of
//      rows with both stretches; the rows are generated and formatted by the
//      workers and never stored as a whole table. Memory stays bounded.
//   C, A: candidate j reads draws [j * K, (j + 1) * K) (K in
//      generate/candidate_block.h). A first pass evaluates blocks of
//      candidates on the workers, each producing its block's draws itself
//      from a copy of the source moved on by a fixed stride; the blocks'
//      accepted counts, taken in order, say where each block's rows go in
//      the table, and the worker copies them there. The pass ends at the
//      Amount-th accepted candidate; its end is where the jitter draws begin,
//      reached from the copy of the source saved for its block. A second
//      pass formats blocks of table rows with their jitter draws.
// Jitter stretches per block are known in advance (output/row_block.h), so
// every block is independent once produced. Into a regular file (written
// through its temporary file) each worker writes the block it formatted at
// the offset the sizes of the earlier blocks give, several at once; into
// memory or a file that cannot seek, the calling thread writes the blocks in
// order. The result is the same for every thread count.
//
// Memory: a fixed number of slots per thread carries the blocks, so the
// buffers do not grow with Amount; only the table of C and A does, and only
// up to the memory budget: past it, the first pass keeps nothing but the
// place where the jitter draws begin (and where a part's first row is), and
// further passes generate the rows again window by window.
//
// A part of a run (FirstRow, EndRow): E moves both positions to the part's
// first row (the rows' by arithmetic, the jitter's past the earlier rows,
// going through the range rows among them); C and A run the first pass over
// every row and write only the part's rows, having gone through the earlier
// range rows' jitter draws.
#ifndef GROUPSYNTH_ENGINE_GROUP_PIPELINE_H_
#define GROUPSYNTH_ENGINE_GROUP_PIPELINE_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "generate/distributions.h"
#include "output/group_file.h"
#include "output/row_format.h"
#include "random/draw_producer.h"

namespace groupsynth {

struct GroupRequest {
  std::int32_t Amount = 0;
  std::int32_t Dimensions = 0;
  Distribution Letter = Distribution::Equally;  // the distribution chosen
  float RangePercentage = 0.0f;
  std::uint32_t Seed = 0;
  int Threads = 1;  // 1: everything on the calling thread
  // Block sizes; 0 chooses them from the row width. Tests set small ones to
  // make many blocks of few rows.
  std::int64_t RowsPerBlock = 0;
  std::int64_t CandidatesPerBlock = 0;
  // C and A: the workers produce the draws of their own blocks, from copies
  // of the source that the producer moves on by StrideDraws each. Pays when
  // that move is a cheap jump; the bytes are the same either way.
  bool ParallelDraws = DrawProducerJumpsCheaply;
  // The rows written: [FirstRow, EndRow) of the run's Amount rows (EndRow
  // < 0: to the last), each with its row number and range rule in the whole
  // run, so that the parts of a run concatenated give the whole run's bytes.
  std::int64_t FirstRow = 0;
  std::int64_t EndRow = -1;
  // C and A: the bytes the table may take. When rows 0 to EndRow - 1 need
  // more (MeasureGroupTable), they are not kept: the first pass only counts
  // them, and further passes generate them again, a window of at most this
  // many bytes of rows at a time, while they are written.
  std::int64_t MemoryBudget = std::int64_t{1} << 30;
  // The smallest window, whatever the budget: each window is a pass of its
  // own, which evaluates a few blocks of candidates past the window's end in
  // vain. Tests set a small one to make many windows.
  std::int64_t MinWindowBytes = std::int64_t{4} << 20;
  // The format of the rows; the bytes before them (its header) are written
  // first, for the rows [FirstRow, EndRow) (see output/row_format.h).
  RowFormat Format = RowFormat::Group;
  // When set, the rows written so far are added to it block by block.
  std::atomic<std::int64_t>* RowsWritten = nullptr;
};

// Where the lines go: the group file, or (for tests and benchmarks) memory.
struct GroupSink {
  GroupFile* File = nullptr;
  std::string* Memory = nullptr;
};

enum class GroupStatus {
  Complete,
  RetriesExhausted,  // FailedRow found no accepted candidate
  OutOfMemory,
  WriteFailed,    // Error says why; the file is abandoned
  ThreadsFailed,  // a thread could not be started; Error says why
};

struct GroupOutcome {
  GroupStatus Status = GroupStatus::Complete;
  std::int64_t FailedRow = -1;  // zero-based
  std::string Error;
};

// An upper bound of the memory the pipeline's buffers take with `threads`
// threads, beside any kept rows. Every buffer holds at least one row (its
// draws, values and text, under 64 bytes a value), so very wide rows make
// the buffers, not the table, what limits a run.
// REQUIRES: Dimensions >= 2, threads >= 1
std::int64_t MeasurePipelineBytes(int threads, std::int32_t Dimensions);

// Whether C or A keeps its rows from the first pass, rather than generating
// them twice: when rows 0 to EndRow - 1 fit MemoryBudget.
bool KeepsGroupRows(const GroupRequest& request);

// Generates every row and writes rows FirstRow to EndRow - 1. C and A hold
// the table of accepted rows, MeasureGroupTable(EndRow, Dimensions) bytes,
// until the last is written when KeepsGroupRows, else a window of at most
// max(MemoryBudget, MinWindowBytes) bytes of them.
// REQUIRES: Amount > 0, Dimensions >= 2, Threads >= 1,
//           0 <= FirstRow <= EndRow <= Amount (or EndRow < 0)
GroupOutcome GenerateGroupRows(const GroupRequest& request, GroupSink& sink);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_PIPELINE_H_
