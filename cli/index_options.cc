/*
 * Turns the arguments after "index" into an IndexOptions, or reports why not and gives an exit
 * status. The scan collects options in an IndexCommandLine, whose Have flags record what was
 * really given; the required ones are checked next, and ReadIndexValues then passes the
 * positionals through the same reading and checks as a run's values. The option table drives both
 * the scan and the option list of the help text.
 */
#include "cli/index_options.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/exit_status.h"
#include "base/option_table.h"
#include "cli/run_parameters.h"
#include "cli/scale_options.h"
#include "generate/distributions.h"

namespace groupsynth {

namespace {

// What the options of the index command leave behind.
struct IndexCommandLine {
  // A flag is needed because every 32-bit value, 0 included, is a valid seed, so no value of Seed
  // could mean "not given".
  bool HaveSeed = false;
  std::uint32_t Seed = 0;
  bool HaveSlice = false;
  // Slice 1 of 1 would be a valid request for the whole run, so these defaults must not be used
  // unless HaveSlice is true.
  std::int64_t Slice = 1;
  std::int64_t SliceCount = 1;
  bool HaveThreads = false;
  // Used only when HaveThreads is true; otherwise ReadIndexValues counts the default threads.
  int Threads = 1;
  ProgressMode Progress = ProgressMode::Auto;
};

using IndexOption = Option<IndexCommandLine>;

OptionAction ApplySeed(std::string_view value, IndexCommandLine& line,
                       std::string&) {
  // The whole 32-bit range is accepted; a value such as 4294967296 is refused, not wrapped to 0.
  const auto seed = ParseDecimal<std::uint32_t>(value, 0, UINT32_MAX);
  if (!seed) return OptionAction::Refuse;
  line.Seed = *seed;
  line.HaveSeed = true;
  return OptionAction::Continue;
}

OptionAction ApplySlice(std::string_view value, IndexCommandLine& line,
                        std::string&) {
  // ConvertPart takes a C string, and a string_view need not end in a NUL, hence the copy. For
  // "2/8" Slice becomes 2 and SliceCount 8.
  line.HaveSlice =
      ConvertPart(std::string(value).c_str(), line.Slice, line.SliceCount);
  return line.HaveSlice ? OptionAction::Continue : OptionAction::Refuse;
}

OptionAction ApplyThreads(std::string_view value, IndexCommandLine& line,
                          std::string&) {
  // The lower bound of 1 refuses 0, so there is no value that asks for the default; leaving the
  // option out does that.
  const std::optional<int> threads = ParseDecimal(value, 1, MaxThreads);
  if (!threads) return OptionAction::Refuse;
  line.Threads = *threads;
  line.HaveThreads = true;
  return OptionAction::Continue;
}

OptionAction ApplyQuiet(std::string_view, IndexCommandLine& line,
                        std::string&) {
  // Writes the same field as --progress, so when both are given the one applied last decides.
  line.Progress = ProgressMode::None;
  return OptionAction::Continue;
}

OptionAction ApplyProgress(std::string_view value, IndexCommandLine& line,
                           std::string&) {
  return FindProgressMode(value, line.Progress) ? OptionAction::Continue
                                                : OptionAction::Refuse;
}

OptionAction ApplyHelp(std::string_view, IndexCommandLine&, std::string&) {
  // Nothing is recorded in the line: the Stop action alone ends the scan.
  return OptionAction::Stop;
}

constexpr IndexOption IndexOptionTable[] = {
    {{"--seed", "", "N", SeedValues,
      "the run's seed (0 to 4294967295), as its parts give it.\n"
      "Required."},
     ApplySeed},
    {{"--slice", "", "K/M", "K/M, slice K of M with 1 <= K <= M (2/8)",
      "evaluate slice K of M (1 <= K <= M) of the run's\n"
      "candidates; the M tasks of the index stage share the\n"
      "first pass evenly. Required."},
     ApplySlice},
    {{"--threads", "", "N", ThreadCountValues,
      "work on N threads (1 to 256). The file is the same for\n"
      "every N. Default: the CPUs this process may use (its\n"
      "affinity mask, within a cgroup's cpu.max quota)."},
     ApplyThreads},
    {{"--progress", "", "MODE", ProgressModeNames,
      "how the slice shows its progress on standard error: bar,\n"
      "lines (a plain line every 10 seconds and one at the end),\n"
      "none, or auto (the default: bar on a terminal whose TERM\n"
      "is not dumb, none otherwise), as for a run"},
     ApplyProgress},
    {{"--quiet", "", "", "", "no progress: the same as --progress none"},
     ApplyQuiet},
    {{"--help", "-h", "", "", "show this text"}, ApplyHelp},
};

// DescribeIndexUsage cuts this text at its first " (", so an earlier " (" would shorten the usage
// shown at the top of the help.
constexpr std::string_view IndexUsageLine =
    "Usage: groupsynth index --seed N --slice K/M [options] Dimension Amount "
    "RangePercentage Distribution DIR (groupsynth index --help for more)";

// Reads the five values into the command, refused by the run's checks, and
// takes the options from `line`; returns nothing, or ExitUsage having
// reported a refusal.
std::optional<int> ReadIndexValues(std::span<const std::string_view> positional,
                                   const IndexCommandLine& line,
                                   Console& console, IndexOptions& command) {
  IndexRequest& request = command.Request;
  RunParameters parameters;
  // The positionals are read just as a run's are, so DIR stands in the place of the output file
  // and arrives as parameters.FileName.
  if (Status read = ReadRunValues(positional, parameters); !read.IsOk()) {
    ReportLine(console, read.Message());
    return ExitUsage;
  }
  // Warnings do not stop the command; they go to standard error and the values are used as read.
  for (const std::string& warning : parameters.Warnings) {
    ReportOnStandardError(console, warning);
  }
  // The seed becomes part of the run's identity here. Values that MakeGroupRun refuses count as a
  // usage error, before any candidate is evaluated.
  const Status made =
      MakeGroupRun(MakeRunIdentity(parameters, line.Seed), request.Run);
  if (!made.IsOk()) {
    ReportLine(console, made.Message());
    return ExitUsage;
  }
  request.Slice = line.Slice;
  request.SliceCount = line.SliceCount;
  // The default is counted only when --threads is absent, so an explicit number is taken as it is.
  request.Threads = line.HaveThreads ? line.Threads : CountDefaultThreads();
  command.Folder = parameters.FileName;
  command.Progress = line.Progress;
  return std::nullopt;
}

}  // namespace

std::optional<int> ReadIndexOptions(std::span<const char* const> arguments,
                                    Console& console, IndexOptions& command) {
  IndexCommandLine line;
  std::string message;
  const OptionScanResult scan =
      ScanOptions<IndexCommandLine>(IndexOptionTable, arguments, line, message);
  if (const std::optional<int> finished = FinishOptionScan(
          scan, message, "groupsynth index", DescribeIndexUsage, console)) {
    return finished;
  }
  // Only too few values are caught here; a longer list goes on to ReadRunValues.
  if (scan.Positional.size() < 5) {
    ReportLine(console, IndexUsageLine);
    return ExitUsage;
  }
  // Without this check the initial seed of 0 would be used, and the index would not match parts
  // run with another seed.
  if (!line.HaveSeed) {
    ReportLine(console,
               "groupsynth index needs --seed: the index and the parts of a "
               "run must use the same seed");
    return ExitUsage;
  }
  // When both required options are missing, only --seed is reported, since that check returns
  // first.
  if (!line.HaveSlice) {
    ReportLine(console,
               "groupsynth index needs --slice K/M: which slice of how many "
               "this task evaluates");
    return ExitUsage;
  }
  return ReadIndexValues(scan.Positional, line, console, command);
}

std::string DescribeIndexUsage() {
  // Drops the closing hint about --help, which would be pointless inside the help itself. If no "
  // (" were found, substr would keep the whole line.
  const std::string_view usage =
      IndexUsageLine.substr(0, IndexUsageLine.find(" ("));
  return std::string(usage) + R"(

Evaluates slice K of M of the candidates of a run of C or A and writes what
its parts need into DIR/slice-K-of-M.gsi: how many candidates each stretch
of the run's random draws accepts. M tasks (on M machines, say) write the M
slices of one index; then each part of the run, given --index DIR with the
same seed and values, does only its own rows' work instead of evaluating
every candidate. M and the number of parts are independent.

  Dimension Amount RangePercentage Distribution
                   the run's values, as the parts give them
  DIR              the folder for the index file; it must exist

Options:
)" + FormatOptionList(ListOptionTexts<IndexCommandLine>(IndexOptionTable)) +
         R"(  --               end of options

Exit status: 0 the index file is written; 1 it could not be written, or
memory or threads ran short; 2 usage error or refused values.

Example (two slices, three parts):
  groupsynth index --seed 42 --slice 1/2 9 1000000 0.1 A idx
  groupsynth index --seed 42 --slice 2/2 9 1000000 0.1 A idx
  groupsynth --seed 42 --index idx --part 1/3 9 1000000 0.1 A part1.txt
)";
}

}  // namespace groupsynth
