#include "engine/index_stage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/block_pipeline.h"
#include "generate/candidate_block.h"
#include "generate/jitter.h"
#include "random/draw_producer.h"

namespace groupsynth {

namespace {

// A close pair found in stretch Stretch: the Place-th accepted candidate of
// that stretch.
struct StretchClose {
  std::int64_t Stretch = 0;
  std::int64_t Place = 0;
  double X0 = 0.0;
  double X1 = 0.0;
};

// What evaluating stretches [First, First + Counts.size()) gave.
struct StretchResults {
  std::int64_t First = 0;
  std::vector<StretchCount> Counts;
  std::vector<StretchClose> Close;  // in order of stretch and place
  std::vector<std::uint8_t> Marks;  // MeasureMarkBytes per stretch
};

struct StretchSlot {
  DrawProducer Start;  // at the stretch's first draw
  std::int64_t Stretch = 0;
  std::int64_t FirstCandidate = 0;
  std::size_t Count = 0;
  std::vector<std::uint16_t> Draws;
  std::unique_ptr<double[]> Rows;
  std::size_t RowsCapacity = 0;
  std::vector<std::uint32_t> Accepted;
  StretchCount Result;
  std::vector<StretchClose> Close;
  std::vector<std::uint8_t> Marks;
};

// Evaluates the candidates of the slot's stretch: its count, and its close
// pairs when the stretch lies below `rangeEnd`. The slot's buffers grow to
// the largest stretch it has held and are kept for the next.
void EvaluateStretchSlot(const GroupRun& run, std::int64_t rangeEnd,
                         StretchSlot& slot) {
  const std::int32_t D = run.ValuesPerRow;
  const auto width = static_cast<std::size_t>(D);
  const std::int64_t K = MeasureCandidateDraws(run.Distribution, D);
  if (!slot.Rows || slot.RowsCapacity < slot.Count) {
    slot.Rows.reset(new double[std::max<std::size_t>(1, slot.Count) * width]);
    slot.RowsCapacity = slot.Count;
  }
  if (slot.Accepted.size() < slot.Count) slot.Accepted.resize(slot.Count);
  DrawProducer own = slot.Start;
  SkipDraws(own,
            static_cast<std::uint64_t>(slot.FirstCandidate * K) - own.Position);
  const std::size_t kept = EvaluateProducedCandidates(
      own, slot.Count, D, run.Distribution, slot.Rows.get(),
      slot.Accepted.data(), slot.Draws);
  slot.Marks.assign(static_cast<std::size_t>(MeasureMarkBytes(K)), 0);
  for (std::size_t a = 0; a < kept; ++a) {
    const std::uint32_t p = slot.Accepted[a];
    slot.Marks[p / 8] =
        static_cast<std::uint8_t>(slot.Marks[p / 8] | (1u << (p % 8)));
  }
  slot.Result = StretchCount{};
  slot.Result.Accepted = static_cast<std::uint32_t>(kept);
  if (kept > 0) {
    slot.Result.First = slot.Accepted[0];
    slot.Result.Last = slot.Accepted[kept - 1];
  }
  slot.Close.clear();
  if (slot.Stretch >= rangeEnd) return;
  for (std::size_t a = 0; a < kept; ++a) {
    const double* row = slot.Rows.get() + a * width;
    if (CanRangeEndsTie(row[0], row[1])) {
      slot.Close.push_back(
          {slot.Stretch, static_cast<std::int64_t>(a), row[0], row[1]});
    }
  }
}

// Evaluates stretches [first, end) of the run on request.Threads threads and
// appends what they give to `results`; close pairs are kept for stretches
// below `rangeEnd`.
void EvaluateStretches(const IndexRequest& request, std::int64_t first,
                       std::int64_t end, std::int64_t rangeEnd,
                       StretchResults& results) {
  const GroupRun& run = request.Run;
  const std::int64_t K =
      MeasureCandidateDraws(run.Distribution, run.ValuesPerRow);
  const std::int64_t stride = MeasureStretchDraws(K);
  DrawProducer source;
  SeedDrawProducer(source, run.Seed);
  SkipDraws(source, static_cast<std::uint64_t>(first * stride));
  std::vector<StretchSlot> slots(CountPipelineSlots(request.Threads));

  const auto produce = [&](StretchSlot& slot, std::int64_t k) {
    const std::int64_t s = first + k;
    if (s >= end) return false;
    slot.Start = source;
    slot.Stretch = s;
    slot.FirstCandidate = FindCandidateAtDraw(s * stride, K);
    slot.Count = static_cast<std::size_t>(
        FindCandidateAtDraw((s + 1) * stride, K) - slot.FirstCandidate);
    SkipDraws(source, static_cast<std::uint64_t>(stride));
    return true;
  };

  const auto work = [&](StretchSlot& slot) {
    EvaluateStretchSlot(run, rangeEnd, slot);
    if (request.Observer.CandidatesDone != nullptr) {
      request.Observer.CandidatesDone->fetch_add(
          static_cast<std::int64_t>(slot.Count), std::memory_order_relaxed);
    }
  };

  const auto consume = [&](StretchSlot& slot, std::int64_t) {
    results.Counts.push_back(slot.Result);
    results.Marks.insert(results.Marks.end(), slot.Marks.begin(),
                         slot.Marks.end());
    results.Close.insert(results.Close.end(), slot.Close.begin(),
                         slot.Close.end());
    return true;
  };
  RunBlockPipeline(request.Threads, slots, produce, work, consume);
}

// The stretch that holds the n-th (from 1) accepted candidate among the
// evaluated ones, or -1 when they hold fewer.
std::int64_t FindStretchOfAccepted(const StretchResults& results,
                                   std::int64_t n) {
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < results.Counts.size(); ++i) {
    seen += results.Counts[i].Accepted;
    if (seen >= n) return results.First + static_cast<std::int64_t>(i);
  }
  return -1;
}

// The stretches that hold `rows` accepted candidates by the sample's rate,
// with the margin of index_stage.h.
std::int64_t EstimateStretches(std::int64_t rows, double candidates,
                               double accepted, std::int64_t K) {
  const double margin = 1.0 + 5.0 / std::sqrt(accepted);
  const double needed =
      static_cast<double>(rows) * (candidates / accepted) * margin;
  const double draws = std::ceil(needed) * static_cast<double>(K);
  return static_cast<std::int64_t>(
             std::ceil(draws / static_cast<double>(MeasureStretchDraws(K)))) +
         1;
}

// Evaluates the sample, the first stretches, into `sample`:
// IndexSampleStep stretches at a time, until it holds
// min(Amount, IndexSampleRows) accepted candidates or IndexSampleStretches
// stretches. The same stretches whatever the threads, so that every slice,
// wherever it runs, makes the same estimate. Returns the accepted count.
std::int64_t EvaluateSample(const IndexRequest& request,
                            StretchResults& sample) {
  const std::int64_t target =
      std::min<std::int64_t>(request.Run.Amount, IndexSampleRows);
  std::int64_t accepted = 0;
  std::int64_t end = 0;
  while (accepted < target && end < IndexSampleStretches) {
    const std::int64_t next =
        std::min(end + IndexSampleStep, IndexSampleStretches);
    // Close pairs are kept for the whole sample: which of its stretches
    // the range rows reach is known only afterwards.
    EvaluateStretches(request, end, next, next, sample);
    for (auto s = static_cast<std::size_t>(end); s < sample.Counts.size();
         ++s) {
      accepted += sample.Counts[s].Accepted;
    }
    end = next;
  }
  return accepted;
}

// Evaluates the sample (the first stretches, appended to `sample`) and
// plans the index's reach from it.
IndexCoverage PlanCoverage(const IndexRequest& request,
                           StretchResults& sample) {
  const GroupRun& run = request.Run;
  const std::int64_t amount = run.Amount;
  const std::int64_t rangeRows =
      CountRangeRows(run.Amount, run.RangePercentage);
  const std::int64_t K =
      MeasureCandidateDraws(run.Distribution, run.ValuesPerRow);
  const std::int64_t stride = MeasureStretchDraws(K);
  const std::int64_t accepted = EvaluateSample(request, sample);
  const auto end = static_cast<std::int64_t>(sample.Counts.size());
  IndexCoverage coverage;
  const auto candidates =
      static_cast<double>(FindCandidateAtDraw(end * stride, K));
  const auto rate = static_cast<double>(accepted);
  const std::int64_t last = FindStretchOfAccepted(sample, amount);
  if (last >= 0) {
    coverage.Stretches = last + 1;  // exact: the sample holds every row
  } else if (accepted == 0) {
    coverage.Stretches = end;  // no rate to go by: the parts go on alone
  } else {
    coverage.Stretches =
        std::max(end, EstimateStretches(amount, candidates, rate, K));
  }
  const std::int64_t rangeLast =
      rangeRows > 0 ? FindStretchOfAccepted(sample, rangeRows) : -1;
  if (rangeRows == 0) {
    coverage.RangeStretches = 0;
  } else if (rangeLast >= 0) {
    coverage.RangeStretches = rangeLast + 1;
  } else if (accepted == 0) {
    coverage.RangeStretches = coverage.Stretches;
  } else {
    coverage.RangeStretches = EstimateStretches(rangeRows, candidates, rate, K);
  }
  if (request.CoverStretches >= 0) coverage.Stretches = request.CoverStretches;
  if (request.CoverRangeStretches >= 0) {
    coverage.RangeStretches = request.CoverRangeStretches;
  }
  coverage.RangeStretches =
      std::min(coverage.RangeStretches, coverage.Stretches);
  return coverage;
}

// Fills the slice's stretches [slice.FirstStretch, end) in order, each from
// the sample or from the slice's own evaluation (those from own.First on),
// with their close pairs below slice.RangeStretches, placed among the
// slice's accepted candidates (both lists are in order of stretch).
void JoinSliceStretches(const StretchResults& sample, const StretchResults& own,
                        std::int64_t end, IndexSlice& slice) {
  const auto markBytes = static_cast<std::size_t>(MeasureMarkBytes(
      MeasureCandidateDraws(slice.Run.Distribution, slice.Run.ValuesPerRow)));
  std::int64_t accepted = 0;
  std::size_t nextClose[2] = {0, 0};
  for (std::int64_t s = slice.FirstStretch; s < end; ++s) {
    const int source = s < own.First ? 0 : 1;
    const StretchResults& from = source == 0 ? sample : own;
    const StretchCount count =
        from.Counts[static_cast<std::size_t>(s - from.First)];
    std::size_t& c = nextClose[source];
    while (c < from.Close.size() && from.Close[c].Stretch < s) ++c;
    for (; c < from.Close.size() && from.Close[c].Stretch == s; ++c) {
      if (s < slice.RangeStretches) {
        slice.Close.push_back({accepted + from.Close[c].Place, from.Close[c].X0,
                               from.Close[c].X1});
      }
    }
    slice.Counts.push_back(count);
    const auto marks =
        from.Marks.begin() +
        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(s - from.First) *
                                    markBytes);
    slice.Marks.insert(slice.Marks.end(), marks,
                       marks + static_cast<std::ptrdiff_t>(markBytes));
    accepted += count.Accepted;
  }
}

}  // namespace

