#include "engine/group_pipeline.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore>
#include <system_error>
#include <vector>

#include "engine/block_pipeline.h"
#include "generate/candidate_block.h"
#include "generate/jitter.h"
#include "output/group_row.h"
#include "output/row_block.h"
#include "random/draw_cursor.h"
#include "random/draw_producer.h"

namespace groupsynth {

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
  DrawProducer Start;      // the producer as it stood when the block was made
  std::int64_t Block = 0;  // counted from the run's first candidate
  std::int64_t FirstCandidate = 0;
  std::size_t Count = 0;
  std::vector<std::uint16_t> Draws;
  // Room for Count rows, reused from block to block; the accepted rows come
  // first.
  std::unique_ptr<double[]> Rows;
  std::size_t RowsCapacity = 0;         // rows that Rows has room for
  std::vector<std::uint32_t> Accepted;  // positions within the block
  std::size_t Kept = 0;
  std::size_t Taken = 0;  // accepted rows that go into the table
};

bool WriteToSink(GroupSink& sink, const char* bytes, std::size_t size,
                 std::string& error) {
  if (sink.Memory != nullptr) {
    sink.Memory->append(bytes, size);
    return true;
  }
  return WriteGroupFile(*sink.File, bytes, size, error);
}

bool WriteToSink(GroupSink& sink, const TextBuffer& text, std::string& error) {
  return WriteToSink(sink, text.Data.get(), text.Size, error);
}

void CountRowsWritten(const GroupRequest& request, std::int64_t rows) {
  if (request.RowsWritten != nullptr) {
    request.RowsWritten->fetch_add(rows, std::memory_order_relaxed);
  }
}

// The second pass of C and A, and the only pass of E: blocks of rows
// [begin, end) with their jitter draws, formatted and written in order. For E
// (`table` null) the rows are generated from `rows` block by block; for C
// and A they are in the table of the first pass, or of a window of rows
// generated again, whose row 0 is row `tableFirst`. `rows` and `jitter`
// stand at row `begin`; the bytes are written from `offset` of the file on,
// which moves past them.
bool WriteRowBlocks(const GroupRequest& request, const GroupTable* table,
                    std::int64_t tableFirst, DrawProducer* rows,
                    DrawProducer& jitter, std::int64_t begin, std::int64_t end,
                    GroupSink& sink, std::uint64_t& offset,
                    std::string& error) {
  const std::int32_t D = request.Dimensions;
  const std::int64_t rangeRows =
      CountRangeRows(request.Amount, request.RangePercentage);
  const std::int64_t perBlock =
      request.RowsPerBlock > 0 ? request.RowsPerBlock : CountRowsPerBlock(D);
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
    FillJitterDraws(
        jitter, slot.First, slot.Count, rangeRows, D,
        [&](std::int64_t i, double* x) {
          DrawCursor cursor{own + (i - first) * D};
          x[0] = DrawEqually(cursor, 1.0, 100.0);
          x[1] = DrawEqually(cursor, 1.0, 100.0);
        },
        slot.JitterDraws);
    return true;
  };

  // C and A: block k is rows [begin + k * perBlock, begin + (k + 1) *
  // perBlock).
  const auto produceFromTable = [&](RowSlot& slot, std::int64_t k) {
    slot.First = begin + k * perBlock;
    if (slot.First >= end) return false;
    slot.Count = std::min(perBlock, end - slot.First);
    slot.Values = RowOf(*table, slot.First - tableFirst);
    FillJitterDraws(
        jitter, slot.First, slot.Count, rangeRows, D,
        [&](std::int64_t i, double* x) {
          const double* row = RowOf(*table, i - tableFirst);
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
    if (table == nullptr && D <= MaxRowOnTheWay) {
      FormatEqualRows(request.Format, slot.Text, slot.First, slot.Count,
                      rangeRows, slot.RowDraws.data(), D, cursor);
      return;
    }
    if (table == nullptr) {
      const auto count = static_cast<std::size_t>(slot.Count * D);
      if (slot.Rows.size() < count) slot.Rows.resize(count);
      GenerateRowsEqually(slot.RowDraws.data(),
                          static_cast<std::size_t>(slot.Count), D,
                          slot.Rows.data());
      values = slot.Rows.data();
    }
    FormatGroupRows(request.Format, slot.Text, slot.First, slot.Count,
                    rangeRows, values, D, cursor);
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
      const bool ok =
          WriteGroupFileAt(*sink.File, slot.Text.Data.get(), slot.Text.Size,
                           base + blockOffset, reason);
      writers.release();
      if (ok) {
        CountRowsWritten(request, slot.Count);
        return true;
      }
      std::lock_guard<std::mutex> lock(failure);
      if (written) error = reason;
      written = false;
      return false;
    };
    if (table == nullptr) {
      offset += RunPlacedBlockPipeline(request.Threads, slots, produce, measure,
                                       place);
    } else {
      offset += RunPlacedBlockPipeline(request.Threads, slots, produceFromTable,
                                       measure, place);
    }
    if (!written) AbandonGroupFile(*sink.File);
    return written;
  }

  // Memory, or a file that is not a regular file: written in order.
  const auto consume = [&](RowSlot& slot, std::int64_t) {
    written = WriteToSink(sink, slot.Text, error);
    if (written) CountRowsWritten(request, slot.Count);
    return written;
  };
  if (table == nullptr) {
    RunBlockPipeline(request.Threads, slots, produce, work, consume);
  } else {
    RunBlockPipeline(request.Threads, slots, produceFromTable, work, consume);
  }
  return written;
}

