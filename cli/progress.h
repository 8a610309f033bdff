// Progress of a long run on standard error, phase by phase: rows or
// candidates done, the share, the rate and the time left for the whole run.
//
// A run of C or A without an index has two phases: the pass over the
// candidates (pass 1/2), then the rows written (pass 2/2); E, a part read
// through an index and the index stage have one. During the candidates'
// pass the time left counts the rows still to write as well, estimated
// from the pass's rate and the relative cost of a row (EstimateRowCost)
// until the rows' own rate is known.
//
// Two ways to show it (ProgressMode):
// - Bar: one line redrawn four times a second with "\r" and "ESC[K", from the
//   run's first second on, fitted to the terminal's width (TIOCGWINSZ) and
//   cleared at the end, so short runs show nothing.
// - Lines: plain lines "progress: ..." for a log (a batch job, CI, nohup):
//   one every ProgressLineSeconds (10) seconds, and one as each phase ends.
//
// The writers only add to atomic counters once per block; a timer thread
// reads them and draws, so the run is not slowed. Tests drive the meter with
// a clock of their own instead of the timer: Begin, Tick(seconds) and
// Finish(seconds, ...) are exactly what the timer thread calls.
//
// When the console has a line open on the same output (the trace of
// distribution E, which "generation complete" continues), the bar is drawn
// over it and the lines begin below it; at the end the open text is written
// again, so that the console's line reads as before.
#ifndef GROUPSYNTH_CLI_PROGRESS_H_
#define GROUPSYNTH_CLI_PROGRESS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"

namespace groupsynth {

enum class ProgressMode {
  Auto,   // Bar on a terminal whose TERM is not "dumb", None otherwise
  Bar,    // the redrawn line, wherever standard error goes
  Lines,  // plain lines at a fixed interval and at each phase's end
  None,   // nothing (--quiet)
};

// The names --progress accepts, as the option tables' messages say them.
inline constexpr std::string_view ProgressModeNames =
    "auto, bar, lines or none";

// The mode named `name` ("auto", "bar", "lines", "none"); false for another
// name.
bool FindProgressMode(std::string_view name, ProgressMode& mode);

// What `asked` shows on `descriptor`: Auto becomes Bar or None, the others
// stay.
ProgressMode ResolveProgressMode(ProgressMode asked, int descriptor);

// The seconds between two lines of ProgressMode::Lines.
inline constexpr double ProgressLineSeconds = 10.0;

// The line for `written` of `total` rows (or another unit) after `seconds`,
// without line end, for a run of one phase:
// "  12,345,678 of 100,000,000 rows  12%  9.8 M rows/s  0:09 left".
// REQUIRES: 0 <= written <= total
std::string FormatProgressLine(std::int64_t written, std::int64_t total,
                               double seconds, std::string_view unit = "rows");

// What one line of progress says.
struct ProgressStatus {
  int Phase = 1;  // of Phases; "pass P/N" is shown when Phases > 1
  int Phases = 1;
  std::string_view Unit = "rows";
  std::int64_t Done = 0;
  std::int64_t Total = -1;  // < 0: not known yet, only Done is shown
  double Seconds = 0.0;     // since the phase began; the rate is Done/Seconds
  double Left = -1.0;       // seconds left for the whole run; < 0: unknown
  double Took = -1.0;       // >= 0: the phase has ended after this long
};

// The status as text, without line end: "pass 1/2  3,000,000 of 12,000,000
// candidates  25%  1.5 M candidates/s  0:56 left" ("  done in 0:08" for an
// ended phase). When `width` > 0 and the text is wider, the rate goes
// first, then the pass, then the text is cut to `width`.
std::string FormatProgressStatus(const ProgressStatus& status, int width = 0);

// The cost of writing one row of `valuesPerRow` values relative to evaluating
// one candidate of `candidateDraws` draws: a value written costs about what
// 8 of a candidate's draws cost (5 to 13 for C and A at Dimension 1 to 9 on
// one machine). It only weighs the rows still to come before their own rate
// is known.
// REQUIRES: candidateDraws > 0
double EstimateRowCost(int valuesPerRow, std::int64_t candidateDraws);

// Whether both descriptors write to the same place (the same terminal, file
// or pipe), so that an open line of one is interrupted by the other.
bool IsSameOutput(int first, int second);

// The phases of one run.
struct ProgressPlan {
  bool Candidates = false;  // a pass over candidates first (Candidates())
  std::int64_t Rows = 0;    // rows written after it; 0: no rows (the index)
  double RowCost = 1.0;     // EstimateRowCost, when both phases are there
};

// The progress of one run. Owns the timer thread, which its destructor
// stops and joins (clearing the bar) if Stop was not called. Every member
// but the counters takes `mutex_`, which guards the drawing state; the
// counters are atomics the writers add to without it.
class ProgressMeter {
 public:
  // Shows `mode` on `descriptor`. REQUIRES: mode is not Auto
  explicit ProgressMeter(ProgressMode mode = ProgressMode::Bar,
                         int descriptor = 2)
      : mode_(mode), descriptor_(descriptor) {}
  ~ProgressMeter() { Stop(false); }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // The counter the writers add their rows to.
  std::atomic<std::int64_t>& Rows() { return rows_; }
  // The counters of a pass over candidates before the rows: those evaluated
  // so far, and all it expects to evaluate (0: not known yet).
  std::atomic<std::int64_t>& Candidates() { return candidates_; }
  std::atomic<std::int64_t>& CandidatesExpected() { return expected_; }