RunOutcome EvaluateIndexSlice(const IndexRequest& request, IndexSlice& slice) {
  RunOutcome outcome;
  slice = IndexSlice{};
  slice.Run = request.Run;
  slice.Slice = request.Slice;
  slice.SliceCount = request.SliceCount;
  // E needs no index: its rows' draws are found by arithmetic.
  if (request.Run.Distribution == Distribution::Equally) return outcome;
  outcome.Result = CatchRunFailures([&] {
    StretchResults sample;
    const IndexCoverage coverage = PlanCoverage(request, sample);
    slice.Stretches = coverage.Stretches;
    slice.RangeStretches = coverage.RangeStretches;
    const std::int64_t begin =
        FindShareBegin(request.Slice, request.SliceCount, coverage.Stretches);
    const std::int64_t end =
        FindShareEnd(request.Slice, request.SliceCount, coverage.Stretches);
    slice.FirstStretch = begin;

    // The sample's stretches within the slice are not evaluated again.
    const auto sampled = static_cast<std::int64_t>(sample.Counts.size());
    StretchResults own;
    own.First = std::max(begin, std::min(end, sampled));
    if (request.Observer.CandidatesExpected != nullptr) {
      const std::int64_t K = MeasureCandidateDraws(request.Run.Distribution,
                                                   request.Run.ValuesPerRow);
      const std::int64_t stride = MeasureStretchDraws(K);
      request.Observer.CandidatesExpected->store(
          FindCandidateAtDraw(sampled * stride, K) +
              FindCandidateAtDraw(end * stride, K) -
              FindCandidateAtDraw(own.First * stride, K),
          std::memory_order_relaxed);
    }
    EvaluateStretches(request, own.First, end, coverage.RangeStretches, own);

    JoinSliceStretches(sample, own, end, slice);
    return Status::Success();
  });
  return outcome;
}

}  // namespace groupsynth
