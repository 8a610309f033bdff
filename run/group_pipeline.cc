#include "run/group_pipeline.h"

#include <algorithm>
#include <cstring>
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
// write and the hand-over between threads cost little, small enough that
// the slots of all threads stay in the caches' neighbourhood.
constexpr std::int64_t BlockBytes = std::int64_t{1} << 19;
// Draws per block of candidates.
constexpr std::int64_t CandidateBlockDraws = std::int64_t{1} << 18;

std::int64_t CountRowsPerBlock(std::int32_t Dimensions) {
  const std::int64_t line = 12 + std::int64_t{10} * (Dimensions - 1);
  return std::clamp<std::int64_t>(BlockBytes / line, 1, 65536);
}

struct RowSlot {
  std::int64_t First = 0;  // first row of the block
  std::int64_t Count = 0;
  std::vector<std::uint16_t> RowDraws;     // E: the rows' own draws
  std::vector<std::uint16_t> JitterDraws;  // the block's jitter stretch
  std::vector<double> Rows;                // E: the block's rows
  TextBuffer Text;
};

struct CandidateSlot {
  DrawProducer Start;  // the producer as it stood at the block's first draw
  std::int64_t FirstCandidate = 0;
  std::size_t Count = 0;
  std::vector<std::uint16_t> Draws;
  std::vector<double> Rows;
  std::vector<std::uint32_t> Accepted;
  std::size_t Kept = 0;
};

bool WriteToSink(GroupSink& sink, const TextBuffer& text, std::string& error) {
  if (sink.Memory != nullptr) {
    sink.Memory->append(text.Data.get(), text.Size);
    return true;
  }
  return WriteGroupFile(*sink.File, text.Data.get(), text.Size, error);
}

// The second pass of C and A, and the only pass of E: blocks of rows with
// their jitter draws, formatted and written in order. `table` is null for E,
// whose rows are generated from `rows` block by block.
bool WriteRowBlocks(const GroupRequest& request, const GroupTable* table,
                    DrawProducer* rows, DrawProducer& jitter,
                    GroupSink& sink, std::string& error) {
  const std::int32_t D = request.Dimensions;
  const std::int64_t amount = request.Amount;
  const std::int64_t rangeRows =
      CountRangeRows(request.Amount, request.RangePercentage);
  const std::int64_t perBlock = request.RowsPerBlock > 0
                                    ? request.RowsPerBlock
                                    : CountRowsPerBlock(D);
  std::vector<RowSlot> slots(CountPipelineSlots(request.Threads));

  const auto produce = [&](RowSlot& slot, std::int64_t k) {
    slot.First = k * perBlock;
    if (slot.First >= amount) return false;
    slot.Count = std::min(perBlock, amount - slot.First);
    const auto values = static_cast<std::size_t>(slot.Count * D);
    if (table == nullptr) {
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
    } else {
      FillJitterDraws(jitter, slot.First, slot.Count, rangeRows, D,
                      [&](std::int64_t i, double* x) {
                        const double* row = RowOf(*table, i);
                        x[0] = row[0];
                        x[1] = row[1];
                      },
                      slot.JitterDraws);
    }
    return true;
  };

  const auto work = [&](RowSlot& slot) {
    const double* values;
    if (table == nullptr) {
      const auto count = static_cast<std::size_t>(slot.Count * D);
      if (slot.Rows.size() < count) slot.Rows.resize(count);
      GenerateRowsEqually(slot.RowDraws.data(),
                          static_cast<std::size_t>(slot.Count), D,
                          slot.Rows.data());
      values = slot.Rows.data();
    } else {
      values = RowOf(*table, slot.First);
    }
    slot.Text.Size = 0;
    DrawCursor cursor{slot.JitterDraws.data()};
    FormatGroupRows(slot.Text, slot.First, slot.Count, rangeRows, values, D,
                    cursor);
  };

  bool written = true;
  const auto consume = [&](RowSlot& slot, std::int64_t) {
    written = WriteToSink(sink, slot.Text, error);
    return written;
  };

  RunBlockPipeline(request.Threads, slots, produce, work, consume);
  return written;
}

