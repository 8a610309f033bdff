// A progress line on a terminal while a long run works: rows written,
// percentage, rate and time left, redrawn four times a second on one line of
// standard error and cleared at the end. Before the first row is written, a
// pass over the candidates of C or A (the first pass, or the index stage)
// shows the candidates evaluated of those it expects instead, so that a long
// first pass does not sit at 0 %.
//
// The writers only add to an atomic counter once per block of rows; a timer
// thread reads it and draws, so the run is not slowed. The line is drawn
// only once the run has taken a second, so short runs show nothing.
//
// When standard output is the same terminal and the console has a line open
// there (the trace of distribution E, which "generation complete" continues),
// the progress line is drawn over it; clearing the progress line writes the
// open text again, so that the terminal shows the console's line as before.
#ifndef GROUPSYNTH_CLI_PROGRESS_H_
#define GROUPSYNTH_CLI_PROGRESS_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace groupsynth {

// The line for `written` of `total` rows (or another unit) after `seconds`,
// without line end:
// "  12,345,678 of 100,000,000 rows  12%  9.8 M rows/s  0:09 left".
// REQUIRES: 0 <= written <= total
std::string FormatProgressLine(std::int64_t written, std::int64_t total,
                               double seconds, std::string_view unit = "rows");

// Whether the descriptor is a terminal, where a progress line may be drawn.
bool IsProgressTerminal(int descriptor);

// Whether both descriptors are the same terminal, so that the progress line
// on one is drawn over an open line of the other.
bool IsSameTerminal(int first, int second);

// The progress line of one run. Owns the timer thread, which its destructor
// stops and joins (clearing the line) if Stop was not called.
class ProgressMeter {
 public:
  // The line is drawn on `descriptor`.
  explicit ProgressMeter(int descriptor = 2) : descriptor_(descriptor) {}
  ~ProgressMeter() { Stop(); }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // The counter the writers add their rows to.
  std::atomic<std::int64_t>& Rows() { return rows_; }
  // The counters of a pass over candidates before the rows: those evaluated
  // so far, and all it expects to evaluate (0: no such pass to show).
  std::atomic<std::int64_t>& Candidates() { return candidates_; }
  std::atomic<std::int64_t>& CandidatesExpected() { return expected_; }

  // Starts the timer thread for a run of `total` rows. `openText` is the
  // console's open line on the same terminal, written again when the line is
  // cleared. Without a thread (the system has none to give) the run goes on
  // without a progress line.
  // REQUIRES: not started before
  void Start(std::int64_t total, std::string openText);

  // Stops the timer thread and clears the line if it was drawn. Safe to call
  // more than once, and without Start.
  void Stop();

 private:
  void Draw(double seconds);

  std::atomic<std::int64_t> rows_{0};
  std::atomic<std::int64_t> candidates_{0};
  std::atomic<std::int64_t> expected_{0};
  std::int64_t total_ = 0;
  double rows_from_ = 0.0;  // seconds at which the rows began
  const int descriptor_;
  std::string open_text_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  bool drawn_ = false;
  std::thread timer_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_PROGRESS_H_
