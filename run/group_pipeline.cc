#include "run/group_pipeline.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <new>
#include <vector>

#include "generate/candidate_block.h"
#include "generate/draw_cursor.h"
#include "generate/draw_producer.h"
#include "output/group_row.h"
#include "output/jitter_skip.h"
#include "output/row_block.h"
#include "run/block_pipeline.h"

namespace {

// Output of about this many bytes per block of rows: large enough that a
// write and the hand-over between threads cost little, small enough that a
// block's draws, rows and text stay in a core's cache (1 MiB of L2 here)
// beside the 256 KiB table of draw fractions. Twice as large costs half as
// much again in formatting.
constexpr std::int64_t BlockBytes = std::int64_t{1} << 18;
// Draws per block of candidates when the producer makes them all.
constexpr std::int64_t CandidateBlockDraws = std::int64_t{1} << 18;
// Draws a worker produces at a time before evaluating them, so that they are
// still in the cache.
constexpr std::int64_t CandidateGroupDraws = std::int64_t{1} << 15;

std::int64_t CountRowsPerBlock(std::int32_t Dimensions) {
  const std::int64_t line = 12 + std::int64_t{10} * (Dimensions - 1);
  return std::clamp<std::int64_t>(BlockBytes / line, 1, 65536);
}

// The accepted rows of one block of candidates, table rows
// [FirstRow, FirstRow + Count). Together, in order, they are the table of C
// and A; each block's rows were allocated (and their pages touched) by the
// worker that found them, so no thread copies the whole table.
struct AcceptedRows {
  std::int64_t FirstRow = 0;
  std::int64_t Count = 0;
  std::unique_ptr<double[]> Values;  // Count rows of Dimensions values
};

struct RowSlot {
  std::int64_t First = 0;  // first row of the block
  std::int64_t Count = 0;
  const double* Values = nullptr;          // C, A: the block's rows
  std::vector<std::uint16_t> RowDraws;     // E: the rows' own draws
  std::vector<std::uint16_t> JitterDraws;  // the block's jitter stretch
  std::vector<double> Rows;                // E: the block's rows
  TextBuffer Text;
};

struct CandidateSlot {
  DrawProducer Start;  // the producer as it stood when the block was made
  std::int64_t Block = 0;  // counted from the run's first candidate
  std::int64_t FirstCandidate = 0;
  std::size_t Count = 0;
  std::vector<std::uint16_t> Draws;
  // Room for Count rows; only the pages of accepted rows are touched.
  std::unique_ptr<double[]> Rows;
  std::size_t RowsCapacity = 0;  // rows that Rows has room for
  std::vector<std::uint32_t> Accepted;  // positions within the block
  std::size_t Kept = 0;
  // The Kept accepted rows, handed to the table: Rows itself when most
  // candidates were accepted, else a copy of just the accepted rows, so that
  // a low acceptance rate does not hold room for every candidate.
  std::unique_ptr<double[]> Result;
};

bool WriteToSink(GroupSink& sink, const TextBuffer& text, std::string& error) {
  if (sink.Memory != nullptr) {
    sink.Memory->append(text.Data.get(), text.Size);
    return true;
  }
  return WriteGroupFile(*sink.File, text.Data.get(), text.Size, error);
}

// The second pass of C and A, and the only pass of E: blocks of rows
// [begin, end) with their jitter draws, formatted and written in order. For E
// (`accepted` null) the rows are generated from `rows` block by block; for C
// and A they are the accepted rows of the first pass (or of a window of the
// second), which cover [begin, end). `rows` and `jitter` stand at row
// `begin`; the bytes are written from `offset` of the file on, which moves
// past them.
bool WriteRowBlocks(const GroupRequest& request,
                    const std::vector<AcceptedRows>* accepted,
                    DrawProducer* rows, DrawProducer& jitter,
                    std::int64_t begin, std::int64_t end, GroupSink& sink,
                    std::uint64_t& offset, std::string& error) {
  const std::int32_t D = request.Dimensions;
  const std::int64_t rangeRows =
      CountRangeRows(request.Amount, request.RangePercentage);
  const std::int64_t perBlock = request.RowsPerBlock > 0
                                    ? request.RowsPerBlock
                                    : CountRowsPerBlock(D);
  std::vector<RowSlot> slots(CountPipelineSlots(request.Threads));

  // E: block k is rows [k * perBlock, (k + 1) * perBlock), with the rows'
  // own draws and the jitter draws.
  const auto produce = [&](RowSlot& slot, std::int64_t k) {
    slot.First = begin + k * perBlock;
    if (slot.First >= end) return false;
    slot.Count = std::min(perBlock, end - slot.First);
    const auto values = static_cast<std::size_t>(slot.Count * D);
    if (slot.RowDraws.size() < values) slot.RowDraws.resize(values);
    ProduceDraws(*rows, slot.RowDraws.data(), values);
    const std::uint16_t* own = slot.RowDraws.data();
    const std::int64_t first = slot.First;
    FillJitterDraws(jitter, slot.First, slot.Count, rangeRows, D,
                    [&](std::int64_t i, double* x) {
                      DrawCursor cursor{own + (i - first) * D};
                      x[0] = DrawEqually(cursor, 1.0, 100.0);
                      x[1] = DrawEqually(cursor, 1.0, 100.0);
                    },
                    slot.JitterDraws);
    return true;
  };

  // C and A: blocks walk the entries of `accepted` in order and never span
  // two of them.
  std::size_t part = 0;
  std::int64_t nextRow = begin;
  const auto produceAccepted = [&](RowSlot& slot, std::int64_t) {
    while (part < accepted->size() &&
           nextRow >= (*accepted)[part].FirstRow + (*accepted)[part].Count) {
      ++part;
    }
    if (part == accepted->size() || nextRow >= end) return false;
    const AcceptedRows& entry = (*accepted)[part];
    slot.First = nextRow;
    slot.Count = std::min({perBlock, entry.FirstRow + entry.Count - nextRow,
                           end - nextRow});
    slot.Values = entry.Values.get() + (nextRow - entry.FirstRow) * D;
    nextRow += slot.Count;
    const double* values = slot.Values;
    const std::int64_t first = slot.First;
    FillJitterDraws(jitter, slot.First, slot.Count, rangeRows, D,
                    [&](std::int64_t i, double* x) {
                      const double* row = values + (i - first) * D;
                      x[0] = row[0];
                      x[1] = row[1];
                    },
                    slot.JitterDraws);
    return true;
  };

  const auto work = [&](RowSlot& slot) {
    const double* values = slot.Values;
    slot.Text.Size = 0;
    DrawCursor cursor{slot.JitterDraws.data()};
    if (accepted == nullptr && D <= MaxRowOnTheWay) {
      FormatEqualRows(slot.Text, slot.First, slot.Count, rangeRows,
                      slot.RowDraws.data(), D, cursor);
      return;
    }
    if (accepted == nullptr) {
      const auto count = static_cast<std::size_t>(slot.Count * D);
      if (slot.Rows.size() < count) slot.Rows.resize(count);
      GenerateRowsEqually(slot.RowDraws.data(),
                          static_cast<std::size_t>(slot.Count), D,
                          slot.Rows.data());
      values = slot.Rows.data();
    }
    FormatGroupRows(slot.Text, slot.First, slot.Count, rangeRows, values, D,
                    cursor);
  };

  bool written = true;
  if (sink.File != nullptr && IsGroupFileSeekable(*sink.File)) {
    // Each worker writes the block it formatted at the block's offset. The
    // file system takes such writes one at a time; at most two workers are
    // let in at once, one writing and one ready to follow, so that the rest
    // sleep instead of spinning in the kernel on the file's lock.
    std::mutex failure;
    std::counting_semaphore<2> writers(2);
    const auto measure = [&](RowSlot& slot) -> std::uint64_t {
      work(slot);
      return slot.Text.Size;
    };
    const std::uint64_t base = offset;
    const auto place = [&](RowSlot& slot, std::int64_t,
                           std::uint64_t blockOffset) {
      std::string reason;
      writers.acquire();
      const bool ok = WriteGroupFileAt(*sink.File, slot.Text.Data.get(),
                                       slot.Text.Size, base + blockOffset,
                                       reason);
      writers.release();
      if (ok) return true;
      std::lock_guard<std::mutex> lock(failure);
      if (written) error = reason;
      written = false;
      return false;
    };
    if (accepted == nullptr) {
      offset += RunPlacedBlockPipeline(request.Threads, slots, produce,
                                       measure, place);
    } else {
      offset += RunPlacedBlockPipeline(request.Threads, slots,
                                       produceAccepted, measure, place);
    }
    if (!written) AbandonGroupFile(*sink.File);
    return written;
  }

  // Memory, or a file that is not a regular file: written in order.
  const auto consume = [&](RowSlot& slot, std::int64_t) {
    written = WriteToSink(sink, slot.Text, error);
    return written;
  };
  if (accepted == nullptr) {
    RunBlockPipeline(request.Threads, slots, produce, work, consume);
  } else {
    RunBlockPipeline(request.Threads, slots, produceAccepted, work, consume);
  }
  return written;
}

// Where a pass over the candidates of C or A stood when it reached a row:
// enough for a later pass to go on from there without the candidates before.
struct CandidateResume {
  DrawProducer Start;        // the source at the start of block Block
  std::int64_t Block = 0;    // blocks counted from the run's first candidate
  std::int64_t Row = 0;      // the row that the next accepted candidate gives
  std::size_t Skip = 0;      // accepted candidates of block Block before it
  std::int64_t LastAccepted = -1;  // the candidate that gave row Row - 1
};

struct CandidatePass {
  CandidateResume From;        // where the pass begins
  std::int64_t StopRow = 0;    // it ends when row StopRow - 1 is found
  // Keeps the accepted rows of the blocks that hold rows below KeepEnd; an
  // entry may begin with rows of an earlier pass (before From.Row).
  std::vector<AcceptedRows>* Accepted = nullptr;
  std::int64_t KeepEnd = 0;
  // Set where the jitter draws begin: after the candidate of row StopRow - 1,
  // which is the last row when StopRow is Amount.
  DrawProducer* Jitter = nullptr;
  // Set to where the pass stood when it reached row MarkRow.
  std::int64_t MarkRow = -1;
  CandidateResume* Mark = nullptr;
  // When set, called on the calling thread with the rows found so far
  // whenever Accepted holds FlushRows rows or more, and at the end; Accepted
  // is emptied after each call. False stops the pass. The workers go on with
  // the blocks in their slots meanwhile, so no pipeline is started again.
  std::function<bool(std::int64_t rowsFound)> Flush;
  std::int64_t FlushRows = 0;
};

// A pass over the candidates of C and A, on the workers, from pass.From
// until StopRow rows are found. The first pass goes from the start to Amount
// and finds where the jitter draws begin; a run that does not keep its rows
// makes further passes over windows of rows. Returns false with `failedRow`
// set when a row finds no accepted candidate.
//
// Blocks are consecutive stretches of candidates. With ParallelDraws, each
// block is a fixed stretch of StrideDraws draws: the producer only moves its
// copy of the source on by that stride, and the worker produces the block's
// draws itself from the copy, so the draws are made on every worker at once.
// Otherwise the producer makes every draw. Either way a block holds the
// candidates that start within it, and the consumer takes them in order.
bool CollectAcceptedRows(const GroupRequest& request,
                         const CandidatePass& pass, std::int64_t& failedRow) {
  const std::int32_t D = request.Dimensions;
  const std::int64_t K = MeasureCandidateDraws(request.Letter, D);
  const std::int64_t perBlock =
      request.CandidatesPerBlock > 0
          ? request.CandidatesPerBlock
          : std::max<std::int64_t>(1, CandidateBlockDraws / K);
  const bool parallelDraws = request.ParallelDraws;
  const auto stride = static_cast<std::int64_t>(StrideDraws);
  std::vector<CandidateSlot> slots(CountPipelineSlots(request.Threads));
  DrawProducer source = pass.From.Start;

  const auto produce = [&](CandidateSlot& slot, std::int64_t local) {
    const std::int64_t k = pass.From.Block + local;
    slot.Start = source;
    slot.Block = k;
    if (parallelDraws) {
      // Candidates whose first draw lies in [k * stride, (k + 1) * stride).
      const std::int64_t begin = (k * stride + K - 1) / K;
      const std::int64_t end = ((k + 1) * stride + K - 1) / K;
      slot.FirstCandidate = begin;
      slot.Count = static_cast<std::size_t>(end - begin);
      JumpDrawProducer(source);
      return true;
    }
    slot.FirstCandidate = k * perBlock;
    slot.Count = static_cast<std::size_t>(perBlock);
    const auto draws = static_cast<std::size_t>(perBlock * K);
    if (slot.Draws.size() < draws) slot.Draws.resize(draws);
    ProduceDraws(source, slot.Draws.data(), draws);
    return true;
  };

  const auto work = [&](CandidateSlot& slot) {
    // Not value-initialised: a rejected candidate's values are overwritten
    // by the next, and untouched pages cost nothing.
    if (!slot.Rows || slot.RowsCapacity < slot.Count) {
      slot.Rows.reset(new double[slot.Count * static_cast<std::size_t>(D)]);
      slot.RowsCapacity = slot.Count;
    }
    if (slot.Accepted.size() < slot.Count) slot.Accepted.resize(slot.Count);
    const auto width = static_cast<std::size_t>(D);
    const auto handOver = [&] {
      if (2 * slot.Kept >= slot.Count) {
        slot.Result = std::move(slot.Rows);
        slot.RowsCapacity = 0;
      } else if (slot.Kept > 0) {
        slot.Result.reset(new double[slot.Kept * width]);
        std::memcpy(slot.Result.get(), slot.Rows.get(),
                    slot.Kept * width * sizeof(double));
      }
    };
    if (!parallelDraws) {
      slot.Kept = EvaluateCandidates(slot.Draws.data(), slot.Count, D,
                                     request.Letter, slot.Rows.get(),
                                     slot.Accepted.data());
      handOver();
      return;
    }
    DrawProducer own = slot.Start;
    SkipDraws(own, static_cast<std::uint64_t>(slot.FirstCandidate * K) -
                       own.Position);
    const auto group = static_cast<std::size_t>(
        std::max<std::int64_t>(1, CandidateGroupDraws / K));
    if (slot.Draws.size() < group * static_cast<std::size_t>(K)) {
      slot.Draws.resize(group * static_cast<std::size_t>(K));
    }
    slot.Kept = 0;
    for (std::size_t done = 0; done < slot.Count;) {
      const std::size_t count = std::min(group, slot.Count - done);
      ProduceDraws(own, slot.Draws.data(),
                   count * static_cast<std::size_t>(K));
      const std::size_t kept = EvaluateCandidates(
          slot.Draws.data(), count, D, request.Letter,
          slot.Rows.get() + slot.Kept * static_cast<std::size_t>(D),
          slot.Accepted.data() + slot.Kept);
      for (std::size_t a = slot.Kept; a < slot.Kept + kept; ++a) {
        slot.Accepted[a] += static_cast<std::uint32_t>(done);
      }
      slot.Kept += kept;
      done += count;
    }
    handOver();
  };

  std::int64_t row = pass.From.Row;  // the row the next accepted gives
  std::int64_t lastAccepted = pass.From.LastAccepted;
  std::int64_t flushedRow = row;
  bool complete = false;
  const auto consume = [&](CandidateSlot& slot, std::int64_t local) {
    std::size_t a = local == 0 ? pass.From.Skip : 0;
    const std::size_t firstTaken = a;
    const std::int64_t firstRow = row;
    for (; a < slot.Kept && !complete; ++a) {
      const std::int64_t j = slot.FirstCandidate + slot.Accepted[a];
      if (j - lastAccepted - 1 >= MaxCandidatesPerRow) {
        failedRow = row;
        return false;
      }
      lastAccepted = j;
      ++row;
      if (pass.Mark != nullptr && row == pass.MarkRow) {
        *pass.Mark = {slot.Start, slot.Block, row, a + 1, j};
      }
      if (row == pass.StopRow) {
        if (pass.Jitter != nullptr) {
          *pass.Jitter = slot.Start;
          SkipDraws(*pass.Jitter, static_cast<std::uint64_t>((j + 1) * K) -
                                      pass.Jitter->Position);
        }
        complete = true;
      }
    }
    if (pass.Accepted != nullptr && a > firstTaken &&
        firstRow < pass.KeepEnd) {
      // The block's rows become part of the table (or of the window).
      pass.Accepted->push_back({firstRow - static_cast<std::int64_t>(firstTaken),
                                static_cast<std::int64_t>(a),
                                std::move(slot.Result)});
    }
    if (pass.Flush && (complete || row - flushedRow >= pass.FlushRows)) {
      if (!pass.Flush(row)) return false;
      pass.Accepted->clear();
      flushedRow = row;
    }
    if (complete) return false;
    const auto end = slot.FirstCandidate + static_cast<std::int64_t>(slot.Count);
    if (end - lastAccepted - 1 >= MaxCandidatesPerRow) {
      failedRow = row;
      return false;
    }
    return true;
  };

  RunBlockPipeline(request.Threads, slots, produce, work, consume);
  return complete;
}

// x[0] and x[1] of the rows held in `accepted`, asked for in increasing
// order of row.
struct AcceptedLookup {
  const std::vector<AcceptedRows>* Accepted;
  std::int32_t Dimensions;
  std::size_t* Part;  // the entry the last row was found in
  void operator()(std::int64_t i, double* x) const {
    while ((*Accepted)[*Part].FirstRow + (*Accepted)[*Part].Count <= i) {
      ++*Part;
    }
    const AcceptedRows& entry = (*Accepted)[*Part];
    const double* row = entry.Values.get() + (i - entry.FirstRow) * Dimensions;
    x[0] = row[0];
    x[1] = row[1];
  }
};

// E: moves `rows` and `jitter` from row 0 to row `begin`. The range rows
// among the rows before are generated again for their first two values.
void SkipEqualRows(DrawProducer& rows, DrawProducer& jitter,
                   std::int64_t begin, std::int64_t rangeRows,
                   std::int32_t D) {
  DrawProducer own = rows;
  std::vector<std::uint16_t> draws(static_cast<std::size_t>(D));
  SkipJitterDraws(jitter, 0, begin, rangeRows, D,
                  [&](std::int64_t, double* x) {
                    ProduceDraws(own, draws.data(), draws.size());
                    DrawCursor cursor{draws.data()};
                    x[0] = DrawEqually(cursor, 1.0, 100.0);
                    x[1] = DrawEqually(cursor, 1.0, 100.0);
                  });
  SkipDraws(rows, static_cast<std::uint64_t>(begin) *
                      static_cast<std::uint64_t>(D));
}

std::int64_t FindEndRow(const GroupRequest& request) {
  return request.EndRow < 0 ? request.Amount : request.EndRow;
}

}  // namespace

