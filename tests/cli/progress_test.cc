// The progress of a run: the text of its lines, the modes chosen, the
// meter driven by a scripted clock (bar and lines, the phases, the width of
// a terminal), and the program's lines in a run, a part and the index.
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testing/run_program.h"

namespace groupsynth {

namespace {

TEST(ProgressTest, LineShowsRowsPercentageRateAndTimeLeft) {
  struct Case {
    std::int64_t Written;
    std::int64_t Total;
    double Seconds;
    const char* Line;
  };
  const Case cases[] = {
      {0, 100000000, 0.0, "  0 of 100,000,000 rows  0%"},
      {12345678, 100000000, 1.0,
       "  12,345,678 of 100,000,000 rows  12%  12.3 M rows/s  0:07 left"},
      {500, 1000, 2.0, "  500 of 1,000 rows  50%  250 rows/s  0:02 left"},
      {1000, 1000, 4.0, "  1,000 of 1,000 rows  100%  250 rows/s  0:00 left"},
      {1, 4000, 1.0, "  1 of 4,000 rows  0%  1 rows/s  1:06:39 left"},
      {999, 1000, 1.0, "  999 of 1,000 rows  99%  999 rows/s  0:00 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatProgressLine(c.Written, c.Total, c.Seconds), c.Line);
  }
  EXPECT_EQ(FormatProgressLine(3000000, 12000000, 2.0, "candidates"),
            "  3,000,000 of 12,000,000 candidates  25%  1.5 M candidates/s  "
            "0:06 left");
}

// A run long enough (several seconds on one thread) for the line to show.
const std::vector<std::string> LongRun = {
    "--threads", "1", "--seed", "4", "9", "50000000", "0.1", "E", "/dev/null"};

TEST(ProgressTest, NothingOnAStandardErrorThatIsNoTerminal) {
  const ProgramResult result = RunProgram(LongRun);
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(
      result.Output,
      "Inside GenerateDataEqually, Dimensions is 10generation complete\n");
}

// Runs the program with standard output and error on one pseudo-terminal and
// returns everything the terminal received.
std::string RunOnTerminal(std::vector<std::string> arguments, int& status) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv;
    std::string program = GROUPSYNTH_BINARY;
    argv.push_back(program.data());
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  waitpid(child, &status, 0);
  return received;
}

TEST(ProgressTest, StatusShowsThePassAndFitsAWidth) {
  ProgressStatus first;
  first.Phases = 2;
  first.Unit = "candidates";
  first.Done = 3000000;
  first.Total = 12000000;
  first.Seconds = 2.0;
  first.Left = 56.0;
  ProgressStatus ended = first;
  ended.Done = 12000000;
  ended.Left = 4.0;
  ended.Took = 8.0;
  ProgressStatus unknown;  // the index before its sample has told the total
  unknown.Unit = "candidates";
  unknown.Done = 1500;
  unknown.Seconds = 3.0;
  ProgressStatus rows;
  rows.Phase = 2;
  rows.Phases = 2;
  rows.Done = 0;
  rows.Total = 5000;
  rows.Left = 3725.0;
  struct Case {
    const ProgressStatus* Status;
    int Width;
    const char* Text;
  };
  const Case cases[] = {
      {&first, 0,
       "pass 1/2  3,000,000 of 12,000,000 candidates  25%  1.5 M "
       "candidates/s  0:56 left"},
      {&ended, 0,
       "pass 1/2  12,000,000 of 12,000,000 candidates  100%  6.0 M "
       "candidates/s  0:04 left  done in 0:08"},
      {&unknown, 0, "1,500 candidates  500 candidates/s"},
      {&rows, 0, "pass 2/2  0 of 5,000 rows  0%  1:02:05 left"},
      // Too wide: the rate goes first, then the pass, then the end is cut.
      {&first, 80,
       "pass 1/2  3,000,000 of 12,000,000 candidates  25%  1.5 M "
       "candidates/s  0:56 left"},
      {&first, 60,
       "pass 1/2  3,000,000 of 12,000,000 candidates  25%  0:56 left"},
      {&first, 52, "3,000,000 of 12,000,000 candidates  25%  0:56 left"},
      {&first, 20, "3,000,000 of 12,000,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Width);
    EXPECT_EQ(FormatProgressStatus(*c.Status, c.Width), c.Text);
  }
}

TEST(ProgressTest, ModesAreReadByName) {
  const std::pair<const char*, ProgressMode> names[] = {
      {"auto", ProgressMode::Auto},
      {"bar", ProgressMode::Bar},
      {"lines", ProgressMode::Lines},
      {"none", ProgressMode::None}};
  for (const auto& [name, expected] : names) {
    ProgressMode mode = ProgressMode::None;
    EXPECT_TRUE(FindProgressMode(name, mode)) << name;
    EXPECT_EQ(mode, expected) << name;
  }
  ProgressMode mode = ProgressMode::Bar;
  for (const char* bad : {"", "Lines", "line", "bars", "none "}) {
    EXPECT_FALSE(FindProgressMode(bad, mode)) << bad;
  }
}

// Sets TERM for the life of the object, and puts it back.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* value) {
    const char* old = std::getenv("TERM");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv("TERM", value, 1);
    } else {
      unsetenv("TERM");
    }
  }
  ~ScopedTerm() {
    if (had_) {
      setenv("TERM", old_.c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A pseudo-terminal of `columns` columns: the meter writes to Slave, the
// test reads what arrived from Master.
struct Terminal {
  explicit Terminal(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    EXPECT_EQ(openpty(&Master, &Slave, nullptr, nullptr, &size), 0);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
  }
  ~Terminal() {
    close(Slave);
    close(Master);
  }
  std::string Received() const {
    std::string received;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
  }
  int Master = -1;
  int Slave = -1;
};

TEST(ProgressTest, AutoIsTheBarOnATerminalThatCanRedraw) {
  Terminal terminal(80);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  struct Case {
    ProgressMode Asked;
    bool OnTerminal;
    const char* Term;  // nullptr: TERM not set
    ProgressMode Shown;
  };
  const Case cases[] = {
      {ProgressMode::Auto, true, "xterm-256color", ProgressMode::Bar},
      {ProgressMode::Auto, true, nullptr, ProgressMode::Bar},
      {ProgressMode::Auto, true, "dumb", ProgressMode::None},
      {ProgressMode::Auto, false, "xterm", ProgressMode::None},
      // Asked for by name, a mode is shown wherever standard error goes.
      {ProgressMode::Bar, false, "xterm", ProgressMode::Bar},
      {ProgressMode::Bar, true, "dumb", ProgressMode::Bar},
      {ProgressMode::Lines, true, "xterm", ProgressMode::Lines},
      {ProgressMode::Lines, false, "dumb", ProgressMode::Lines},
      {ProgressMode::None, true, "xterm", ProgressMode::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Term == nullptr ? "(unset)" : c.Term) +
                 (c.OnTerminal ? " terminal" : " pipe"));
    const ScopedTerm term(c.Term);
    EXPECT_EQ(ResolveProgressMode(c.Asked,
                                  c.OnTerminal ? terminal.Slave : pipe_ends[1]),
              c.Shown);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// One step of a scripted clock: the counters as the run has set them, then
// a tick at Seconds (or the end, when Finish).
struct Step {
  double Seconds;
  std::int64_t Candidates;
  std::int64_t Expected;
  std::int64_t Rows;
  bool Finish = false;
  bool Complete = true;
};

// Runs `steps` on a meter of `mode` writing to `descriptor`.
void PlayScript(ProgressMode mode, int descriptor, const ProgressPlan& plan,
                const std::string& openText, const std::vector<Step>& steps) {
  ProgressMeter meter(mode, descriptor);
  meter.Begin(plan, openText);
  for (const Step& step : steps) {
    meter.Candidates().store(step.Candidates);
    meter.CandidatesExpected().store(step.Expected);
    meter.Rows().store(step.Rows);
    if (step.Finish) {
      meter.Finish(step.Seconds, step.Complete);
    } else {
      meter.Tick(step.Seconds);
    }
  }
}

// What the meter writes into a pipe for the script.
std::string PlayIntoPipe(ProgressMode mode, const ProgressPlan& plan,
                         const std::string& openText,
                         const std::vector<Step>& steps) {
  int ends[2];
  if (pipe(ends) != 0) return "(no pipe)";
  PlayScript(mode, ends[1], plan, openText, steps);
  close(ends[1]);
  std::string written;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    written.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  return written;
}

TEST(ProgressTest, ScriptedClockGivesTheLinesOfEachPhase) {
  const ProgressPlan twoPasses{true, 1000, 2.0};  // C or A without an index
  const ProgressPlan rowsOnly{false, 1000, 1.0};  // E, or a part with --index
  const ProgressPlan indexSlice{true, 0, 1.0};    // groupsynth index
  struct Case {
    const char* Name;
    ProgressPlan Plan;
    std::string OpenText;
    std::vector<Step> Steps;
    std::string Written;
  };
  const Case cases[] = {
      {"two passes: a line every 10 s, one as each pass ends",
       twoPasses,
       "",
       {{5, 1000, 4000, 0},
        {10, 2000, 4000, 0},
        {16, 4000, 4000, 0},
        {16.25, 4000, 4000, 100},  // the rows have begun at second 16
        {20, 4000, 4000, 400},
        {26, 4000, 4000, 1000, true}},
       // Left counts the rows to come: (2,000 + 1,000 x 2.0) / 200 per s.
       "progress: pass 1/2  2,000 of 4,000 candidates  50%  200 "
       "candidates/s  0:20 left\n"
       "progress: pass 1/2  4,000 of 4,000 candidates  100%  250 "
       "candidates/s  0:08 left  done in 0:16\n"
       "progress: pass 2/2  400 of 1,000 rows  40%  100 rows/s  0:06 left\n"
       "progress: pass 2/2  1,000 of 1,000 rows  100%  100 rows/s  done in "
       "0:10\n"},
      {"a short run: only the end, below the console's open line",
       rowsOnly,
       "Inside GenerateDataEqually, Dimensions is 4",
       {{0.25, 0, 0, 300}, {0.4, 0, 0, 1000, true}},
       "\nprogress: 1,000 of 1,000 rows  100%  2500 rows/s  done in 0:00\n"
       "Inside GenerateDataEqually, Dimensions is 4"},
      {"the index: the total is known once the sample has run",
       indexSlice,
       "",
       {{10, 500, 0, 0}, {20, 3000, 4000, 0}, {25, 4000, 4000, 0, true}},
       "progress: 500 candidates  50 candidates/s\n"
       "progress: 3,000 of 4,000 candidates  75%  150 candidates/s  0:07 "
       "left\n"
       "progress: 4,000 of 4,000 candidates  100%  160 candidates/s  done in "
       "0:25\n"},
      {"a failed run: no end line; ticks that skip keep the 10 s grid",
       rowsOnly,
       "",
       {{10, 0, 0, 100},
        {35, 0, 0, 350},
        {36, 0, 0, 360},
        {40, 0, 0, 400},
        {41, 0, 0, 410, true, false}},
       "progress: 100 of 1,000 rows  10%  10 rows/s  1:30 left\n"
       "progress: 350 of 1,000 rows  35%  10 rows/s  1:05 left\n"
       "progress: 400 of 1,000 rows  40%  10 rows/s  1:00 left\n"},
      {"nothing after the end",
       rowsOnly,
       "",
       {{2, 0, 0, 1000, true}, {10, 0, 0, 1000}, {20, 0, 0, 1000, true}},
       "progress: 1,000 of 1,000 rows  100%  500 rows/s  done in 0:02\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PlayIntoPipe(ProgressMode::Lines, c.Plan, c.OpenText, c.Steps),
              c.Written);
  }
}

TEST(ProgressTest, ScriptedClockDrawsTheBarFromTheFirstSecond) {
  const ProgressPlan twoPasses{true, 1000, 2.0};
  const std::string trace = "Inside GenerateDataEqually, Dimensions is 4";
  // Drawn from second 1, over the console's open line, and cleared with
  // that line written again.
  EXPECT_EQ(
      PlayIntoPipe(ProgressMode::Bar, ProgressPlan{false, 1000, 1.0}, trace,
                   {{0.5, 0, 0, 10}, {1, 0, 0, 100}, {2, 0, 0, 1000, true}}),
      "\r  100 of 1,000 rows  10%  100 rows/s  0:09 left\x1b[K\r\x1b[K" +
          trace);
  // A run shorter than a second draws and clears nothing.
  EXPECT_EQ(PlayIntoPipe(ProgressMode::Bar, twoPasses, trace,
                         {{0.25, 100, 400, 0}, {0.75, 400, 400, 1000, true}}),
            "");
  // The rows' rate counts from the end of the candidates' pass.
  EXPECT_EQ(PlayIntoPipe(ProgressMode::Bar, twoPasses, "",
                         {{1, 100, 400, 0},
                          {2, 400, 400, 0},
                          {4, 400, 400, 500},
                          {5, 400, 400, 1000, true}}),
            "\r  pass 1/2  100 of 400 candidates  25%  100 candidates/s  "
            "0:23 left\x1b[K"
            "\r  pass 1/2  400 of 400 candidates  100%  200 candidates/s  "
            "0:10 left\x1b[K"
            "\r  pass 2/2  500 of 1,000 rows  50%  250 rows/s  0:02 left\x1b[K"
            "\r\x1b[K");
}

TEST(ProgressTest, TheBarFitsANarrowTerminal) {
  for (const int columns : {40, 60, 120}) {
    SCOPED_TRACE(columns);
    Terminal terminal(columns);
    PlayScript(ProgressMode::Bar, terminal.Slave,
               ProgressPlan{true, 100000000, 2.0}, "",
               {{1, 2000000, 120000000, 0},
                {2, 120000000, 120000000, 0},
                {3, 120000000, 120000000, 12345678},
                {4, 120000000, 120000000, 100000000, true}});
    const std::vector<std::string> draws = SplitText(terminal.Received(), '\r');
    ASSERT_EQ(draws.size(), 5u);  // the empty text before the first "\r"
    for (std::size_t i = 1; i < 4; ++i) {
      // Drawn in fewer columns than the terminal has, so that it never
      // wraps.
      const std::string& draw = draws[i];
      ASSERT_GE(draw.size(), 3u);
      EXPECT_EQ(draw.substr(draw.size() - 3), "\x1b[K") << draw;
      EXPECT_LT(draw.size() - 3, static_cast<std::size_t>(columns)) << draw;
      EXPECT_NE(draw.find(i < 3 ? " candidates" : " rows"), std::string::npos)
          << draw;
    }
    EXPECT_EQ(draws[4], "\x1b[K");
  }
}

// The lines of progress in a program's standard error, each "progress: "
// and the text up to the share.
std::vector<std::string> ProgressShares(const std::string& errors) {
  std::vector<std::string> shares;
  for (const std::string& line : SplitText(errors, '\n')) {
    if (line.empty()) continue;
    const std::size_t percent = line.find('%');
    shares.push_back(line.substr(
        0, percent == std::string::npos ? line.size() : percent + 1));
  }
  return shares;
}

TEST(ProgressTest, LinesInARunAPartAndTheIndex) {
  const std::string folder = MakeScratchFolder();
  const std::vector<std::string> values = {"3", "1000", "0.1"};
  const auto run = [&](std::vector<std::string> arguments) {
    return RunProgram(arguments, "", folder);
  };
  ASSERT_EQ(run({"index", "--progress", "lines", "--quiet", "--seed", "4",
                 "--slice", "1/1", "3", "1000", "0.1", "C", "."})
                .Errors,
            "");  // the later of --progress and --quiet counts
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Shares;
  };
  const Case cases[] = {
      {{"--progress", "lines", "--seed", "4", "3", "1000", "0.1", "E", "e.txt"},
       {"progress: 1,000 of 1,000 rows  100%"}},
      {{"--quiet", "--progress=lines", "--seed", "4", "3", "1000", "0.1", "C",
        "c.txt"},
       {"progress: pass 1/2  ",
        "progress: pass 2/2  1,000 of 1,000 rows  100%"}},
      {{"--progress", "lines", "--seed", "4", "--part", "2/2", "3", "1000",
        "0.1", "A", "a.txt"},
       {"progress: pass 1/2  ", "progress: pass 2/2  500 of 500 rows  100%"}},
      {{"--progress", "lines", "--seed", "4", "--part", "2/2", "--index", ".",
        "3", "1000", "0.1", "C", "c2.txt"},
       {"progress: 500 of 500 rows  100%"}},
      {{"index", "--progress", "lines", "--seed", "4", "--slice", "1/1", "3",
        "1000", "0.1", "A", "."},
       {"progress: "}},
      {{"--progress", "none", "--seed", "4", "3", "1000", "0.1", "C", "n.txt"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.back());
    const ProgramResult result = run(c.Arguments);
    EXPECT_EQ(result.Status, 0) << result.Errors;
    const std::vector<std::string> shares = ProgressShares(result.Errors);
    ASSERT_EQ(shares.size(), c.Shares.size()) << result.Errors;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      EXPECT_EQ(shares[i].rfind(c.Shares[i], 0), 0u) << result.Errors;
      EXPECT_EQ(shares[i].substr(shares[i].size() - 4), "100%")
          << result.Errors;
    }
  }
  RemoveFolder(folder);
}

TEST(ProgressTest, LinesInALogBeginBelowTheTraceOfE) {
  // Standard output and error in one file, as a batch job's log has them:
  // the trace, the line below it, the trace again for "generation
  // complete".
  const ProgramResult result =
      RunShell(std::string(GROUPSYNTH_BINARY) +
               " --progress lines --seed 4 3 1000 0.1 E /dev/null 2>&1");
  EXPECT_EQ(result.Status, 0);
  const std::string trace = "Inside GenerateDataEqually, Dimensions is 4";
  const std::vector<std::string> lines = SplitText(result.Output, '\n');
  ASSERT_EQ(lines.size(), 4u) << result.Output;
  EXPECT_EQ(lines[0], trace);
  EXPECT_EQ(lines[1].rfind("progress: 1,000 of 1,000 rows  100%  ", 0), 0u)
      << result.Output;
  EXPECT_EQ(lines[2], trace + "generation complete");
  EXPECT_EQ(lines[3], "");
}

TEST(ProgressTest, QuietShowsNoLineOnATerminal) {
  std::vector<std::string> arguments = LongRun;
  arguments.insert(arguments.begin(), "--quiet");
  int status = -1;
  const std::string shown = RunOnTerminal(arguments, status);
  EXPECT_EQ(
      shown,
      "Inside GenerateDataEqually, Dimensions is 10generation complete\r\n");
}

}  // namespace

}  // namespace groupsynth