  // Begin, and a timer thread that calls Tick four times a second on the
  // steady clock. `openText` is the console's open line on the same output.
  // Without a thread (the system has none to give) the run goes on without
  // progress. REQUIRES: not begun before
  void Start(const ProgressPlan& plan, std::string openText) EXCLUDES(mutex_);

  // Stops the timer thread and calls Finish at the clock's time. Safe to
  // call more than once, and without Start.
  void Stop(bool complete) EXCLUDES(mutex_);

  // For a clock of the caller's: sets up the run at second 0.
  // REQUIRES: not begun before
  void Begin(const ProgressPlan& plan, std::string openText) EXCLUDES(mutex_);
  // What is due at `seconds` since Begin: the end of the candidates' pass
  // (once rows are counted), the bar from second 1, a line every
  // ProgressLineSeconds. REQUIRES: seconds do not go back
  void Tick(double seconds) EXCLUDES(mutex_);
  // The end at `seconds`: when `complete`, the lines of the phases not yet
  // ended; the bar cleared; the open text written again. Once only.
  void Finish(double seconds, bool complete) EXCLUDES(mutex_);

 private:
  ProgressStatus StatusAt(double seconds) const REQUIRES(mutex_);
  void EndCandidates(double seconds) REQUIRES(mutex_);
  void Show(const ProgressStatus& status) REQUIRES(mutex_);
  void Write(const std::string& text) REQUIRES(mutex_);

  std::atomic<std::int64_t> rows_{0};
  std::atomic<std::int64_t> candidates_{0};
  std::atomic<std::int64_t> expected_{0};
  const ProgressMode mode_;
  const int descriptor_;

  Mutex mutex_;
  ProgressPlan plan_ GUARDED_BY(mutex_);
  std::string open_text_ GUARDED_BY(mutex_);
  bool begun_ GUARDED_BY(mutex_) = false;
  bool finished_ GUARDED_BY(mutex_) = false;
  // the candidates' pass is going on
  bool in_candidates_ GUARDED_BY(mutex_) = false;
  // seconds at which this phase began
  double phase_from_ GUARDED_BY(mutex_) = 0.0;
  // the last tick that counted no rows
  double no_rows_until_ GUARDED_BY(mutex_) = 0.0;
  // of the ended candidates' pass
  double candidate_rate_ GUARDED_BY(mutex_) = 0.0;
  double next_line_ GUARDED_BY(mutex_) = ProgressLineSeconds;
  bool shown_ GUARDED_BY(mutex_) = false;  // something was drawn or written
  // Set by Start before the timer thread starts, then only read.
  std::chrono::steady_clock::time_point start_;
  std::condition_variable stopped_;
  bool stop_ GUARDED_BY(mutex_) = false;
  std::thread timer_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_PROGRESS_H_
