#include "engine/candidate_pass.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_pipeline.h"
#include "engine/candidate_index.h"
#include "generate/candidate_block.h"

namespace groupsynth {

namespace {

// Draws per block of candidates when the producer makes them all.
constexpr std::int64_t CandidateBlockDraws = std::int64_t{1} << 18;

struct CandidateSlot {
  DrawProducer Start;      // the producer as it stood when the block was made
  std::int64_t Block = 0;  // counted from the run's first candidate
  std::int64_t FirstCandidate = 0;
  std::size_t Count = 0;
  std::vector<std::uint16_t> Draws;
  // The accepted rows, then room for the group of candidates being
  // evaluated; reused from block to block. It grows with the rows accepted,
  // not with the candidates tried, so that a block of many candidates of
  // which few are accepted (A) stays small.
  std::unique_ptr<double[]> Rows;
  std::size_t RowsCapacity = 0;         // rows that Rows has room for
  std::vector<std::uint32_t> Accepted;  // positions within the block
  // The marked candidates' draws and positions, with the index's marks.
  std::vector<std::uint16_t> Gathered;
  std::vector<std::uint32_t> Places;
  std::size_t Kept = 0;
  std::size_t Taken = 0;  // accepted rows that go into the table
};

// Makes room for `rows` rows in slot.Rows, keeping the first `kept` rows
// there. The room doubles as it grows, but never past the block's own
// candidates (slot.Count), which is all a block can accept: a block of C,
// which accepts nearly every candidate, ends with the room of one block, as
// a block of A, which accepts few, keeps little. Not value-initialised: a
// rejected candidate's values are overwritten by the next one.
void ReserveCandidateRows(CandidateSlot& slot, std::size_t kept,
                          std::size_t rows, std::size_t width) {
  if (slot.Rows && slot.RowsCapacity >= rows) return;
  const std::size_t capacity =
      std::max(rows, std::min(2 * slot.RowsCapacity, slot.Count));
  std::unique_ptr<double[]> grown(new double[capacity * width]);
  if (kept > 0) {
    std::memcpy(grown.get(), slot.Rows.get(), kept * width * sizeof(double));
  }
  slot.Rows = std::move(grown);
  slot.RowsCapacity = capacity;
}

// The four stages of the pass for the placed pipeline: produce and arrange
// run in order (one thread, and under the pipeline's lock), evaluate and
// place on the workers.
class CandidateCollector {
 public:
  CandidateCollector(const GroupRequest& request, const CandidatePass& pass,
                     RowFailure& failure)
      : request_(request),
        pass_(pass),
        failure_(failure),
        D_(request.Run.ValuesPerRow),
        K_(MeasureCandidateDraws(request.Run.Distribution,
                                 request.Run.ValuesPerRow)),
        stride_(MeasureStretchDraws(K_)),
        perBlock_(request.Tuning.CandidatesPerBlock > 0
                      ? request.Tuning.CandidatesPerBlock
                      : std::max<std::int64_t>(1, CandidateBlockDraws / K_)),
        maxTries_(
            CountMaxTries(request.Run.Distribution, request.Run.ValuesPerRow)),
        source_(pass.From.Start),
        base_(pass.From.Row - static_cast<std::int64_t>(pass.From.Skip)),
        lastAccepted_(pass.From.LastAccepted) {}

  bool Run() {
    std::vector<CandidateSlot> slots(
        CountPipelineSlots(request_.Tuning.Threads));
    RunPlacedBlockPipeline(
        request_.Tuning.Threads, slots,
        [this](CandidateSlot& slot, std::int64_t local) {
          return Produce(slot, local);
        },
        [this](CandidateSlot& slot) { return Evaluate(slot); },
        [this](CandidateSlot& slot, std::int64_t local, std::uint64_t first) {
          return Arrange(slot, local, first);
        },
        [this](CandidateSlot& slot, std::int64_t, std::uint64_t first) {
          return Place(slot, first);
        });
    return complete_ && !failed_;
  }

