// The run parameters and how they are read: five positional arguments, or,
// when none is given, the console dialogue; plus the options.
//
// Options may stand before, between or after the positional arguments, and
// are told apart from them by the rules of base/option_table.h: an argument
// is an option when it starts with "--" (and is not "--" itself) or is "-h";
// every other argument, "-5" and "-" included, is positional; "--" ends the
// options. Arguments after the fifth positional one are ignored.
#ifndef GROUPSYNTH_CLI_RUN_PARAMETERS_H_
#define GROUPSYNTH_CLI_RUN_PARAMETERS_H_

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/compression.h"
#include "base/console.h"
#include "base/decimal.h"
#include "cli/progress.h"
#include "cli/scale_options.h"
#include "groupsynth/run.h"
#include "groupsynth/status.h"
#include "output/row_format.h"

namespace groupsynth {

struct RunParameters {
  std::int32_t Dimension = 0;    // value columns asked for
  std::int64_t Amount = 0;       // groups: table rows and file lines
  float RangePercentage = 0.0f;  // share of rows, of one, with a range
  char Distribution = 'E';       // E, C or A, in either case
  std::string FileName;          // the group file, used whole
  // Lines for standard error about values read otherwise than they were
  // written (WarnUnreadText, WarnShareRange); the run goes on.
  std::vector<std::string> Warnings;
  bool FromDialogue = false;  // the values were read from standard input
};

struct RunOptions {
  bool HaveSeed = false;  // --seed given; otherwise the clock seeds the run
  std::uint32_t Seed = 0;
  int Threads = 1;  // --threads, or CountDefaultThreads()
  std::int64_t MemoryBudget = DefaultMemoryBudget;  // --memory
  // --part K/N: PartIndex K of PartCount N; 1/1 is the whole run.
  std::int64_t PartIndex = 1;
  std::int64_t PartCount = 1;
  // --progress (--quiet is none): what shows the run's progress.
  ProgressMode Progress = ProgressMode::Auto;
  bool Sync = false;  // --sync: the file flushed to the disk before success
  std::string IndexFolder;              // --index DIR; empty without it
  RowFormat Format = RowFormat::Group;  // --format
  CompressionChoice Compress;           // --compress; Method None without
};

enum class ReadOutcome {
  Run,         // parameters read; go on with the run
  Help,        // --help: print the usage text
  Version,     // --version
  UsageError,  // `message` says what is wrong; exit status 2
  InputEnded,  // the dialogue's input ended early; `message` says so
};

// What the command line or the dialogue read: the outcome, and for
// UsageError and InputEnded the Failure whose line says what is wrong.
struct ReadResult {
  ReadOutcome Outcome = ReadOutcome::Run;
  Status Failure;
};

// Decimal integer prefix as atoi reads it: leading white space, an optional
// sign, digits up to the first other character; no digits gives 0. Returns
// false when the digits do not fit the value's type, a signed 32-bit integer
// (Dimension) or a signed 64-bit one (Amount). When `stop` is set, it is
// pointed where the reading stopped (at `text` without digits).
bool ConvertIntegerPrefix(const char* text, std::int32_t& value,
                          const char** stop = nullptr);
bool ConvertIntegerPrefix(const char* text, std::int64_t& value,
                          const char** stop = nullptr);

enum class ShareConversion { Converted, NoNumber, TooLarge, NotFinite };

// Floating-point prefix to single precision as strtof reads it (leading white
// space skipped, trailing characters ignored). A value too small to hold
// gives 0. `stop`, when set, is pointed where the reading stopped.
ShareConversion ConvertSharePrefix(const char* text, float& value,
                                   const char** stop = nullptr);

// The warning for one of the five values whose text `text` the prefix
// conversion did not read whole (a character other than a blank lies at or
// after `stop`, where it stopped): `Amount "1e6" read as 1`; "" when it was
// read whole, or holds blanks alone.
std::string WarnUnreadText(std::string_view name, const std::string& text,
                           const char* stop, std::string_view value);

// The warning for a RangePercentage outside [0, 1], which the range rule
// takes as every row or none: "RangePercentage 20 is above 1: every row is a
// range row", "RangePercentage -0.5 is below 0: no row is a range row"; ""
// inside it.
std::string WarnShareRange(float share);

// The run's identity from the five values read and its seed: the one way
// the command line's values become a run, for a run and for the index.
RunIdentity MakeRunIdentity(const RunParameters& parameters,
                            std::uint32_t seed);

// The share as messages show it: the fewest digits that read back as it.
std::string FormatShare(float share);

// A seed (--seed): ParseDecimal<std::uint32_t> (base/decimal.h) from 0 to
// 4294967295, as the option tables' messages say it.
inline constexpr std::string_view SeedValues =
    "a decimal number from 0 to 4294967295";

// A thread count (--threads): ParseDecimal<int> from 1 to MaxThreads, as the
// option tables' messages say it. The text is where the limit is written:
// MaxThreads is read from it.
inline constexpr std::string_view ThreadCountValues =
    "a whole number from 1 to 256";
inline constexpr int MaxThreads = *ParseDecimal<int>(
    ThreadCountValues.substr(ThreadCountValues.rfind(' ') + 1), 1, 1 << 20);

// The threads a run or index uses without --threads: the CPUs this process
// may use (CountUsableCpus, base/usable_cpus.h), at most MaxThreads.
int CountDefaultThreads();

// Reads the five values Dimension, Amount, RangePercentage, Distribution
// and FileName from `positional` (its first five) as the command line gives
// them, and checks them with CheckRunValues. The index command reads its
// folder as the FileName. A number whose text is not read whole, or a share
// outside [0, 1], adds a line to parameters.Warnings (one per value).
// REQUIRES: positional.size() >= 5
// A refused value fails with StatusCode::InvalidArgument (exit status 2).
Status ReadRunValues(std::span<const std::string_view> positional,
                     RunParameters& parameters);

// Checks that Dimension + 1 fits a 32-bit integer (InvalidArgument if not).
Status CheckRunValues(const RunParameters& parameters);

// Reads the command line. With no positional argument, runs the dialogue on
// `in` and `console`. Checks that Dimension + 1 fits a 32-bit integer.
// A usage error or an ended input carries the InvalidArgument Failure whose
// line says what is wrong; Run, Help and Version carry success.
ReadResult ReadRunParameters(int argc, const char* const* argv,
                             std::istream& in, Console& console,
                             RunParameters& parameters, RunOptions& options);

// The line that refuses --compress with --format npy.
std::string DescribeNpyCompression();

// The text of --help; its option list is ListRunOptions().
std::string DescribeUsage();

// The option list of --help, made from the table the command line is read
// by: one entry per option, in the order of the table.
std::string ListRunOptions();

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_RUN_PARAMETERS_H_
