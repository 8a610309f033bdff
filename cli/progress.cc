/*
 * Turns counters of rows and candidates into progress text and draws it on a descriptor, as a
 * redrawn bar or as log lines. The writers add to atomics; a timer thread wakes every 250 ms, and
 * its tick notices the change from candidates to rows, builds a status for the current phase and
 * shows it. The formatting functions hold no state, while the meter's phase and drawing state
 * stays under one mutex. Start comes first and Stop last: Stop joins the timer before the closing
 * output is written.
 */
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace groupsynth {

namespace {

// Appends `value` with its digits grouped in threes by commas.
void AppendGroupedDigits(std::string& out, std::int64_t value) {
  const std::string digits = std::to_string(value);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is still to come: 1234567 has 6 left at
    // i = 1 and 3 left at i = 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
}

// Whole seconds as "M:SS", or "H:MM:SS" from an hour on.
std::string FormatClock(double seconds) {
  // Rounded once, before the split, so the seconds field cannot read 60: 59.6 becomes 60 and shows
  // as "1:00".
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[64];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600,
                  s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

std::string FormatRate(double rate, std::string_view unit) {
  char text[64];
  if (rate >= 1e6) {
    std::snprintf(text, sizeof text, "%.1f M ", rate / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f ", rate);
  }
  return std::string(text) + std::string(unit) + "/s";
}

// The fields of a status in the order shown; empty ones are left out.
struct StatusFields {
  std::string Pass, Count, Percent, Rate, Left, Took;
};

// A field stays empty when its value is unknown, which is how JoinFields knows to leave it out.
StatusFields SplitStatus(const ProgressStatus& status) {
  StatusFields fields;
  if (status.Phases > 1) {
    fields.Pass = "pass " + std::to_string(status.Phase) + "/" +
                  std::to_string(status.Phases);
  }
  AppendGroupedDigits(fields.Count, status.Done);
  if (status.Total >= 0) {
    fields.Count.append(" of ");
    AppendGroupedDigits(fields.Count, status.Total);
    // Integer division rounds down, so 100% appears only once Done reaches Total. A total of 0
    // counts as complete, which also avoids dividing by zero.
    const std::int64_t percent =
        status.Total > 0 ? status.Done * 100 / status.Total : 100;
    fields.Percent = std::to_string(percent) + "%";
  }
  fields.Count.push_back(' ');
  fields.Count.append(status.Unit);
  if (status.Seconds > 0 && status.Done > 0) {
    fields.Rate = FormatRate(static_cast<double>(status.Done) / status.Seconds,
                             status.Unit);
  }
  if (status.Left >= 0) fields.Left = FormatClock(status.Left) + " left";
  if (status.Took >= 0) fields.Took = "done in " + FormatClock(status.Took);
  return fields;
}

std::string JoinFields(const std::vector<const std::string*>& fields) {
  std::string text;
  for (const std::string* field : fields) {
    if (field->empty()) continue;
    if (!text.empty()) text.append("  ");
    text.append(*field);
  }
  return text;
}

void WriteAll(int descriptor, const std::string& text) {
  // write may take only part of the text, so each round goes on from the first byte not yet
  // written.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(descriptor, text.data() + done, text.size() - done);
    if (n <= 0) return;  // an output that cannot be written: no progress
    done += static_cast<std::size_t>(n);
  }
}

// The columns of the terminal on `descriptor`; 0 when it has none.
int MeasureColumns(int descriptor) {
  winsize size{};
  if (ioctl(descriptor, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

// The match is exact and case-sensitive; `mode` keeps its value when no name matches.
bool FindProgressMode(std::string_view name, ProgressMode& mode) {
  constexpr std::pair<std::string_view, ProgressMode> names[] = {
      {"auto", ProgressMode::Auto},
      {"bar", ProgressMode::Bar},
      {"lines", ProgressMode::Lines},
      {"none", ProgressMode::None}};
  for (const auto& [text, value] : names) {
    if (name == text) {
      mode = value;
      return true;
    }
  }
  return false;
}

ProgressMode ResolveProgressMode(ProgressMode asked, int descriptor) {
  if (asked != ProgressMode::Auto) return asked;
  const char* term = std::getenv("TERM");
  // An unset TERM does not count as dumb, so a terminal without it still gets the bar.
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  return isatty(descriptor) == 1 && !dumb ? ProgressMode::Bar
                                          : ProgressMode::None;
}

std::string FormatProgressStatus(const ProgressStatus& status, int width) {
  const StatusFields f = SplitStatus(status);
  std::string text =
      JoinFields({&f.Pass, &f.Count, &f.Percent, &f.Rate, &f.Left, &f.Took});
  // Captures `text` by reference, so each test below sees the text as last shortened. A width of 0
  // or less fits everything, so the cut at the end runs only with a positive width.
  const auto fits = [&] {
    return width <= 0 || text.size() <= static_cast<std::size_t>(width);
  };
  if (!fits())
    text = JoinFields({&f.Pass, &f.Count, &f.Percent, &f.Left, &f.Took});
  if (!fits()) text = JoinFields({&f.Count, &f.Percent, &f.Left, &f.Took});
  if (!fits()) text.resize(static_cast<std::size_t>(width));
  return text;
}

std::string FormatProgressLine(std::int64_t written, std::int64_t total,
                               double seconds, std::string_view unit) {
  ProgressStatus status;
  status.Unit = unit;
  status.Done = written;
  status.Total = total;
  status.Seconds = seconds;
  // Time left is the remainder over the average rate: 12,345,678 of 100,000,000 after 1.26 s is
  // 9.8 M a second, so the other 87,654,322 need about 8.9 s, shown as "0:09". With nothing
  // written there is no rate, and Left stays unknown.
  if (seconds > 0 && written > 0) {
    status.Left = static_cast<double>(total - written) /
                  (static_cast<double>(written) / seconds);
  }
  return "  " + FormatProgressStatus(status);
}

double EstimateRowCost(int valuesPerRow, std::int64_t candidateDraws) {
  // With 9 values a row and 36 draws a candidate this is 72 / 36 = 2: one row weighs as much as
  // two candidates.
  return 8.0 * valuesPerRow / static_cast<double>(candidateDraws);
}

bool IsSameOutput(int first, int second) {
  struct stat a {};
  struct stat b {};
  if (fstat(first, &a) != 0 || fstat(second, &b) != 0) return false;
  // Character devices such as terminals are compared by the device they stand for, since two
  // different nodes can lead to the same one. Anything else is compared by file system and inode.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void ProgressMeter::Begin(const ProgressPlan& plan, std::string openText) {
  MutexLock lock(mutex_);
  plan_ = plan;
  open_text_ = std::move(openText);
  in_candidates_ = plan.Candidates;
  begun_ = true;
}

// The status of the phase going on at `seconds`.
ProgressStatus ProgressMeter::StatusAt(double seconds) const {
  ProgressStatus status;
  status.Phases = plan_.Candidates && plan_.Rows > 0 ? 2 : 1;
  status.Seconds = seconds - phase_from_;
  if (in_candidates_) {
    const std::int64_t expected = expected_.load(std::memory_order_relaxed);
    const std::int64_t done = candidates_.load(std::memory_order_relaxed);
    status.Unit = "candidates";
    // The count may pass the expected number; capping it keeps the share at 100% at most and the
    // time left from going negative.
    status.Done = expected > 0 ? std::min(done, expected) : done;
    status.Total = expected > 0 ? expected : -1;
    if (expected > 0 && done > 0 && status.Seconds > 0) {
      const double rate = static_cast<double>(status.Done) / status.Seconds;
      // Rows are converted into candidates' worth of work. With 3 M of 12 M candidates done in 2
      // s, and 30 M rows at cost 2.5, that is (9 M + 75 M) / 1.5 M a second = 56 s.
      status.Left = (static_cast<double>(expected - status.Done) +
                     static_cast<double>(plan_.Rows) * plan_.RowCost) /
                    rate;
    }
    return status;
  }
  const std::int64_t rows = rows_.load(std::memory_order_relaxed);
  // The rows are the last phase, whether that is 1 of 1 or 2 of 2.
  status.Phase = status.Phases;
  status.Done = std::min(rows, plan_.Rows);
  status.Total = plan_.Rows;
  if (status.Done > 0 && status.Seconds > 0) {
    status.Left = static_cast<double>(plan_.Rows - status.Done) /
                  (static_cast<double>(status.Done) / status.Seconds);
  } else if (candidate_rate_ > 0) {
    status.Left =
        static_cast<double>(plan_.Rows) * plan_.RowCost / candidate_rate_;
  }
  return status;
}

// The candidates' pass has ended (the rows have begun, or the run is
// complete) at the last tick without rows.
void ProgressMeter::EndCandidates(double seconds) {
  // Rows are noticed only at a tick, so the boundary is the last tick that saw none: with ticks at
  // 7.75 (no rows) and 8.00 (rows), the pass ends and the rows' phase begins at 7.75.
  const double took = no_rows_until_ - phase_from_;
  const std::int64_t done = candidates_.load(std::memory_order_relaxed);
  candidate_rate_ = took > 0 ? static_cast<double>(done) / took : 0.0;
  if (mode_ == ProgressMode::Lines) {
    // The real count replaces the estimate, so the closing line reads 100%. StatusAt must run
    // while in_candidates_ is still set, or it would describe the rows.
    expected_.store(done, std::memory_order_relaxed);
    ProgressStatus status = StatusAt(no_rows_until_);
    status.Took = took;
    if (plan_.Rows == 0) status.Left = -1;
    Show(status);
  }
  in_candidates_ = false;
  // Must come before the next line, which overwrites the boundary.
  phase_from_ = no_rows_until_;
  no_rows_until_ = seconds;
}

void ProgressMeter::Tick(double seconds) {
  MutexLock lock(mutex_);
  if (!begun_ || finished_) return;
  if (rows_.load(std::memory_order_relaxed) == 0) {
    no_rows_until_ = seconds;
  } else if (in_candidates_) {
    EndCandidates(seconds);
  }
  if (mode_ == ProgressMode::Bar && seconds >= 1.0) {
    Show(StatusAt(seconds));
  } else if (mode_ == ProgressMode::Lines && seconds >= next_line_) {
    // One line even after a long gap: a tick at 31 with a line due at 10 writes once, then moves
    // the next to 40.
    Show(StatusAt(seconds));
    while (next_line_ <= seconds) next_line_ += ProgressLineSeconds;
  }
}

void ProgressMeter::Finish(double seconds, bool complete) {
  MutexLock lock(mutex_);
  if (!begun_ || finished_) return;
  if (complete && mode_ == ProgressMode::Lines) {
    // Without any rows the pass lasted until now, not just until the last tick.
    if (rows_.load(std::memory_order_relaxed) == 0) no_rows_until_ = seconds;
    if (in_candidates_) EndCandidates(seconds);
    // A plan of candidates without rows got its closing line from EndCandidates.
    if (plan_.Rows > 0 || !plan_.Candidates) {
      ProgressStatus status = StatusAt(seconds);
      status.Left = -1;
      status.Took = seconds - phase_from_;
      Show(status);
    }
  }
  if (shown_ && mode_ == ProgressMode::Bar) {
    // Erases the bar and restores the console's open line, so that later console text continues
    // it. If nothing was shown, that line is still intact and is not repeated.
    Write("\r\x1b[K" + open_text_);
  } else if (shown_ && mode_ == ProgressMode::Lines) {
    Write(open_text_);
  }
  finished_ = true;
}

// Draws the bar, or writes a line, of `status`.
void ProgressMeter::Show(const ProgressStatus& status) {
  if (mode_ == ProgressMode::Bar) {
    // One column short of the width: a line that reaches the last column
    // wraps on some terminals.
    const int columns = MeasureColumns(descriptor_);
    // Two columns for the indent and one kept free: 80 columns leave 77 for the text. An unknown
    // or tiny width gives 0, meaning no limit.
    const int width = columns > 3 ? columns - 3 : 0;
    Write("\r  " + FormatProgressStatus(status, width) + "\x1b[K");
  } else {
    // Below the console's open line, which is written again at the end.
    const std::string before = !shown_ && !open_text_.empty() ? "\n" : "";
    Write(before + "progress: " + FormatProgressStatus(status) + "\n");
  }
  shown_ = true;
}

void ProgressMeter::Write(const std::string& text) {
  WriteAll(descriptor_, text);
}

void ProgressMeter::Start(const ProgressPlan& plan, std::string openText) {
  Begin(plan, std::move(openText));
  // Set before the thread exists, because the timer reads it without the lock.
  start_ = std::chrono::steady_clock::now();
  try {
    timer_ = std::thread([this] {
      for (;;) {
        {
          // The inner block ends the lock's scope before Tick, which takes the same mutex itself.
          MutexLock lock(mutex_);
          if (lock.WaitFor(stopped_, std::chrono::milliseconds(250),
                           [this]() REQUIRES(mutex_) { return stop_; })) {
            return;
          }
        }
        const std::chrono::duration<double> since =
            std::chrono::steady_clock::now() - start_;
        Tick(since.count());
      }
    });
  } catch (const std::system_error&) {
    // No thread for the timer: the run goes on without progress.
    MutexLock lock(mutex_);
    // Makes Finish return at once, so nothing is written for this run.
    begun_ = false;
  }
}

void ProgressMeter::Stop(bool complete) {
  if (timer_.joinable()) {
    {
      MutexLock lock(mutex_);
      // Set under the mutex so the timer cannot miss it between testing the condition and going to
      // sleep.
      stop_ = true;
    }
    stopped_.notify_all();
    // Joined before Finish, so no tick can draw after the bar is cleared. A joined thread is no
    // longer joinable, so a second Stop, as from the destructor, skips this and Finish returns
    // early.
    timer_.join();
  }
  const std::chrono::duration<double> since =
      std::chrono::steady_clock::now() - start_;
  Finish(since.count(), complete);
}

}  // namespace groupsynth
