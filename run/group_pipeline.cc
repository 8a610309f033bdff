#include "run/group_pipeline.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <new>
#include <vector>

#include "generate/candidate_block.h"
#include "generate/draw_cursor.h"
#include "generate/draw_producer.h"
#include "output/group_row.h"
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
  std::int64_t FirstCandidate = 0;
  std::size_t Count = 0;
  std::vector<std::uint16_t> Draws;
  // Room for Count rows, reused from block to block; the accepted rows come
  // first.
  std::unique_ptr<double[]> Rows;
  std::size_t RowsCapacity = 0;  // rows that Rows has room for
  std::vector<std::uint32_t> Accepted;  // positions within the block
  std::size_t Kept = 0;
  std::size_t Taken = 0;  // accepted rows that go into the table
};

bool WriteToSink(GroupSink& sink, const TextBuffer& text, std::string& error) {
  if (sink.Memory != nullptr) {
    sink.Memory->append(text.Data.get(), text.Size);
    return true;
  }
  return WriteGroupFile(*sink.File, text.Data.get(), text.Size, error);
}

// The second pass of C and A, and the only pass of E: blocks of rows with
// their jitter draws, formatted and written in order. For E (`table` null)
// the rows are generated from `rows` block by block; for C and A they are
// the table of the first pass.
bool WriteRowBlocks(const GroupRequest& request, const GroupTable* table,
                    DrawProducer* rows, DrawProducer& jitter, GroupSink& sink,
                    std::string& error) {
  const std::int32_t D = request.Dimensions;
  const std::int64_t amount = request.Amount;
  const std::int64_t rangeRows =
      CountRangeRows(request.Amount, request.RangePercentage);
  const std::int64_t perBlock = request.RowsPerBlock > 0
                                    ? request.RowsPerBlock
                                    : CountRowsPerBlock(D);
  std::vector<RowSlot> slots(CountPipelineSlots(request.Threads));

  // E: block k is rows [k * perBlock, (k + 1) * perBlock), with the rows'
  // own draws and the jitter draws.
  const auto produce = [&](RowSlot& slot, std::int64_t k) {
    slot.First = k * perBlock;
    if (slot.First >= amount) return false;
    slot.Count = std::min(perBlock, amount - slot.First);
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

  // C and A: block k is table rows [k * perBlock, (k + 1) * perBlock).
  const auto produceFromTable = [&](RowSlot& slot, std::int64_t k) {
    slot.First = k * perBlock;
    if (slot.First >= amount) return false;
    slot.Count = std::min(perBlock, amount - slot.First);
    slot.Values = RowOf(*table, slot.First);
    FillJitterDraws(jitter, slot.First, slot.Count, rangeRows, D,
                    [&](std::int64_t i, double* x) {
                      const double* row = RowOf(*table, i);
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
      FormatEqualRows(slot.Text, slot.First, slot.Count, rangeRows,
                      slot.RowDraws.data(), D, cursor);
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
    const auto place = [&](RowSlot& slot, std::int64_t,
                           std::uint64_t offset) {
      std::string reason;
      writers.acquire();
      const bool ok = WriteGroupFileAt(*sink.File, slot.Text.Data.get(),
                                       slot.Text.Size, offset, reason);
      writers.release();
      if (ok) return true;
      std::lock_guard<std::mutex> lock(failure);
      if (written) error = reason;
      written = false;
      return false;
    };
    if (table == nullptr) {
      RunPlacedBlockPipeline(request.Threads, slots, produce, measure, place);
    } else {
      RunPlacedBlockPipeline(request.Threads, slots, produceFromTable, measure,
                             place);
    }
    if (!written) AbandonGroupFile(*sink.File);
    return written;
  }

  // Memory, or a file that is not a regular file: written in order.
  const auto consume = [&](RowSlot& slot, std::int64_t) {
    written = WriteToSink(sink, slot.Text, error);
    return written;
  };
  if (table == nullptr) {
    RunBlockPipeline(request.Threads, slots, produce, work, consume);
  } else {
    RunBlockPipeline(request.Threads, slots, produceFromTable, work, consume);
  }
  return written;
}

// The first pass of C and A: fills `table` with the accepted candidates, in
// order, until Amount rows are found, and leaves `jitter` where the jitter
// draws begin, just after the last accepted candidate. Returns false with
// `failedRow` set when a row finds no accepted candidate.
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
bool CollectAcceptedRows(const GroupRequest& request, GroupTable& table,
                         DrawProducer& source, DrawProducer& jitter,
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

  const auto produce = [&](CandidateSlot& slot, std::int64_t k) {
    slot.Start = source;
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
      slot.Kept = EvaluateCandidates(slot.Draws.data(), slot.Count, D,
                                     request.Letter, slot.Rows.get(),
                                     slot.Accepted.data());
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
      ProduceDraws(own, slot.Draws.data(),
                   count * static_cast<std::size_t>(K));
      const std::size_t kept = EvaluateCandidates(
          slot.Draws.data(), count, D, request.Letter,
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

  // In order: the retry limit, and the end of the pass at the Amount-th
  // accepted row. `first` is the table row of the block's first accepted
  // candidate.
  std::int64_t lastAccepted = -1;
  bool complete = false;
  bool failed = false;
  const auto arrange = [&](CandidateSlot& slot, std::int64_t,
                           std::uint64_t first) {
    const auto found = static_cast<std::int64_t>(first);
    slot.Taken = 0;
    for (std::size_t a = 0; a < slot.Kept; ++a) {
      const std::int64_t j = slot.FirstCandidate + slot.Accepted[a];
      if (j - lastAccepted - 1 >= MaxCandidatesPerRow) {
        failedRow = found + static_cast<std::int64_t>(a);
        failed = true;
        return false;
      }
      lastAccepted = j;
      slot.Taken = a + 1;
      if (found + static_cast<std::int64_t>(a) + 1 == request.Amount) {
        jitter = slot.Start;
        SkipDraws(jitter,
                  static_cast<std::uint64_t>((j + 1) * K) - jitter.Position);
        complete = true;
        return false;
      }
    }
    const auto end = slot.FirstCandidate + static_cast<std::int64_t>(slot.Count);
    if (end - lastAccepted - 1 >= MaxCandidatesPerRow) {
      failedRow = found + static_cast<std::int64_t>(slot.Kept);
      failed = true;
      return false;
    }
    return true;
  };

  const auto place = [&](CandidateSlot& slot, std::int64_t,
                         std::uint64_t first) {
    if (slot.Taken > 0) {
      std::memcpy(RowOf(table, static_cast<std::int64_t>(first)),
                  slot.Rows.get(), slot.Taken * width * sizeof(double));
    }
    return true;
  };

  RunPlacedBlockPipeline(request.Threads, slots, produce, work, arrange, place);
  return complete && !failed;
}

}  // namespace

GroupOutcome GenerateGroupRows(const GroupRequest& request, GroupSink& sink) {
  GroupOutcome outcome;
  try {
    DrawProducer source;
    SeedDrawProducer(source, request.Seed);
    DrawProducer jitter;
    if (request.Letter == Distribution::Equally) {
      jitter = source;
      SkipDraws(jitter, static_cast<std::uint64_t>(request.Amount) *
                            static_cast<std::uint64_t>(request.Dimensions));
      if (!WriteRowBlocks(request, nullptr, &source, jitter, sink,
                          outcome.Error)) {
        outcome.Status = GroupStatus::WriteFailed;
      }
      return outcome;
    }
    GroupTable table;
    if (!AllocateGroupTable(table, request.Amount, request.Dimensions)) {
      outcome.Status = GroupStatus::OutOfMemory;
      return outcome;
    }
    if (!CollectAcceptedRows(request, table, source, jitter,
                             outcome.FailedRow)) {
      outcome.Status = GroupStatus::RetriesExhausted;
      return outcome;
    }
    if (!WriteRowBlocks(request, &table, nullptr, jitter, sink,
                        outcome.Error)) {
      outcome.Status = GroupStatus::WriteFailed;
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