bool KeepsGroupRows(const GroupRequest& request) {
  const std::int64_t bytes = MeasureGroupTable(
      static_cast<std::int32_t>(FindEndRow(request)), request.Dimensions);
  return bytes >= 0 && bytes <= request.MemoryBudget;
}

GroupOutcome GenerateGroupRows(const GroupRequest& request, GroupSink& sink) {
  GroupOutcome outcome;
  const std::int32_t D = request.Dimensions;
  const std::int64_t begin = request.FirstRow;
  const std::int64_t end = FindEndRow(request);
  const std::int64_t rangeRows =
      CountRangeRows(request.Amount, request.RangePercentage);
  std::uint64_t offset = 0;
  try {
    DrawProducer source;
    SeedDrawProducer(source, request.Seed);
    DrawProducer jitter;
    if (request.Letter == Distribution::Equally) {
      jitter = source;
      SkipDraws(jitter, static_cast<std::uint64_t>(request.Amount) *
                            static_cast<std::uint64_t>(request.Dimensions));
      if (begin > 0) SkipEqualRows(source, jitter, begin, rangeRows, D);
      if (!WriteRowBlocks(request, nullptr, &source, jitter, begin, end, sink,
                          offset, outcome.Error)) {
        outcome.Status = GroupStatus::WriteFailed;
      }
      return outcome;
    }

    const bool keep = KeepsGroupRows(request);
    std::vector<AcceptedRows> accepted;
    CandidatePass first;
    first.From.Start = source;
    first.StopRow = request.Amount;
    first.Accepted = keep ? &accepted : nullptr;
    first.KeepEnd = end;
    first.Jitter = &jitter;
    CandidateResume atBegin = first.From;
    first.MarkRow = begin;
    first.Mark = &atBegin;
    if (!CollectAcceptedRows(request, first, outcome.FailedRow)) {
      outcome.Status = GroupStatus::RetriesExhausted;
      return outcome;
    }
    if (begin >= end) return outcome;  // an empty part
    std::size_t part = 0;
    const AcceptedLookup lookup{&accepted, D, &part};
    if (keep) {
      SkipJitterDraws(jitter, 0, begin, rangeRows, D, lookup);
      if (!WriteRowBlocks(request, &accepted, nullptr, jitter, begin, end,
                          sink, offset, outcome.Error)) {
        outcome.Status = GroupStatus::WriteFailed;
      }
      return outcome;
    }

    // The rows do not fit: generate them again, holding a window of them at
    // a time. First the range rows before the part, if any, whose first two
    // values decide how many jitter draws they take; then, after the plain
    // rows before the part are skipped, the part's rows from the place the
    // first pass marked.
    const std::int64_t window = std::max<std::int64_t>(
        1, std::max(request.MemoryBudget, request.MinWindowBytes) /
               MeasureGroupTable(1, D));
    const std::int64_t rangeBefore = std::min(begin, rangeRows);
    std::int64_t jitterRow = 0;  // the row whose jitter draws `jitter` is at
    bool written = true;
    CandidatePass again;
    again.Accepted = &accepted;
    again.FlushRows = window;
    if (rangeBefore > 0) {
      again.From = first.From;
      again.StopRow = again.KeepEnd = rangeBefore;
      again.Flush = [&](std::int64_t rowsFound) {
        part = 0;
        SkipJitterDraws(jitter, jitterRow, rowsFound, rangeRows, D, lookup);
        jitterRow = rowsFound;
        return true;
      };
      if (!CollectAcceptedRows(request, again, outcome.FailedRow)) {
        outcome.Status = GroupStatus::RetriesExhausted;
        return outcome;
      }
      accepted.clear();
    }
    SkipJitterDraws(jitter, jitterRow, begin, rangeRows, D, lookup);
    jitterRow = begin;
    again.From = atBegin;
    again.StopRow = again.KeepEnd = end;
    again.Flush = [&](std::int64_t rowsFound) {
      written = WriteRowBlocks(request, &accepted, nullptr, jitter, jitterRow,
                               rowsFound, sink, offset, outcome.Error);
      jitterRow = rowsFound;
      return written;
    };
    const bool complete =
        CollectAcceptedRows(request, again, outcome.FailedRow);
    if (!written) {
      outcome.Status = GroupStatus::WriteFailed;
    } else if (!complete) {
      outcome.Status = GroupStatus::RetriesExhausted;
    }
  } catch (const std::bad_alloc&) {
    outcome.Status = GroupStatus::OutOfMemory;
  }
  return outcome;
}
