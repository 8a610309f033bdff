#include "engine/group_pipeline.h"

#include <algorithm>
#include <new>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/candidate_pass.h"
#include "engine/equal_rows.h"
#include "engine/row_writer.h"
#include "generate/jitter.h"

namespace groupsynth {

namespace {

// Asks the system to back the table with huge pages where it offers them
// (Linux's transparent huge pages, "madvise" mode included): the table is
// written once, all of it, and one fault per 2 MiB instead of per 4 KiB
// takes most of the system time of filling it. The bytes are the same
// either way; the advice is only taken for the aligned 2 MiB stretches
// inside the table.
void AdviseHugePages(const GroupTable& table) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t Huge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(table.Values.get());
  const std::uintptr_t end =
      begin + static_cast<std::uintptr_t>(
                  MeasureGroupTable(table.Amount, table.Dimensions));
  const std::uintptr_t first = (begin + Huge - 1) & ~(Huge - 1);
  const std::uintptr_t last = end & ~(Huge - 1);
  if (first < last) {
    // Advice only: a refusal changes nothing but the speed.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)table;
#endif
}

std::int64_t FindEndRow(const GroupRequest& request) {
  return request.EndRow < 0 ? request.Amount : request.EndRow;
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

// The rows of C and A. The first pass over the candidates goes over every
// row, to find where the jitter draws begin (after the candidate of the last
// row), and keeps rows 0 to EndRow - 1 in a table when they fit the budget.
// Otherwise it keeps only where the part's first row was found, and further
// passes generate the rows again a window at a time while they are written.
// A part writes only its rows, having gone through the jitter draws of the
// range rows before it (their first two values decide how many they take).
class CandidateRows {
 public:
  CandidateRows(RowWriter& writer, GroupOutcome& outcome)
      : writer_(writer),
        request_(writer.Request()),
        outcome_(outcome),
        D_(request_.Dimensions),
        begin_(request_.FirstRow),
        end_(FindEndRow(request_)),
        keep_(KeepsGroupRows(request_)) {}

  void Write();

 private:
  bool RunFirstPass();
  bool WriteKeptRows();
  bool WriteWindows();
  bool WriteWindow(CandidateResume& from, std::int64_t window,
                   std::int64_t& jitterRow);
  bool Collect(const CandidatePass& pass);
  bool FailWith(GroupStatus status) {
    outcome_.Status = status;
    return false;
  }

  RowWriter& writer_;
  const GroupRequest& request_;
  GroupOutcome& outcome_;
  const std::int32_t D_;
  const std::int64_t begin_;
  const std::int64_t end_;
  const bool keep_;
  GroupTable table_;
  DrawProducer start_;       // the source at the run's first draw
  DrawProducer jitter_;      // where the jitter draws begin, once found
  CandidateResume atBegin_;  // where the first pass reached row begin_
};

void CandidateRows::Write() {
  if (keep_ && end_ > 0) {
    if (!AllocateGroupTable(table_, static_cast<std::int32_t>(end_), D_)) {
      FailWith(GroupStatus::OutOfMemory);
      return;
    }
    AdviseHugePages(table_);
  }
  if (!RunFirstPass()) return;
  if (!writer_.WriteFileStart()) {
    FailWith(GroupStatus::WriteFailed);
    return;
  }
  if (begin_ >= end_) return;  // an empty part
  if (keep_) {
    WriteKeptRows();
  } else {
    WriteWindows();
  }
}

bool CandidateRows::Collect(const CandidatePass& pass) {
  RowFailure failure;
  if (CollectAcceptedRows(request_, pass, failure)) return true;
  outcome_.FailedRow = failure.Row;
  outcome_.Tries = failure.Tries;
  return FailWith(GroupStatus::RetriesExhausted);
}

// Over every row, to find where the jitter draws begin; keeps rows 0 to
// EndRow - 1 when they fit, and marks where the part's first row is.
bool CandidateRows::RunFirstPass() {
  SeedDrawProducer(start_, request_.Seed);
  CandidatePass first;
  first.From.Start = start_;
  first.StopRow = request_.Amount;
  first.Table = keep_ && end_ > 0 ? &table_ : nullptr;
  first.Jitter = &jitter_;
  atBegin_ = first.From;
  first.MarkRow = begin_;
  first.Mark = &atBegin_;
  return Collect(first);
}

bool CandidateRows::WriteKeptRows() {
  SkipJitterDraws(jitter_, 0, begin_, writer_.RangeRows(), D_,
                  TableLookup{&table_, 0});
  if (writer_.WriteTableRows(table_, 0, jitter_, begin_, end_)) return true;
  return FailWith(GroupStatus::WriteFailed);
}

// The rows do not fit: generate them again, a window of rows at a time, from
// the first row when range rows come before the part (their first two
// values decide how many jitter draws they take), else from the part's first
// row, whose place the first pass marked. Each window is a pass of its own,
// which evaluates a few blocks past its end in vain.
bool CandidateRows::WriteWindows() {
  const std::int64_t rowBytes = MeasureGroupTable(1, D_);
  const std::int64_t window = std::max<std::int64_t>(
      1, std::max(request_.MemoryBudget, request_.MinWindowBytes) / rowBytes);
  const std::int64_t rangeRows = writer_.RangeRows();
  CandidateResume from;
  from.Start = start_;
  if (std::min(begin_, rangeRows) == 0) from = atBegin_;
  if (!AllocateGroupTable(
          table_, static_cast<std::int32_t>(std::min(window, end_ - from.Row)),
          D_)) {
    return FailWith(GroupStatus::OutOfMemory);
  }
  std::int64_t jitterRow = 0;  // the row whose jitter draws jitter_ is at
  while (from.Row < end_) {
    if (!WriteWindow(from, window, jitterRow)) return false;
  }
  return true;
}

// Generates the window of rows from `from` on and writes those in the part;
// moves `from` to the next window.
bool CandidateRows::WriteWindow(CandidateResume& from, std::int64_t window,
                                std::int64_t& jitterRow) {
  const std::int64_t rangeRows = writer_.RangeRows();
  CandidatePass pass;
  pass.From = from;
  pass.StopRow = std::min(end_, from.Row + window);
  pass.Table = &table_;
  pass.TableFirst = from.Row;
  CandidateResume next;
  pass.MarkRow = pass.StopRow;
  pass.Mark = &next;
  if (!Collect(pass)) return false;
  const TableLookup lookup{&table_, from.Row};
  const std::int64_t skipEnd = std::min(begin_, pass.StopRow);
  if (jitterRow < skipEnd) {
    SkipJitterDraws(jitter_, jitterRow, skipEnd, rangeRows, D_, lookup);
    jitterRow = skipEnd;
  }
  if (pass.StopRow > begin_) {
    if (!writer_.WriteTableRows(table_, from.Row, jitter_, jitterRow,
                                pass.StopRow)) {
      return FailWith(GroupStatus::WriteFailed);
    }
    jitterRow = pass.StopRow;
  }
  from = next;
  if (from.Row < begin_ && from.Row >= rangeRows) {
    // Only plain rows are left before the part: skip to its first row.
    SkipJitterDraws(jitter_, jitterRow, begin_, rangeRows, D_, lookup);
    jitterRow = begin_;
    from = atBegin_;
  }
  return true;
}

}  // namespace

bool KeepsGroupRows(const GroupRequest& request) {
  const std::int64_t bytes = MeasureGroupTable(
      static_cast<std::int32_t>(FindEndRow(request)), request.Dimensions);
  return bytes >= 0 && bytes <= request.MemoryBudget;
}

std::string DescribeRetriesExhausted(const GroupRequest& request,
                                     const GroupOutcome& outcome) {
  std::string line = "Row " + std::to_string(outcome.FailedRow + 1) +
                     " found no accepted candidate in " +
                     std::to_string(outcome.Tries) + " tries";
  if (outcome.Tries < MaxCandidatesPerRow) {
    line += " of " +
            std::to_string(MeasureCandidateDraws(request.Distribution,
                                                 request.Dimensions)) +
            " draws each";
  }
  return line + "; use a lower dimension";
}

GroupOutcome GenerateGroupRows(const GroupRequest& request, GroupSink& sink) {
  GroupOutcome outcome;
  try {
    RowWriter writer(request, sink);
    if (request.Distribution == Distribution::Equally) {
      if (!writer.WriteFileStart() || !WriteEqualRows(writer)) {
        outcome.Status = GroupStatus::WriteFailed;
      }
    } else {
      CandidateRows(writer, outcome).Write();
    }
    if (outcome.Status == GroupStatus::WriteFailed) {
      outcome.Error = writer.Error();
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
