#include "engine/group_pipeline.h"

#include <algorithm>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/candidate_pass.h"
#include "engine/equal_rows.h"
#include "engine/row_writer.h"
#include "generate/candidate_block.h"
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
                  MeasureGroupTable(table.Rows, table.ValuesPerRow));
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
  return request.Part.EndRow < 0 ? request.Run.Amount : request.Part.EndRow;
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
  CandidateRows(RowWriter& writer, RunOutcome& outcome)
      : writer_(writer),
        request_(writer.Request()),
        passRequest_(request_),
        outcome_(outcome),
        D_(request_.Run.ValuesPerRow),
        begin_(request_.Part.FirstRow),
        end_(FindEndRow(request_)),
        keep_(KeepsGroupRows(request_)) {
    // The index counts the candidates by stretches (MeasureStretchDraws),
    // the blocks of a pass with ParallelDraws.
    if (request_.Index != nullptr) passRequest_.Tuning.ParallelDraws = true;
  }

  void Write();

 private:
  bool RunFirstPass();
  bool WriteKeptRows();
  bool WriteWindows(CandidateResume from, std::int64_t jitterRow);
  bool WriteWindow(CandidateResume& from, std::int64_t window,
                   std::int64_t& jitterRow);
  void WriteIndexedRows();
  bool FindIndexedJitter();
  CandidateResume ResumeFromIndex(std::int64_t row) const;
  bool Collect(const GroupRequest& request, const CandidatePass& pass);
  bool FailWith(StatusCode code, std::string message) {
    outcome_.Result = Status::Failure(code, std::move(message));
    return false;
  }
  bool FailWriting() { return FailWith(StatusCode::IoError, writer_.Error()); }
  bool FailOutOfMemory() {
    return FailWith(StatusCode::OutOfMemory, "out of memory");
  }
  bool FailRetries() {
    return FailWith(StatusCode::RunFailed,
                    DescribeRetriesExhausted(request_, outcome_));
  }

  RowWriter& writer_;
  const GroupRequest& request_;
  GroupRequest passRequest_;  // the request as the passes take it
  RunOutcome& outcome_;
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
  if (request_.Index != nullptr) {
    WriteIndexedRows();
    return;
  }
  if (keep_ && end_ > 0) {
    if (!AllocateGroupTable(table_, end_, D_)) {
      FailOutOfMemory();
      return;
    }
    AdviseHugePages(table_);
  }
  if (!RunFirstPass()) return;
  if (!writer_.WriteFileStart()) {
    FailWriting();
    return;
  }
  if (begin_ >= end_) return;  // an empty part
  if (keep_) {
    WriteKeptRows();
    return;
  }
  // From the first row when range rows come before the part (their first
  // two values decide how many jitter draws they take), else from the
  // part's first row, whose place the first pass marked.
  CandidateResume from;
  from.Start = start_;
  if (std::min(begin_, writer_.RangeRows()) == 0) from = atBegin_;
  WriteWindows(from, 0);
}

bool CandidateRows::Collect(const GroupRequest& request,
                            const CandidatePass& pass) {
  RowFailure failure;
  if (CollectAcceptedRows(request, pass, failure)) return true;
  outcome_.FailedRow = failure.Row;
  outcome_.Tries = failure.Tries;
  return FailRetries();
}

// Over every row, to find where the jitter draws begin; keeps rows 0 to
// EndRow - 1 when they fit, and marks where the part's first row is.
bool CandidateRows::RunFirstPass() {
  SeedDrawProducer(start_, request_.Run.Seed);
  CandidatePass first;
  first.From.Start = start_;
  first.StopRow = request_.Run.Amount;
  first.Table = keep_ && end_ > 0 ? &table_ : nullptr;
  first.Jitter = &jitter_;
  atBegin_ = first.From;
  first.MarkRow = begin_;
  first.Mark = &atBegin_;
  first.Evaluated = request_.Observer.CandidatesDone;
  first.Expected = request_.Observer.CandidatesExpected;
  return Collect(passRequest_, first);
}

bool CandidateRows::WriteKeptRows() {
  SkipJitterDraws(jitter_, 0, begin_, writer_.RangeRows(), D_,
                  TableLookup{&table_, 0});
  if (writer_.WriteTableRows(table_, 0, jitter_, begin_, end_)) return true;
  return FailWriting();
}