 private:
  bool Produce(CandidateSlot& slot, std::int64_t local);
  std::uint64_t Evaluate(CandidateSlot& slot);
  void EvaluateWithOwnDraws(CandidateSlot& slot);
  bool Arrange(CandidateSlot& slot, std::int64_t local, std::uint64_t first);
  bool Place(CandidateSlot& slot, std::uint64_t first);
  bool Fail(std::int64_t row, std::int64_t tries) {
    failure_ = {row, tries};
    failed_ = true;
    return false;
  }

  const GroupRequest& request_;
  const CandidatePass& pass_;
  RowFailure& failure_;
  const std::int32_t D_;
  const std::int64_t K_;         // draws per candidate
  const std::int64_t stride_;    // draws per block with ParallelDraws
  const std::int64_t perBlock_;  // candidates per block without ParallelDraws
  const std::int64_t maxTries_;  // candidates a row may try
  DrawProducer source_;          // the producer's: at the next block
  // Accepted candidate a of a block whose offset is `first` gives row
  // base_ + first + a; block 0 of the pass begins with From.Skip candidates
  // of earlier rows.
  const std::int64_t base_;
  std::int64_t lastAccepted_;
  bool complete_ = false;
  bool failed_ = false;
};

bool CandidateCollector::Produce(CandidateSlot& slot, std::int64_t local) {
  const std::int64_t k = pass_.From.Block + local;
  slot.Start = source_;
  slot.Block = k;
  if (request_.Tuning.ParallelDraws) {
    // Candidates whose first draw lies in [k * stride_, (k + 1) * stride_).
    const std::int64_t begin = FindCandidateAtDraw(k * stride_, K_);
    const std::int64_t end = FindCandidateAtDraw((k + 1) * stride_, K_);
    slot.FirstCandidate = begin;
    slot.Count = static_cast<std::size_t>(end - begin);
    SkipDraws(source_, static_cast<std::uint64_t>(stride_));
    return true;
  }
  slot.FirstCandidate = k * perBlock_;
  slot.Count = static_cast<std::size_t>(perBlock_);
  const auto draws = static_cast<std::size_t>(perBlock_ * K_);
  if (slot.Draws.size() < draws) slot.Draws.resize(draws);
  ProduceDraws(source_, slot.Draws.data(), draws);
  return true;
}

// Evaluates the block's candidates; its size is the number accepted.
std::uint64_t CandidateCollector::Evaluate(CandidateSlot& slot) {
  StopIfCancelled(request_.Observer);
  if (slot.Accepted.size() < slot.Count) slot.Accepted.resize(slot.Count);
  slot.Kept = 0;
  if (request_.Tuning.ParallelDraws) {
    EvaluateWithOwnDraws(slot);
  } else {
    ReserveCandidateRows(slot, 0, slot.Count, static_cast<std::size_t>(D_));
    slot.Kept = EvaluateCandidates(slot.Draws.data(), slot.Count, D_,
                                   request_.Run.Distribution, slot.Rows.get(),
                                   slot.Accepted.data());
  }
  if (pass_.Evaluated != nullptr) {
    pass_.Evaluated->fetch_add(static_cast<std::int64_t>(slot.Count),
                               std::memory_order_relaxed);
  }
  return slot.Kept;
}

// Produces and evaluates a few candidates at a time, so that the draws are
// still in the cache when they are read. With the index's marks of the
// block's stretch, evaluates only the candidates they mark; marks that are
// not the stretch's accepted candidates (every marked one must be accepted,
// and as many as the index counts) leave the block to be evaluated whole.
void CandidateCollector::EvaluateWithOwnDraws(CandidateSlot& slot) {
  const auto width = static_cast<std::size_t>(D_);
  DrawProducer own = slot.Start;
  SkipDraws(
      own, static_cast<std::uint64_t>(slot.FirstCandidate * K_) - own.Position);
  const std::uint8_t* marks =
      request_.Index == nullptr ? nullptr
                                : FindStretchMarks(*request_.Index, slot.Block);
  const std::size_t marked =
      marks == nullptr
          ? 0
          : request_.Index->Counts[static_cast<std::size_t>(slot.Block)]
                .Accepted;
  // A stretch that accepts nearly every candidate (C) gains nothing from
  // stepping past the few others: it is evaluated whole, a group at a time.
  if (marks != nullptr && marked <= slot.Count - slot.Count / 8) {
    DrawProducer from = own;
    ReserveCandidateRows(slot, 0, std::max<std::size_t>(1, marked), width);
    slot.Kept = EvaluateMarkedCandidates(
        from, slot.Count, marks, D_, request_.Run.Distribution, slot.Rows.get(),
        slot.Accepted.data(), slot.Gathered, slot.Places);
    if (slot.Kept == marked) return;
  }
  slot.Kept = EvaluateProducedCandidates(
      own, slot.Count, D_, request_.Run.Distribution,
      [&](std::size_t kept, std::size_t rows) {
        ReserveCandidateRows(slot, kept, rows, width);
        return slot.Rows.get();
      },
      slot.Accepted.data(), slot.Draws);
}

// In order: the limit of tries per row, the mark, and the end of the pass at
// row StopRow - 1. Returns false to make this block the last.
bool CandidateCollector::Arrange(CandidateSlot& slot, std::int64_t local,
                                 std::uint64_t first) {
  const std::int64_t found = base_ + static_cast<std::int64_t>(first);
  slot.Taken = 0;
  for (std::size_t a = local == 0 ? pass_.From.Skip : 0; a < slot.Kept; ++a) {
    const std::int64_t j = slot.FirstCandidate + slot.Accepted[a];
    const std::int64_t row = found + static_cast<std::int64_t>(a);
    if (j - lastAccepted_ - 1 >= maxTries_) return Fail(row, maxTries_);
    lastAccepted_ = j;
    slot.Taken = a + 1;
    if (pass_.Mark != nullptr && row + 1 == pass_.MarkRow) {
      *pass_.Mark = {slot.Start, slot.Block, row + 1, a + 1, j};
    }
    if (row + 1 == pass_.StopRow) {
      if (pass_.Jitter != nullptr) {
        *pass_.Jitter = slot.Start;
        SkipDraws(*pass_.Jitter, static_cast<std::uint64_t>((j + 1) * K_) -
                                     pass_.Jitter->Position);
      }
      complete_ = true;
      return false;
    }
  }
  const auto end = slot.FirstCandidate + static_cast<std::int64_t>(slot.Count);
  if (end - lastAccepted_ - 1 >= maxTries_) {
    return Fail(found + static_cast<std::int64_t>(slot.Kept), maxTries_);
  }
  const std::int64_t rows = found + static_cast<std::int64_t>(slot.Kept);
  if (pass_.Expected != nullptr && rows > 0) {
    pass_.Expected->store(
        static_cast<std::int64_t>(static_cast<double>(end) *
                                  static_cast<double>(pass_.StopRow) /
                                  static_cast<double>(rows)),
        std::memory_order_relaxed);
  }
  return true;
}

// Copies the block's rows that fall in the table.
bool CandidateCollector::Place(CandidateSlot& slot, std::uint64_t first) {
  if (pass_.Table == nullptr) return true;
  const std::int64_t row = base_ + static_cast<std::int64_t>(first);
  const std::int64_t from = std::max(row, pass_.TableFirst);
  const std::int64_t to = std::min(row + static_cast<std::int64_t>(slot.Taken),
                                   pass_.TableFirst + pass_.Table->Rows);
  if (from < to) {
    std::memcpy(RowOf(*pass_.Table, from - pass_.TableFirst),
                slot.Rows.get() + (from - row) * D_,
                static_cast<std::size_t>((to - from) * D_) * sizeof(double));
  }
  return true;
}

}  // namespace

bool CollectAcceptedRows(const GroupRequest& request, const CandidatePass& pass,
                         RowFailure& failure) {
  return CandidateCollector(request, pass, failure).Run();
}

}  // namespace groupsynth
