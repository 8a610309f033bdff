// Generates the rows of a run and writes the group file's lines, on several
// threads, with exactly the bytes of the plain sequential order (GenerateData,
// then WriteGroupRow row by row, all from one RandomSource), for every thread
// count, memory budget and part. docs/architecture.md draws how the one draw
// sequence is shared out between threads, passes and parts; the steps are
// engine/equal_rows.h (E), engine/candidate_pass.h (the passes of C and A)
// and engine/row_writer.h (formatting and writing the blocks). The rows go
// out in the request's format (group file, csv or npy; output/row_format.h),
// all three through the same steps with the same draws.
#ifndef GROUPSYNTH_ENGINE_GROUP_PIPELINE_H_
#define GROUPSYNTH_ENGINE_GROUP_PIPELINE_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "base/compression.h"
#include "engine/candidate_index.h"
#include "engine/group_observer.h"
#include "engine/group_run.h"
#include "engine/group_sink.h"
#include "engine/run_outcome.h"
#include "generate/distributions.h"
#include "output/row_format.h"
#include "random/draw_producer.h"

namespace groupsynth {

// Which rows of the run are written: [FirstRow, EndRow) of the run's Amount
// rows (EndRow < 0: to the last), each with its row number and range rule in
// the whole run, so that the parts of a run concatenated give the whole
// run's bytes.
struct GroupPart {
  std::int64_t FirstRow = 0;
  std::int64_t EndRow = -1;
  // Whether the rows open the file: the whole run, or part 1 of its parts,
  // the one part that carries the csv header (even when it holds no rows:
  // a later part may begin at row 0 too).
  bool FirstPart = true;
};

// How the run is made: its threads, blocks and memory. They change time and
// memory only, never a byte.
struct GroupTuning {
  int Threads = 1;  // 1: everything on the calling thread
  // Block sizes; 0 chooses them from the row width. Tests set small ones to
  // make many blocks of few rows.
  std::int64_t RowsPerBlock = 0;
  std::int64_t CandidatesPerBlock = 0;
  // C and A: the workers produce the draws of their own blocks, from copies
  // of the source that the producer moves on by StrideDraws each. Pays when
  // that step is cheap; the bytes are the same either way.
  bool ParallelDraws = DrawProducerStepsCheaply;
  // C and A: the bytes the table may take. When rows 0 to EndRow - 1 need
  // more (MeasureGroupTable), they are not kept: the first pass only counts
  // them, and further passes generate them again, a window of at most this
  // many bytes of rows at a time, while they are written.
  std::int64_t MemoryBudget = std::int64_t{1} << 30;
  // The smallest window, whatever the budget: each window is a pass of its
  // own, which evaluates a few blocks of candidates past the window's end in
  // vain. Tests set a small one to make many windows.
  std::int64_t MinWindowBytes = std::int64_t{4} << 20;
};

struct GroupRequest {
  GroupRun Run;  // what decides the rows
  GroupPart Part;
  GroupTuning Tuning;
  // The format of the rows; the bytes before them (its header) are written
  // first, for the part's rows (see output/row_format.h).
  RowFormat Format = RowFormat::Group;
  // With a method: every block of the output (and what stands before the
  // rows) is compressed by the worker that formats it into a frame of its
  // own (base/compression.h), written in order, so that the output is one
  // valid stream of the uncompressed bytes.
  // REQUIRES: CompressionBuiltIn(Compress.Method)
  CompressionChoice Compress;
  // C and A: the run's index (engine/candidate_index.h), which tells where
  // every stretch of candidates' rows begin. With it no pass goes over all
  // candidates: the part generates only its own rows (from the stretch that
  // holds its first row), skips the range rows before it by the index's
  // close pairs, and finds the jitter draws' start by evaluating the one
  // stretch that holds the last row. Candidates past the index's end are
  // evaluated as without it. The rows are generated in windows of the
  // budget, never kept from an earlier pass. The bytes are the same.
  // REQUIRES: an index of this run (LoadCandidateIndex checks it)
  const CandidateIndex* Index = nullptr;
  GroupObserver Observer;
};

// The line for a row that found no accepted candidate: the row (counted
// from 1), its
// tries and, when the limit of draws cut them short of MaxCandidatesPerRow,
// the draws each took.
std::string DescribeRetriesExhausted(const GroupRequest& request,
                                     const RunOutcome& outcome);

// Whether C or A keeps its rows from the first pass, rather than generating
// them twice: when rows 0 to EndRow - 1 fit MemoryBudget and there is no
// Index (which makes that pass needless).
bool KeepsGroupRows(const GroupRequest& request);

// Generates every row and writes the part's rows, FirstRow to EndRow - 1. C
// and A hold the table of accepted rows, MeasureGroupTable(EndRow,
// ValuesPerRow) bytes, until the last is written when KeepsGroupRows, else a
// window of at most max(MemoryBudget, MinWindowBytes) bytes of them.
// REQUIRES: Run.Amount > 0, Run.ValuesPerRow >= 2, Tuning.Threads >= 1,
//           0 <= FirstRow <= EndRow <= Amount (or EndRow < 0)
// The outcome's failures are those of engine/run_outcome.h.
RunOutcome GenerateGroupRows(const GroupRequest& request, GroupSink& sink);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_PIPELINE_H_