// Generates the rows again, a window of rows at a time, from `from` on, and
// writes those of the part; `jitter_` stands at row `jitterRow`'s jitter
// draws. Rows before the part are generated only for the range rows among
// them (their first two values decide how many jitter draws they take);
// once only plain rows are left before the part, the windows go on from
// the part's first row. Each window is a pass of its own, which evaluates
// a few blocks past its end in vain.
bool CandidateRows::WriteWindows(CandidateResume from, std::int64_t jitterRow) {
  const std::int64_t rowBytes = MeasureGroupTable(1, D_);
  const std::int64_t window = std::max<std::int64_t>(
      1,
      std::max(request_.Tuning.MemoryBudget, request_.Tuning.MinWindowBytes) /
          rowBytes);
  if (!AllocateGroupTable(table_, std::min(window, end_ - from.Row), D_)) {
    return FailOutOfMemory();
  }
  AdviseHugePages(table_);  // a window is filled whole, as a kept table is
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
  if (!Collect(passRequest_, pass)) return false;
  const TableLookup lookup{&table_, from.Row};
  const std::int64_t skipEnd = std::min(begin_, pass.StopRow);
  if (jitterRow < skipEnd) {
    SkipJitterDraws(jitter_, jitterRow, skipEnd, rangeRows, D_, lookup);
    jitterRow = skipEnd;
  }
  if (pass.StopRow > begin_) {
    if (!writer_.WriteTableRows(table_, from.Row, jitter_, jitterRow,
                                pass.StopRow)) {
      return FailWriting();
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

// With the run's index: no pass over every candidate (group_pipeline.h).
void CandidateRows::WriteIndexedRows() {
  const CandidateIndex& index = *request_.Index;
  SeedDrawProducer(start_, request_.Run.Seed);
  const std::int64_t failed = FindIndexedFailure(index);
  if (failed >= 0) {
    outcome_.FailedRow = failed;
    outcome_.Tries =
        CountMaxTries(request_.Run.Distribution, request_.Run.ValuesPerRow);
    FailRetries();
    return;
  }
  if (!FindIndexedJitter()) return;
  if (!writer_.WriteFileStart()) {
    FailWriting();
    return;
  }
  if (begin_ >= end_) return;  // an empty part
  // The range rows before the part whose ends can tie are listed by the
  // index up to RowsBefore[RangeStretches]; every other one takes a known
  // number of jitter draws. Any range rows before the part past that are
  // generated again, as without the index.
  const std::int64_t rangeRows = writer_.RangeRows();
  const std::int64_t listed = std::min(
      rangeRows,
      index.RowsBefore[static_cast<std::size_t>(index.RangeStretches)]);
  if (std::min(begin_, rangeRows) <= listed) {
    SkipJitterDrawsPastClose(jitter_, 0, begin_, rangeRows, D_, index.Close);
    WriteWindows(atBegin_, begin_);
    return;
  }
  SkipJitterDrawsPastClose(jitter_, 0, listed, rangeRows, D_, index.Close);
  WriteWindows(ResumeFromIndex(listed), listed);
}

// Where the jitter draws begin: after the candidate of the last row. When
// the index holds that row, the pass evaluates only the stretch that holds
// it, on one thread; else it goes on from the index's end on all threads,
// and marks the part's first row on the way when that lies past the index
// too. Sets atBegin_ either way.
bool CandidateRows::FindIndexedJitter() {
  const std::int64_t covered = request_.Index->RowsBefore.back();
  const std::int64_t amount = request_.Run.Amount;
  CandidatePass pass;
  pass.StopRow = amount;
  pass.Jitter = &jitter_;
  if (begin_ <= covered) atBegin_ = ResumeFromIndex(begin_);
  if (amount <= covered) {
    pass.From = ResumeFromIndex(amount - 1);
    GroupRequest single = passRequest_;
    single.Tuning.Threads = 1;
    return Collect(single, pass);
  }
  pass.From = ResumeFromIndex(covered);
  if (begin_ > covered) {
    atBegin_ = pass.From;
    pass.MarkRow = begin_;
    pass.Mark = &atBegin_;
  }
  return Collect(passRequest_, pass);
}

// A pass that begins at row `row`, from the stretch that holds it.
// REQUIRES: row <= RowsBefore[Stretches]
CandidateResume CandidateRows::ResumeFromIndex(std::int64_t row) const {
  const CandidateIndex& index = *request_.Index;
  const std::int64_t s = FindStretchOfRow(index, row);
  CandidateResume resume;
  resume.Start = start_;
  const std::int64_t K = MeasureCandidateDraws(request_.Run.Distribution,
                                               request_.Run.ValuesPerRow);
  SkipDraws(resume.Start,
            static_cast<std::uint64_t>(s * MeasureStretchDraws(K)));
  resume.Block = s;
  resume.Row = row;
  resume.Skip = static_cast<std::size_t>(
      row - index.RowsBefore[static_cast<std::size_t>(s)]);
  // The candidate of row - 1, from which the pass counts the next row's
  // tries: exact when it lies before the stretch; within the stretch any
  // earlier candidate serves, as no row there comes near the limit.
  resume.LastAccepted = resume.Skip == 0 ? FindLastAcceptedBefore(index, s)
                                         : FindStretchCandidate(index, s) - 1;
  return resume;
}

}  // namespace

bool KeepsGroupRows(const GroupRequest& request) {
  if (request.Index != nullptr) return false;
  const std::int64_t bytes =
      MeasureGroupTable(FindEndRow(request), request.Run.ValuesPerRow);
  return bytes >= 0 && bytes <= request.Tuning.MemoryBudget;
}

std::string DescribeRetriesExhausted(const GroupRequest& request,
                                     const RunOutcome& outcome) {
  std::string line = "Row " + std::to_string(outcome.FailedRow + 1) +
                     " found no accepted candidate in " +
                     std::to_string(outcome.Tries) + " tries";
  if (outcome.Tries < MaxCandidatesPerRow) {
    line += " of " +
            std::to_string(MeasureCandidateDraws(request.Run.Distribution,
                                                 request.Run.ValuesPerRow)) +
            " draws each";
  }
  return line + "; use a lower dimension";
}

RunOutcome GenerateGroupRows(const GroupRequest& request, GroupSink& sink) {
  RunOutcome outcome;
  const Status caught = CatchRunFailures([&] {
    RowWriter writer(request, sink);
    if (request.Run.Distribution == Distribution::Equally) {
      if (!writer.WriteFileStart() || !WriteEqualRows(writer)) {
        return Status::Failure(StatusCode::IoError, writer.Error());
      }
    } else {
      CandidateRows(writer, outcome).Write();
    }
    return Status::Success();
  });
  if (!caught.IsOk()) outcome.Result = caught;
  return outcome;
}

}  // namespace groupsynth