// Where a pass over the candidates of C or A stood when it reached a row:
// enough for a later pass to go on from there without the candidates before.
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
};

// A pass over the candidates of C and A from pass.From until StopRow rows
// are found. The first pass goes from the start to Amount and finds where
// the jitter draws begin; a run that does not keep its rows makes further
// passes over windows of rows. Returns false with `failedRow` set when a row
// finds no accepted candidate.
//
// Blocks are consecutive stretches of candidates. With ParallelDraws, each
// block is a fixed stretch of StrideDraws draws: the producer only moves its
// copy of the source on by that stride, and the worker produces the block's
// draws itself from the copy, so the draws are made on every worker at once.
// Otherwise the producer makes every draw. Either way a block holds the
// candidates that start within it. The blocks' accepted counts, in order,
// give each block its first table row; the worker that evaluated a block
// copies its rows there itself, so the table is filled (and its pages
// touched) by all workers at once.
bool CollectAcceptedRows(const GroupRequest& request, const CandidatePass& pass,
                         std::int64_t& failedRow) {
  const std::int32_t D = request.Dimensions;
  const auto width = static_cast<std::size_t>(D);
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

  // Evaluates the block's candidates; its size is the number accepted.
  const auto work = [&](CandidateSlot& slot) -> std::uint64_t {
    // Not value-initialised: a rejected candidate's values are overwritten
    // by the next one.
    if (!slot.Rows || slot.RowsCapacity < slot.Count) {
      slot.Rows.reset(new double[slot.Count * width]);
      slot.RowsCapacity = slot.Count;
    }
    if (slot.Accepted.size() < slot.Count) slot.Accepted.resize(slot.Count);
    if (!parallelDraws) {
      slot.Kept =
          EvaluateCandidates(slot.Draws.data(), slot.Count, D, request.Letter,
                             slot.Rows.get(), slot.Accepted.data());
      return slot.Kept;
    }
    // Produce and evaluate a few candidates at a time, so that the draws are
    // still in the cache when they are read.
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
      ProduceDraws(own, slot.Draws.data(), count * static_cast<std::size_t>(K));
      const std::size_t kept =
          EvaluateCandidates(slot.Draws.data(), count, D, request.Letter,
                             slot.Rows.get() + slot.Kept * width,
                             slot.Accepted.data() + slot.Kept);
      for (std::size_t a = slot.Kept; a < slot.Kept + kept; ++a) {
        slot.Accepted[a] += static_cast<std::uint32_t>(done);
      }
      slot.Kept += kept;
      done += count;
    }
    return slot.Kept;
  };

  // In order: the retry limit, and the end of the pass at row StopRow - 1.
  // Accepted candidate a of a block whose offset is `first` gives row
  // base + first + a; block 0 of the pass begins with From.Skip candidates
  // of earlier rows.
  const std::int64_t base =
      pass.From.Row - static_cast<std::int64_t>(pass.From.Skip);
  std::int64_t lastAccepted = pass.From.LastAccepted;
  bool complete = false;
  bool failed = false;
  const auto arrange = [&](CandidateSlot& slot, std::int64_t local,
                           std::uint64_t first) {
    const std::int64_t found = base + static_cast<std::int64_t>(first);
    slot.Taken = 0;
    for (std::size_t a = local == 0 ? pass.From.Skip : 0; a < slot.Kept; ++a) {
      const std::int64_t j = slot.FirstCandidate + slot.Accepted[a];
      const std::int64_t row = found + static_cast<std::int64_t>(a);
      if (j - lastAccepted - 1 >= MaxCandidatesPerRow) {
        failedRow = row;
        failed = true;
        return false;
      }
      lastAccepted = j;
      slot.Taken = a + 1;
      if (pass.Mark != nullptr && row + 1 == pass.MarkRow) {
        *pass.Mark = {slot.Start, slot.Block, row + 1, a + 1, j};
      }
      if (row + 1 == pass.StopRow) {
        if (pass.Jitter != nullptr) {
          *pass.Jitter = slot.Start;
          SkipDraws(*pass.Jitter, static_cast<std::uint64_t>((j + 1) * K) -
                                      pass.Jitter->Position);
        }
        complete = true;
        return false;
      }
    }
    const auto end =
        slot.FirstCandidate + static_cast<std::int64_t>(slot.Count);
    if (end - lastAccepted - 1 >= MaxCandidatesPerRow) {
      failedRow = found + static_cast<std::int64_t>(slot.Kept);
      failed = true;
      return false;
    }
    return true;
  };

  // Copies the block's rows that fall in the table.
  const auto place = [&](CandidateSlot& slot, std::int64_t,
                         std::uint64_t first) {
    if (pass.Table == nullptr) return true;
    const std::int64_t row = base + static_cast<std::int64_t>(first);
    const std::int64_t from = std::max(row, pass.TableFirst);
    const std::int64_t to =
        std::min(row + static_cast<std::int64_t>(slot.Taken),
                 pass.TableFirst + pass.Table->Amount);
    if (from < to) {
      std::memcpy(RowOf(*pass.Table, from - pass.TableFirst),
                  slot.Rows.get() + (from - row) * D,
                  static_cast<std::size_t>(to - from) * width * sizeof(double));
    }
    return true;
  };

  RunPlacedBlockPipeline(request.Threads, slots, produce, work, arrange, place);
  return complete && !failed;
}

