// A pass over the candidates of C and A: candidate j reads draws
// [j * K, (j + 1) * K) (K = MeasureCandidateDraws, generate/distributions.h),
// and the accepted ones, in order, are the rows. The first pass goes from the
// start to the Amount-th accepted candidate, whose end is where the jitter
// draws begin; a run that does not keep its rows makes further passes over
// windows of rows (engine/group_pipeline.cc).
//
// Blocks are consecutive stretches of candidates. With ParallelDraws, each
// block is a fixed stretch of StrideDraws draws (a multiple of it for
// candidates longer than that): the producer only moves its
// copy of the source on by that stride, and the worker produces the block's
// draws itself from the copy, so the draws are made on every worker at once.
// Otherwise the producer makes every draw. Either way a block holds the
// candidates that start within it. The blocks' accepted counts, in order,
// give each block its first table row; the worker that evaluated a block
// copies its rows there itself, so the table is filled (and its pages
// touched) by all workers at once.
#ifndef GROUPSYNTH_ENGINE_CANDIDATE_PASS_H_
#define GROUPSYNTH_ENGINE_CANDIDATE_PASS_H_

#include <atomic>
#include <cstdint>

#include "engine/group_pipeline.h"
#include "generate/distributions.h"
#include "random/draw_producer.h"

namespace groupsynth {

// Where a pass over the candidates stood when it reached a row: enough for a
// later pass to go on from there without the candidates before.
struct CandidateResume {
  DrawProducer Start;      // the source at the start of block Block
  std::int64_t Block = 0;  // blocks counted from the run's first candidate
  std::int64_t Row = 0;    // the row that the next accepted candidate gives
  std::size_t Skip = 0;    // accepted candidates of block Block before it
  std::int64_t LastAccepted = -1;  // the candidate that gave row Row - 1
};

struct CandidatePass {
  CandidateResume From;      // where the pass begins
  std::int64_t StopRow = 0;  // it ends when row StopRow - 1 is found
  // Receives the rows [TableFirst, TableFirst + Table->Amount) that the pass
  // finds; null keeps no row.
  GroupTable* Table = nullptr;
  std::int64_t TableFirst = 0;
  // Set where the jitter draws begin: after the candidate of row StopRow - 1,
  // which is the last row when StopRow is Amount.
  DrawProducer* Jitter = nullptr;
  // Set to where the pass stood when it reached row MarkRow.
  std::int64_t MarkRow = -1;
  CandidateResume* Mark = nullptr;
  // When set, the candidates evaluated are added to Evaluated block by
  // block, and Expected is set, block by block in order, to the candidates
  // the pass will take by the acceptance rate so far.
  std::atomic<std::int64_t>* Evaluated = nullptr;
  std::atomic<std::int64_t>* Expected = nullptr;
};

// A row that found no accepted candidate: the row (zero-based) and the
// candidates it tried.
struct RowFailure {
  std::int64_t Row = -1;
  std::int64_t Tries = 0;
};

// Runs the pass until StopRow rows are found. Returns false with `failure`
// set when a row finds no accepted candidate within the run's limit
// (CountMaxTries). A stage's std::bad_alloc, or the std::system_error of a
// thread that cannot start, is rethrown once the pipeline has stopped.
// REQUIRES: request.Run.Distribution is C or A; pass.From is the start of the
//           run's candidates (Start seeded, the rest default) or where a
//           pass over them stood at row From.Row (a Mark, or the place an
//           index gives); pass.StopRow > pass.From.Row; Table, when set,
//           has request.Run.ValuesPerRow columns
bool CollectAcceptedRows(const GroupRequest& request, const CandidatePass& pass,
                         RowFailure& failure);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_CANDIDATE_PASS_H_
