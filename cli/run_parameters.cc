/*
 * Turns a command line into the checked parameters and options of a run, and writes the help text
 * from the same option table that drives the reading. ReadRunParameters hands over to
 * ReadRunArguments, which lets ScanOptions call one Apply function per option on a shared
 * RunCommandLine, then settles the rules between options, and last takes the five values from the
 * positional arguments or from ReadDialogue. Numbers go through prefix conversions that report
 * where they stopped; that position later decides whether a warning is added. Warnings collect in
 * RunParameters and let the run go on, while a refusal travels as a message that ReadRunParameters
 * wraps in a Status.
 */
#include "cli/run_parameters.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/option_table.h"
#include "base/usable_cpus.h"
#include "cli/dialogue.h"

namespace groupsynth {

namespace {

// The six characters that isspace accepts in the "C" locale, compared directly so that the result
// depends neither on the current locale nor on whether char is signed.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// What the options of a run's command line leave behind.
struct RunCommandLine {
  // Starts as a copy of the caller's options and is copied back after the scan, so an option not
  // given keeps the caller's value.
  RunOptions Options;
  // The Have flags record that an option was given, which the values cannot show: Threads is 1 by
  // default and also after --threads 1, and --part 1/1 equals the default part.
  bool HaveThreads = false;
  bool HavePart = false;
  bool HaveIndex = false;
  ReadOutcome Stop = ReadOutcome::Run;  // what --help or --version asks for
};

using RunOption = Option<RunCommandLine>;

// HaveSeed is set apart from the value because 0 is a valid seed and also the default of Seed. A
// refused text leaves both fields as they were.
OptionAction ApplySeed(std::string_view value, RunCommandLine& line,
                       std::string&) {
  const auto seed = ParseDecimal<std::uint32_t>(value, 0, UINT32_MAX);
  if (!seed) return OptionAction::Refuse;
  line.Options.Seed = *seed;
  line.Options.HaveSeed = true;
  return OptionAction::Continue;
}

OptionAction ApplyThreads(std::string_view value, RunCommandLine& line,
                          std::string&) {
  const std::optional<int> threads = ParseDecimal(value, 1, MaxThreads);
  if (!threads) return OptionAction::Refuse;
  line.Options.Threads = *threads;
  line.HaveThreads = true;
  return OptionAction::Continue;
}

// ConvertMemorySize takes a C string, and a string_view need not end in a NUL, hence the
// std::string copy. The temporary lives until the end of the full expression, so the pointer stays
// valid during the call.
OptionAction ApplyMemory(std::string_view value, RunCommandLine& line,
                         std::string&) {
  return ConvertMemorySize(std::string(value).c_str(),
                           line.Options.MemoryBudget)
             ? OptionAction::Continue
             : OptionAction::Refuse;
}

// HavePart is set only after the conversion succeeded; ReadRunArguments uses it to demand a seed,
// even for --part 1/1.
OptionAction ApplyPart(std::string_view value, RunCommandLine& line,
                       std::string&) {
  if (!ConvertPart(std::string(value).c_str(), line.Options.PartIndex,
                   line.Options.PartCount)) {
    return OptionAction::Refuse;
  }
  line.HavePart = true;
  return OptionAction::Continue;
}

OptionAction ApplyIndex(std::string_view value, RunCommandLine& line,
                        std::string&) {
  // An empty folder is refused because an empty IndexFolder already stands for a run without
  // --index.
  if (value.empty()) return OptionAction::Refuse;
  line.Options.IndexFolder = std::string(value);
  line.HaveIndex = true;
  return OptionAction::Continue;
}

// Writes the same field as ApplyProgress, so when both options are given the one applied last
// decides.
OptionAction ApplyQuiet(std::string_view, RunCommandLine& line, std::string&) {
  line.Options.Progress = ProgressMode::None;
  return OptionAction::Continue;
}

OptionAction ApplyProgress(std::string_view value, RunCommandLine& line,
                           std::string&) {
  return FindProgressMode(value, line.Options.Progress) ? OptionAction::Continue
                                                        : OptionAction::Refuse;
}

OptionAction ApplyFormat(std::string_view value, RunCommandLine& line,
                         std::string&) {
  return FindRowFormat(value, line.Options.Format) ? OptionAction::Continue
                                                   : OptionAction::Refuse;
}

// Reads --compress METHOD[:LEVEL] (base/compression.h); a method this build
// lacks is refused with its own line.
OptionAction ApplyCompress(std::string_view value, RunCommandLine& line,
                           std::string& message) {
  // The parsed choice goes straight into the options; the check for a built-in method below reads
  // it back from there, so it has to come after the parse was accepted.
  const CompressionReading reading =
      ParseCompression(value, line.Options.Compress);
  if (!reading.Accepted()) {
    message = reading.Level.Message();
    return OptionAction::Refuse;
  }
  if (!CompressionBuiltIn(line.Options.Compress.Method)) {
    // The text was well formed here, so the message names the method this build lacks instead of
    // describing the accepted values.
    message = DescribeMissingCompression(line.Options.Compress.Method);
    return OptionAction::Refuse;
  }
  return OptionAction::Continue;
}

OptionAction ApplySync(std::string_view, RunCommandLine& line, std::string&) {
  line.Options.Sync = true;
  return OptionAction::Continue;
}

// Help and version both stop the scan with OptionAction::Stop; line.Stop is what tells them apart
// when ReadRunArguments returns.
OptionAction ApplyHelp(std::string_view, RunCommandLine& line, std::string&) {
  line.Stop = ReadOutcome::Help;
  return OptionAction::Stop;
}

OptionAction ApplyVersion(std::string_view, RunCommandLine& line,
                          std::string&) {
  line.Stop = ReadOutcome::Version;
  return OptionAction::Stop;
}

// The run's options, in the order --help lists them.
constexpr RunOption RunOptionTable[] = {
    {{"--seed", "", "N", SeedValues,
      "seed the random source with N (0 to 4294967295); the same\n"
      "seed and arguments give the same file. Default: the clock,\n"
      "and the seed used is shown on standard error."},
     ApplySeed},
    {{"--threads", "", "N", ThreadCountValues,
      "work on N threads (1 to 256): one produces the random\n"
      "draws, the others generate, format and write the rows;\n"
      "1 runs everything on one thread. The file is the same for\n"
      "every N. Default: the CPUs this process may use (its\n"
      "affinity mask, as taskset sets it, within a cgroup's\n"
      "cpu.max quota)."},
     ApplyThreads},
    {{"--memory", "", "SIZE",
      "a size in bytes, with K, M or G for KiB, MiB or GiB (1G, 512M, "
      "1500000)",
      "memory budget for the rows that C and A keep between\n"
      "generating and writing them, in bytes or with K, M or G\n"
      "(powers of 1024). A run whose rows need more generates\n"
      "them a second time while writing, which takes about a\n"
      "third to a half more time, with the same bytes. E never\n"
      "keeps its rows. Default: 1G."},
     ApplyMemory},
    {{"--part", "", "K/N", "K/N, part K of N with 1 <= K <= N (2/8)",
      "write only part K of N (1 <= K <= N) of the rows: those\n"
      "numbered from floor((K-1)*Amount/N) + 1 to\n"
      "floor(K*Amount/N), as the whole run writes them; the parts\n"
      "1 to N joined in order are the whole run's file. Needs\n"
      "--seed. A part of C or A evaluates every candidate once,\n"
      "unless it has --index."},
     ApplyPart},
    {{"--index", "", "DIR", "the folder of a run's index files",
      "C and A: read the run's index from the folder DIR (made by\n"
      "groupsynth index, any number of slices), so that a part\n"
      "does only its own rows' work; the bytes are the same.\n"
      "Needs --seed; files of another run are refused."},
     ApplyIndex},
    {{"--format", "", "NAME", RowFormatNames,
      "the format of the rows: group (the group file, the\n"
      "default), csv (a header line, then row,c1_low,c1_high,\n"
      "c2,...: a plain row's value twice) or npy (a NumPy\n"
      "array of doubles, Dimension + 1 columns in that order).\n"
      "With --part, only part 1 of a csv has the header (even\n"
      "when it holds no rows); each npy part is an array of its\n"
      "own rows, and numpy.concatenate of the parts is the whole\n"
      "array."},
     ApplyFormat},
    {{"--compress", "", "METHOD[:LEVEL]", CompressionValues,
      "compress the group file or csv as it is written: zstd\n"
      "(levels 1 to 19, default 1) or gzip (1 to 9, default 1),\n"
      "every block on the thread that formats it. The file is\n"
      "one .zst or .gz stream of exactly the uncompressed bytes;\n"
      "parts joined with cat are one stream too. Not for npy."},
     ApplyCompress},
    {{"--progress", "", "MODE", ProgressModeNames,
      "how the run shows its progress on standard error: bar (a\n"
      "line redrawn in place, fitted to the terminal, from the\n"
      "first second on), lines (a plain line every 10 seconds\n"
      "and one as each pass ends, for logs), none, or auto (the\n"
      "default: bar on a terminal whose TERM is not dumb, none\n"
      "otherwise). Each line shows the pass, rows or candidates\n"
      "done, the share, the rate and the time left for the run."},
     ApplyProgress},
    {{"--quiet", "", "", "", "no progress: the same as --progress none"},
     ApplyQuiet},
    {{"--sync", "", "", "",
      "flush the file and its folder to the disk before the run\n"
      "reports success, so that a completed file survives a power\n"
      "cut; costs the time the disk takes to write it all out"},
     ApplySync},
    {{"--help", "-h", "", "", "show this text"}, ApplyHelp},
    {{"--version", "", "", "", "show the version"}, ApplyVersion},
};

// Adds the warnings of the three numbers, read from `texts` up to `stops`.
void WarnRunValues(const std::string (&texts)[3], const char* const (&stops)[3],
                   RunParameters& parameters) {
  // Runs after all three conversions succeeded, since the warnings quote the converted values next
  // to the texts they came from.
  const float share = parameters.RangePercentage;
  const std::string warnings[] = {
      WarnUnreadText("Dimension", texts[0], stops[0],
                     std::to_string(parameters.Dimension)),
      WarnUnreadText("Amount", texts[1], stops[1],
                     std::to_string(parameters.Amount)),
      WarnUnreadText("RangePercentage", texts[2], stops[2], FormatShare(share)),
  };
  // Dimension and Amount warnings are added as they are, in the order of the arguments. The share
  // is left out here because its text may be joined with the range warning below.
  for (const std::string& warning : {warnings[0], warnings[1]}) {
    if (!warning.empty()) parameters.Warnings.push_back(warning);
  }
  // One line for the share: how it was read, and what that makes of it.
  const std::string range = WarnShareRange(share);
  // Of the two possible share warnings, the one that exists is added alone; when both exist they
  // are merged, so the share adds one line at most.
  if (warnings[2].empty()) {
    if (!range.empty()) parameters.Warnings.push_back(range);
  } else if (range.empty()) {
    parameters.Warnings.push_back(warnings[2]);
  } else {
    // For the text "20%" the first part says it was read as 20, and the range warning is
    // "RangePercentage 20 is above 1: every row is a range row". Cutting that at its first " is "
    // gives "..., which is above 1: every row is a range row". This ties the code to the wording
    // of WarnShareRange: without " is " in it, find returns npos and substr throws.
    parameters.Warnings.push_back(
        warnings[2] + ", which" +
        range.substr(range.find(" is ")));  // "..., which is above 1: ..."
  }
}

}  // namespace

namespace {

// A value of the command line refused (exit status 2).
Status RefuseRunValue(std::string message) {
  return Status::Failure(StatusCode::InvalidArgument, std::move(message));
}

}  // namespace

// Converts in the order of the arguments and returns at the first refusal, so `parameters` may
// then be partly filled. Positions 0 to 4 are read without a size check, which the caller must
// have made; further entries are ignored.
Status ReadRunValues(std::span<const std::string_view> positional,
                     RunParameters& parameters) {
  // The conversions read up to a NUL, as the C library's do; an argument
  // cannot hold one.
  const std::string dimension(positional[0]);
  const std::string amount(positional[1]);
  const std::string share(positional[2]);
  // These will point into the buffers of the three local strings above, so those strings must stay
  // alive and unchanged until WarnRunValues has returned.
  const char* stops[3] = {};
  if (!ConvertIntegerPrefix(dimension.c_str(), parameters.Dimension,
                            &stops[0])) {
    return RefuseRunValue("Dimension " + QuoteForMessage(dimension) +
                          " does not fit a 32-bit integer");
  }
  if (!ConvertIntegerPrefix(amount.c_str(), parameters.Amount, &stops[1])) {
    return RefuseRunValue("Amount " + QuoteForMessage(amount) +
                          " does not fit a 64-bit integer");
  }
  const std::string shown = "RangePercentage " + QuoteForMessage(share);
  // `shown` quotes the text as typed, not a converted number, because in the three refused cases
  // RangePercentage has not been written.
  switch (ConvertSharePrefix(share.c_str(), parameters.RangePercentage,
                             &stops[2])) {
    case ShareConversion::Converted:
      break;
    case ShareConversion::NoNumber:
      return RefuseRunValue(shown + " is not a number");
    case ShareConversion::TooLarge:
      return RefuseRunValue(shown + " is too large for single precision");
    case ShareConversion::NotFinite:
      return RefuseRunValue(shown + " is not a finite number");
  }
  // Indexing an empty string_view is undefined, so an empty argument becomes a NUL character. Just
  // the first letter is kept ("Corr" gives 'C'), and whether it names a distribution is not
  // decided here.
  parameters.Distribution = positional[3].empty() ? '\0' : positional[3][0];
  parameters.FileName = positional[4];
  // The braces copy the texts into a temporary array used for quoting, while the stops still point
  // into the original strings. Warnings are added before the final check, so they are present even
  // when CheckRunValues refuses.
  WarnRunValues({dimension, amount, share}, stops, parameters);
  return CheckRunValues(parameters);
}

Status CheckRunValues(const RunParameters& parameters) {
  // Testing for equality with the maximum avoids computing Dimension + 1, which would overflow in
  // exactly the refused case. 2147483646 passes, 2147483647 does not; zero and negative values
  // pass this check.
  if (parameters.Dimension == std::numeric_limits<std::int32_t>::max()) {
    return RefuseRunValue(
        "Dimension " + std::to_string(parameters.Dimension) +
        " is too large: Dimension + 1 must fit a 32-bit integer");
  }
  return Status::Success();
}

namespace {

// Reads the five positional arguments into `parameters`.
ReadOutcome ReadPositional(const std::vector<std::string_view>& positional,
                           RunParameters& parameters, std::string& message) {
  // Establishes the size that ReadRunValues requires. One to four arguments end here, since with
  // none at all the dialogue is used instead.
  if (positional.size() < 5) {
    message =
        "Usage: groupsynth [options] Dimension Amount RangePercentage "
        "Distribution FileName (groupsynth --help for more)";
    return ReadOutcome::UsageError;
  }
  const Status read = ReadRunValues(positional, parameters);
  if (read.IsOk()) return ReadOutcome::Run;
  message = read.Message();
  return ReadOutcome::UsageError;
}

}  // namespace

// Built from the table that ScanOptions reads, so a new table entry shows up in the help text
// without a second edit.
std::string ListRunOptions() {
  return FormatOptionList(ListOptionTexts<RunCommandLine>(RunOptionTable));
}

namespace {

// ConvertIntegerPrefix for a signed type of up to 64 bits.
template <class Integer>
bool ConvertPrefixTo(const char* text, Integer& value, const char** stop) {
  // Kept so that a text without digits can report its very beginning as the stop, before any
  // blanks or sign. For " -x" the caller then sees the whole text as unread.
  const char* const start = text;
  while (IsBlank(*text)) ++text;
  bool negative = false;
  // Compares the character and then steps past it, so one sign at most is taken. "+-5" therefore
  // has no digits after its sign and is read as 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // The magnitude of the most negative value, one past the largest.
  const std::uint64_t most =
      static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()) + 1;
  // Accumulated unsigned in 64 bits, which holds the largest needed magnitude, 2 to the power 63,
  // where a signed 64-bit integer would not.
  std::uint64_t magnitude = 0;
  const char* const digits = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<std::uint64_t>(*text - '0');
    // Tests before multiplying whether magnitude * 10 + digit would exceed `most`, so the
    // arithmetic cannot wrap. For 32 bits `most` is 2147483648: after 214748364 the digit 8
    // passes, as (2147483648 - 8) / 10 is 214748364, but the digit 9 gives 214748363 and is
    // refused. This return leaves both `value` and `stop` untouched.
    if (magnitude > (most - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (stop != nullptr) *stop = text == digits ? start : text;
  // The loop lets through the magnitude of the least value for either sign, because only a
  // negative number may use it: "-2147483648" fits 32 bits, "2147483648" is refused here. `stop`
  // is already set by then, `value` is not.
  if (!negative && magnitude == most) return false;
  // Zero takes this branch even with a minus sign, since magnitude - 1 below would wrap around for
  // it.
  if (!negative || magnitude == 0) {
    value = static_cast<Integer>(magnitude);
  } else {
    // Made as -(magnitude - 1) - 1, so that the least value fits.
    value = static_cast<Integer>(-static_cast<std::int64_t>(magnitude - 1) - 1);
  }
  return true;
}

}  // namespace

bool ConvertIntegerPrefix(const char* text, std::int32_t& value,
                          const char** stop) {
  return ConvertPrefixTo(text, value, stop);
}

bool ConvertIntegerPrefix(const char* text, std::int64_t& value,
                          const char** stop) {
  return ConvertPrefixTo(text, value, stop);
}

// `value` is written only when the result is Converted, while `stop` is set in every case.
ShareConversion ConvertSharePrefix(const char* text, float& value,
                                   const char** stop) {
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it on success, so a leftover ERANGE
  // would make a good number look like an overflow or underflow.
  errno = 0;
  const float converted = std::strtof(text, &end);
  if (stop != nullptr) *stop = end;
  // strtof leaves `end` at the start of the text when it finds no number, blanks included. Testing
  // this first keeps such a text from passing as the 0 that strtof returns for it.
  if (end == text) return ShareConversion::NoNumber;
  if (std::isnan(converted) || std::isinf(converted)) {
    // Both cases yield a non-finite value, and errno separates them: "1e39" overflows single
    // precision and sets ERANGE, whereas the literal words "inf" and "nan" are valid input to
    // strtof and do not.
    return errno == ERANGE ? ShareConversion::TooLarge
                           : ShareConversion::NotFinite;
  }
  // Underflow: strtof gives zero or a subnormal; either way the share is
  // nothing.
  value = errno == ERANGE ? 0.0f : converted;
  return ShareConversion::Converted;
}

// The seed is a separate argument because RunParameters holds none: it may come from --seed or
// from the clock. FileName is left out, so the same values written to another file have the same
// identity.
RunIdentity MakeRunIdentity(const RunParameters& parameters,
                            std::uint32_t seed) {
  RunIdentity identity;
  identity.Seed = seed;
  identity.Amount = parameters.Amount;
  identity.Dimension = parameters.Dimension;
  identity.RangeShare = parameters.RangePercentage;
  identity.Distribution = parameters.Distribution;
  return identity;
}

std::string FormatShare(float share) {
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, share);
  return std::string(digits, written.ptr);
}

// `stop` must point into a NUL-terminated text, since the scan runs on until a character that is
// not blank. "5 " gives no warning, "5 x" does, and "abc", where the conversion stopped at the
// start, is reported as read as 0.
std::string WarnUnreadText(std::string_view name, const std::string& text,
                           const char* stop, std::string_view value) {
  const char* rest = stop;
  while (IsBlank(*rest)) ++rest;
  if (*rest == '\0') return "";  // blanks alone are no number to warn of
  return std::string(name) + " " + QuoteForMessage(text) + " read as " +
         std::string(value);
}

// Both comparisons are strict, so exactly 0 and exactly 1 give no warning although they too mean
// no row or every row.
std::string WarnShareRange(float share) {
  if (share > 1.0f) {
    return "RangePercentage " + FormatShare(share) +
           " is above 1: every row is a range row";
  }
  if (share < 0.0f) {
    return "RangePercentage " + FormatShare(share) +
           " is below 0: no row is a range row";
  }
  return "";
}

// The limit applies to the detected count as well, so a machine with more CPUs does not exceed
// what --threads would accept.
int CountDefaultThreads() { return std::min(CountUsableCpus(), MaxThreads); }

namespace {

// Reads the command line as ReadRunParameters does; `message` says what is
// wrong for UsageError and InputEnded.
ReadOutcome ReadRunArguments(int argc, const char* const* argv,
                             std::istream& in, Console& console,
                             RunParameters& parameters, RunOptions& options,
                             std::string& message) {
  RunCommandLine line;
  line.Options = options;
  // Skips the program name at argv[0]. With argc of 1 or less the length is 0, so argv + 1 is not
  // read.
  const std::span<const char* const> arguments(
      argv + 1, static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
  const OptionScanResult scan =
      ScanOptions<RunCommandLine>(RunOptionTable, arguments, line, message);
  // Copied back before the ending is examined, so the caller sees the options applied so far even
  // when the scan ended in help or a fault.
  options = line.Options;
  switch (EndOptionScan(scan, message, "groupsynth")) {
    case ScanEnding::GoOn:
      break;
    // This ending covers --version too; the Apply function that stopped the scan stored in
    // line.Stop which of the two was asked for.
    case ScanEnding::Help:
      return line.Stop;
    case ScanEnding::Fault:
      return ReadOutcome::UsageError;
  }
  // Has to follow the copy from line.Options, which would otherwise overwrite the count. The CPUs
  // are counted only when --threads was not given.
  if (!line.HaveThreads) options.Threads = CountDefaultThreads();
  // Options may come in any order, so rules between two of them can be judged only after the whole
  // scan. These checks also precede the dialogue, so that nobody types five values just to be
  // refused over an option. Without a fixed seed each part would take its own from the clock, and
  // the parts would not join into one file.
  if (line.HavePart && !options.HaveSeed) {
    message = "--part needs --seed: every part of a run must use the same seed";
    return ReadOutcome::UsageError;
  }
  if (line.HaveIndex && !options.HaveSeed) {
    message = "--index needs --seed: an index belongs to the run of one seed";
    return ReadOutcome::UsageError;
  }

  // Tested on the final values, so it holds whichever of --compress and --format came first.
  if (options.Compress.Method != Compression::None &&
      options.Format == RowFormat::Npy) {
    message = DescribeNpyCompression();
    return ReadOutcome::UsageError;
  }

  // Only a command line with no positional argument at all starts the dialogue; with some but
  // fewer than five, ReadPositional reports a usage error.
  parameters.FromDialogue = scan.Positional.empty();
  ReadOutcome outcome = ReadOutcome::Run;
  if (parameters.FromDialogue) {
    const ReadResult dialogue = ReadDialogue(in, console, parameters);
    outcome = dialogue.Outcome;
    if (outcome != ReadOutcome::Run) message = dialogue.Failure.Message();
  } else {
    outcome = ReadPositional(scan.Positional, parameters, message);
  }
  if (outcome != ReadOutcome::Run) return outcome;
  // Both routes meet here, so values from the dialogue pass the same limit. For positional
  // arguments it repeats the check that ReadRunValues ended with, which changes nothing.
  const Status checked = CheckRunValues(parameters);
  if (checked.IsOk()) return ReadOutcome::Run;
  message = checked.Message();
  return ReadOutcome::UsageError;
}

}  // namespace

ReadResult ReadRunParameters(int argc, const char* const* argv,
                             std::istream& in, Console& console,
                             RunParameters& parameters, RunOptions& options) {
  std::string message;
  const ReadOutcome outcome =
      ReadRunArguments(argc, argv, in, console, parameters, options, message);
  // Only these two outcomes carry a message; for Run, Help and Version the returned Status is
  // success and whatever `message` holds is dropped.
  if (outcome != ReadOutcome::UsageError && outcome != ReadOutcome::InputEnded)
    return {outcome, Status()};
  return {outcome, Status::Failure(StatusCode::InvalidArgument, message)};
}

std::string DescribeNpyCompression() {
  return "--compress does not apply to npy (numpy.load reads no compressed "
         ".npy): use --format csv --compress zstd, or compress the .npy "
         "afterwards";
}

// The text is split in two raw strings so that the generated option list can stand between them.
// The second one begins with the "--" entry, which is not in the option table and is therefore
// written by hand in the same column layout.
std::string DescribeUsage() {
  return std::string(
             R"(Usage: groupsynth [options] Dimension Amount RangePercentage Distribution FileName
       groupsynth [options]            (asks for the five values on the console)
       groupsynth inspect FILE [--svg OUT] [--columns I,J] [--format json]
                                       (checks a group file and reports on it;
                                       groupsynth inspect --help for more)
       groupsynth index --seed N --slice K/M Dimension Amount RangePercentage
                        Distribution DIR
                                       (the index stage of a run of C or A
                                       split over machines, for --index;
                                       groupsynth index --help for more)
       groupsynth convert IN OUT --format csv|npy
                                       (turns a group file into csv or npy;
                                       groupsynth convert --help for more)

Writes Amount rows of synthetic multi-dimensional test data to FileName.

  Dimension        value columns per row, at least 1
  Amount           rows to generate, at least 1
  RangePercentage  share of the rows, as a fraction of one, whose first column
                   is a range "low-high"; the range rows come first
                   (0.25: the first quarter of the rows; 0 or less: none)
  Distribution     E  independent: every value uniform on 1 to 100
                   C  correlated: all values of a row near one centre
                   A  anti-correlated: a row's values keep their sum near a
                      common level while scattering widely
                   (lower case accepted; only the first letter counts)
  FileName         the group file; an existing file is replaced only when the
                   run succeeds. "-" writes the rows to standard output (the
                   messages then go to standard error), as do /dev/stdout and
                   /dev/fd/N, which write through the descriptor the shell
                   opened (">>" appends)

Options:
)") + ListRunOptions() +
         R"(  --               end of options

Exit status: 0 file complete; 1 the file could not be written, the table did
not fit in memory or a row could not be generated; 2 usage error or refused
parameters.

Example:
  groupsynth --seed 42 3 1000 0.2 C out.txt
)";
}

}  // namespace groupsynth
