// A progress line on a terminal while a long run writes its rows: rows
// written, percentage, rate and time left, redrawn four times a second on
// one line of standard error and cleared at the end.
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
#include <thread>

namespace groupsynth {

// The line for `written` of `total` rows after `seconds`, without line end:
// "  12,345,678 of 100,000,000 rows  12%  9.8 M rows/s  0:09 left".
// REQUIRES: 0 <= written <= total
std::string FormatProgressLine(std::int64_t written, std::int64_t total,
                               double seconds);

struct ProgressMeter {
  std::atomic<std::int64_t> Rows{0};  // rows written so far
  std::int64_t Total = 0;
  int Descriptor = 2;    // where the line is drawn
  std::string OpenText;  // the console's open line on the same terminal
  std::mutex Mutex;
  std::condition_variable Stopped;
  bool Stop = false;
  bool Drawn = false;
  std::thread Timer;
};

// Whether the descriptor is a terminal, where a progress line may be drawn.
bool IsProgressTerminal(int descriptor);

// Whether both descriptors are the same terminal, so that the progress line
// on one is drawn over an open line of the other.
bool IsSameTerminal(int first, int second);

// Starts the timer thread.
void StartProgress(ProgressMeter& meter, std::int64_t total);

// Stops the timer thread and clears the line if it was drawn.
void StopProgress(ProgressMeter& meter);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_PROGRESS_H_