// x[0] and x[1] of the rows held in a table whose row 0 is row `First`.
struct TableLookup {
  const GroupTable* Table;
  std::int64_t First;
  void operator()(std::int64_t i, double* x) const {
    const double* row = RowOf(*Table, i - First);
    x[0] = row[0];
    x[1] = row[1];
  }
};

// E: moves `rows` and `jitter` from row 0 to row `begin`. The range rows
// among the rows before are generated again for their first two values.
void SkipEqualRows(DrawProducer& rows, DrawProducer& jitter, std::int64_t begin,
                   std::int64_t rangeRows, std::int32_t D) {
  DrawProducer own = rows;
  std::vector<std::uint16_t> draws(static_cast<std::size_t>(D));
  SkipJitterDraws(jitter, 0, begin, rangeRows, D, [&](std::int64_t, double* x) {
    ProduceDraws(own, draws.data(), draws.size());
    DrawCursor cursor{draws.data()};
    x[0] = DrawEqually(cursor, 1.0, 100.0);
    x[1] = DrawEqually(cursor, 1.0, 100.0);
  });
  SkipDraws(rows,
            static_cast<std::uint64_t>(begin) * static_cast<std::uint64_t>(D));
}

std::int64_t FindEndRow(const GroupRequest& request) {
  return request.EndRow < 0 ? request.Amount : request.EndRow;
}

// Writes the bytes that stand before the rows (the format's header) at the
// start of the sink, and moves `offset` past them. Called once the rows are
// sure to follow, so that a run that fails before writing leaves nothing on
// standard output either.
bool WriteFileStart(const GroupRequest& request, GroupSink& sink,
                    std::uint64_t& offset, std::string& error) {
  const std::int64_t begin = request.FirstRow;
  const std::string start = FormatFileStart(
      request.Format, FindEndRow(request) - begin, begin, request.Dimensions);
  if (!WriteToSink(sink, start.data(), start.size(), error)) return false;
  offset += start.size();
  return true;
}

}  // namespace

