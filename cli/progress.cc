#include "cli/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>

namespace groupsynth {

namespace {

// Appends `value` with its digits grouped in threes by commas.
void AppendGroupedDigits(std::string& out, std::int64_t value) {
  const std::string digits = std::to_string(value);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
}

void WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(descriptor, text.data() + done, text.size() - done);
    if (n <= 0) return;  // a terminal that cannot be written: no progress
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string FormatProgressLine(std::int64_t written, std::int64_t total,
                               double seconds, std::string_view unit) {
  const int percent = total > 0 ? static_cast<int>(written * 100 / total) : 100;
  std::string line = "  ";
  AppendGroupedDigits(line, written);
  line.append(" of ");
  AppendGroupedDigits(line, total);
  line.push_back(' ');
  line.append(unit);
  line.append("  ");
  line.append(std::to_string(percent));
  line.push_back('%');
  if (seconds <= 0 || written <= 0) return line;
  const double rate = static_cast<double>(written) / seconds;
  char text[64];
  if (rate >= 1e6) {
    std::snprintf(text, sizeof text, "  %.1f M ", rate / 1e6);
  } else {
    std::snprintf(text, sizeof text, "  %.0f ", rate);
  }
  line.append(text);
  line.append(unit);
  line.append("/s");
  const auto left = static_cast<std::int64_t>(
      static_cast<double>(total - written) / rate + 0.5);
  if (left >= 3600) {
    std::snprintf(text, sizeof text, "  %lld:%02lld:%02lld left",
                  static_cast<long long>(left / 3600),
                  static_cast<long long>(left / 60 % 60),
                  static_cast<long long>(left % 60));
  } else {
    std::snprintf(text, sizeof text, "  %lld:%02lld left",
                  static_cast<long long>(left / 60),
                  static_cast<long long>(left % 60));
  }
  line.append(text);
  return line;
}

bool IsProgressTerminal(int descriptor) { return isatty(descriptor) == 1; }

bool IsSameTerminal(int first, int second) {
  struct stat a {};
  struct stat b {};
  if (isatty(first) != 1 || isatty(second) != 1) return false;
  if (fstat(first, &a) != 0 || fstat(second, &b) != 0) return false;
  return a.st_rdev == b.st_rdev;
}

void ProgressMeter::Draw(double seconds) {
  const std::int64_t rows = rows_.load(std::memory_order_relaxed);
  const std::int64_t expected = expected_.load(std::memory_order_relaxed);
  std::string text = "\r";
  if (rows == 0 && expected > 0) {
    // Still the pass over the candidates: the rows' rate is counted from
    // its end.
    const std::int64_t done = candidates_.load(std::memory_order_relaxed);
    text.append(FormatProgressLine(done < expected ? done : expected, expected,
                                   seconds, "candidates"));
    rows_from_ = seconds;
  } else {
    text.append(FormatProgressLine(rows < total_ ? rows : total_, total_,
                                   seconds - rows_from_, "rows"));
  }
  text.append("\x1b[K");
  WriteAll(descriptor_, text);
  drawn_ = true;
}

void ProgressMeter::Start(std::int64_t total, std::string openText) {
  total_ = total;
  open_text_ = std::move(openText);
  try {
    timer_ = std::thread([this] {
      using Clock = std::chrono::steady_clock;
      const Clock::time_point start = Clock::now();
      std::unique_lock<std::mutex> lock(mutex_);
      // Nothing for the first second; then four times a second.
      auto wait = std::chrono::milliseconds(1000);
      while (!stopped_.wait_for(lock, wait, [this] { return stop_; })) {
        Draw(std::chrono::duration<double>(Clock::now() - start).count());
        wait = std::chrono::milliseconds(250);
      }
    });
  } catch (const std::system_error&) {
    // No thread for the timer: the run goes on without a progress line.
  }
}

void ProgressMeter::Stop() {
  if (!timer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  timer_.join();
  if (drawn_) WriteAll(descriptor_, "\r\x1b[K" + open_text_);
}

}  // namespace groupsynth