// The first pass of C and A: fills `table` with the accepted candidates and
// leaves `jitter` where the jitter draws begin. Returns false with
// `failedRow` set when a row finds no accepted candidate.
//
// Blocks are consecutive stretches of candidates. With ParallelDraws, each
// block is a fixed stretch of StrideDraws draws: the producer only moves its
// copy of the source on by that stride, and the worker produces the block's
// draws itself from the copy, so the draws are made on every worker at once.
// Otherwise the producer makes every draw. Either way a block holds the
// candidates that start within it, and the consumer takes them in order.
bool CollectAcceptedRows(const GroupRequest& request, GroupTable& table,
                         DrawProducer& source, DrawProducer& jitter,
                         std::int64_t& failedRow) {
  const std::int32_t D = request.Dimensions;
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

  const auto work = [&](CandidateSlot& slot) {
    if (!parallelDraws) {
      const auto values = slot.Count * static_cast<std::size_t>(D);
      if (slot.Rows.size() < values) slot.Rows.resize(values);
      if (slot.Accepted.size() < slot.Count) slot.Accepted.resize(slot.Count);
      slot.Kept = EvaluateCandidates(slot.Draws.data(), slot.Count, D,
                                     request.Letter, slot.Rows.data(),
                                     slot.Accepted.data());
      return;
    }
    // Produce and evaluate a few candidates at a time, so that the draws stay
    // in the cache between the two.
    DrawProducer own = slot.Start;
    SkipDraws(own, static_cast<std::uint64_t>(slot.FirstCandidate * K) -
                       own.Position);
    const auto group = static_cast<std::size_t>(
        std::max<std::int64_t>(1, CandidateBlockDraws / 8 / K));
    if (slot.Draws.size() < group * static_cast<std::size_t>(K)) {
      slot.Draws.resize(group * static_cast<std::size_t>(K));
    }
    slot.Kept = 0;
    for (std::size_t done = 0; done < slot.Count;) {
      const std::size_t count = std::min(group, slot.Count - done);
      // Room for the accepted rows only, which may be few (A at a high
      // dimension accepts a small share).
      const std::size_t rows = slot.Kept + count;
      if (slot.Rows.size() < rows * static_cast<std::size_t>(D)) {
        slot.Rows.resize(2 * rows * static_cast<std::size_t>(D));
      }
      if (slot.Accepted.size() < rows) slot.Accepted.resize(2 * rows);
      ProduceDraws(own, slot.Draws.data(),
                   count * static_cast<std::size_t>(K));
      const std::size_t kept = EvaluateCandidates(
          slot.Draws.data(), count, D, request.Letter,
          slot.Rows.data() + slot.Kept * static_cast<std::size_t>(D),
          slot.Accepted.data() + slot.Kept);
      for (std::size_t a = slot.Kept; a < slot.Kept + kept; ++a) {
        slot.Accepted[a] += static_cast<std::uint32_t>(done);
      }
      slot.Kept += kept;
      done += count;
    }
  };

  std::int64_t found = 0;
  std::int64_t lastAccepted = -1;
  bool complete = false;
  const auto consume = [&](CandidateSlot& slot, std::int64_t) {
    for (std::size_t a = 0; a < slot.Kept; ++a) {
      const std::int64_t j = slot.FirstCandidate + slot.Accepted[a];
      if (j - lastAccepted - 1 >= MaxCandidatesPerRow) {
        failedRow = found;
        return false;
      }
      std::memcpy(RowOf(table, found), slot.Rows.data() + a * D,
                  sizeof(double) * static_cast<std::size_t>(D));
      lastAccepted = j;
      if (++found == request.Amount) {
        jitter = slot.Start;
        SkipDraws(jitter,
                  static_cast<std::uint64_t>((j + 1) * K) - jitter.Position);
        complete = true;
        return false;
      }
    }
    const auto end = slot.FirstCandidate + static_cast<std::int64_t>(slot.Count);
    if (end - lastAccepted - 1 >= MaxCandidatesPerRow) {
      failedRow = found;
      return false;
    }
    return true;
  };

  RunBlockPipeline(request.Threads, slots, produce, work, consume);
  return complete;
}

}  // namespace

GroupOutcome GenerateGroupRows(const GroupRequest& request, GroupTable* table,
                               GroupSink& sink) {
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
    if (!CollectAcceptedRows(request, *table, source, jitter,
                             outcome.FailedRow)) {
      outcome.Status = GroupStatus::RetriesExhausted;
      return outcome;
    }
    if (!WriteRowBlocks(request, table, nullptr, jitter, sink, outcome.Error)) {
      outcome.Status = GroupStatus::WriteFailed;
    }
  } catch (const std::bad_alloc&) {
    outcome.Status = GroupStatus::OutOfMemory;
  }
  return outcome;
}