std::int64_t MeasurePipelineBytes(int threads, std::int32_t Dimensions) {
  const auto slots = static_cast<std::int64_t>(CountPipelineSlots(threads));
  // A block of ordinary rows stays within a few MiB; a block of one very
  // wide row takes what the row takes.
  const std::int64_t perSlot =
      (std::int64_t{4} << 20) + 64 * static_cast<std::int64_t>(Dimensions);
  return slots * perSlot;
}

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
      if (!WriteFileStart(request, sink, offset, outcome.Error) ||
          !WriteRowBlocks(request, nullptr, 0, &source, jitter, begin, end,
                          sink, offset, outcome.Error)) {
        outcome.Status = GroupStatus::WriteFailed;
      }
      return outcome;
    }

    const bool keep = KeepsGroupRows(request);
    GroupTable table;
    if (keep && end > 0 &&
        !AllocateGroupTable(table, static_cast<std::int32_t>(end), D)) {
      outcome.Status = GroupStatus::OutOfMemory;
      return outcome;
    }
    CandidatePass first;
    first.From.Start = source;
    first.StopRow = request.Amount;
    first.Table = keep && end > 0 ? &table : nullptr;
    first.Jitter = &jitter;
    CandidateResume atBegin = first.From;
    first.MarkRow = begin;
    first.Mark = &atBegin;
    if (!CollectAcceptedRows(request, first, outcome.FailedRow)) {
      outcome.Status = GroupStatus::RetriesExhausted;
      return outcome;
    }
    if (!WriteFileStart(request, sink, offset, outcome.Error)) {
      outcome.Status = GroupStatus::WriteFailed;
      return outcome;
    }
    if (begin >= end) return outcome;  // an empty part
    if (keep) {
      SkipJitterDraws(jitter, 0, begin, rangeRows, D, TableLookup{&table, 0});
      if (!WriteRowBlocks(request, &table, 0, nullptr, jitter, begin, end, sink,
                          offset, outcome.Error)) {
        outcome.Status = GroupStatus::WriteFailed;
      }
      return outcome;
    }

    // The rows do not fit: generate them again, a window of rows at a time,
    // from the first row when range rows come before the part (their first
    // two values decide how many jitter draws they take), else from the
    // part's first row, whose place the first pass marked. Each window is a
    // pass of its own, which evaluates a few blocks past its end in vain.
    const std::int64_t rowBytes = MeasureGroupTable(1, D);
    const std::int64_t window = std::max<std::int64_t>(
        1, std::max(request.MemoryBudget, request.MinWindowBytes) / rowBytes);
    CandidateResume from =
        std::min(begin, rangeRows) > 0 ? first.From : atBegin;
    std::int64_t jitterRow = 0;  // the row whose jitter draws `jitter` is at
    if (!AllocateGroupTable(
            table, static_cast<std::int32_t>(std::min(window, end - from.Row)),
            D)) {
      outcome.Status = GroupStatus::OutOfMemory;
      return outcome;
    }
    while (from.Row < end) {
      CandidatePass pass;
      pass.From = from;
      pass.StopRow = std::min(end, from.Row + window);
      pass.Table = &table;
      pass.TableFirst = from.Row;
      CandidateResume next;
      pass.MarkRow = pass.StopRow;
      pass.Mark = &next;
      if (!CollectAcceptedRows(request, pass, outcome.FailedRow)) {
        outcome.Status = GroupStatus::RetriesExhausted;
        return outcome;
      }
      const TableLookup lookup{&table, from.Row};
      const std::int64_t skipEnd = std::min(begin, pass.StopRow);
      if (jitterRow < skipEnd) {
        SkipJitterDraws(jitter, jitterRow, skipEnd, rangeRows, D, lookup);
        jitterRow = skipEnd;
      }
      if (pass.StopRow > begin) {
        if (!WriteRowBlocks(request, &table, from.Row, nullptr, jitter,
                            jitterRow, pass.StopRow, sink, offset,
                            outcome.Error)) {
          outcome.Status = GroupStatus::WriteFailed;
          return outcome;
        }
        jitterRow = pass.StopRow;
      }
      from = next;
      if (from.Row < begin && from.Row >= rangeRows) {
        // Only plain rows are left before the part: skip to its first row.
        SkipJitterDraws(jitter, jitterRow, begin, rangeRows, D, lookup);
        jitterRow = begin;
        from = atBegin;
      }
    }
  } catch (const std::bad_alloc&) {
    outcome.Status = GroupStatus::OutOfMemory;
  } catch (const std::system_error& failure) {
    // A thread could not be started; the pipeline has stopped the others.
    outcome.Status = GroupStatus::ThreadsFailed;
    outcome.Error = failure.what();
  }
  return outcome;
}

}  // namespace groupsynth
