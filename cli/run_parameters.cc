#include "cli/run_parameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/dialogue.h"

namespace groupsynth {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsOption(std::string_view argument) {
  return (argument.size() > 2 && argument.substr(0, 2) == "--") ||
         argument == "-h";
}

// Quotes an argument for a message. Control characters are written as C
// escapes (\n, \t, \r, \xHH), so that an argument with a line end in it
// still gives a message of one line.
std::string Quote(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += "\\x";
      quoted.push_back(Hex[byte >> 4]);
      quoted.push_back(Hex[byte & 0xf]);
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

// Splits "--name=value" into name and value; `hasValue` tells whether there
// was an "=".
void SplitOption(std::string_view argument, std::string_view& name,
                 std::string_view& value, bool& hasValue) {
  const std::size_t equals = argument.find('=');
  hasValue = equals != std::string_view::npos;
  name = argument.substr(0, equals);
  value = hasValue ? argument.substr(equals + 1) : std::string_view{};
}

}  // namespace

bool ConvertIntegerPrefix(const char* text, std::int32_t& value) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulate as a negative number so that -2147483648 fits.
  std::int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > std::int64_t{1} << 31) return false;
  }
  if (!negative && magnitude > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

ShareConversion ConvertSharePrefix(const char* text, float& value) {
  char* end = nullptr;
  errno = 0;
  const float converted = std::strtof(text, &end);
  if (end == text) return ShareConversion::NoNumber;
  if (std::isnan(converted) || std::isinf(converted)) {
    return errno == ERANGE ? ShareConversion::TooLarge
                           : ShareConversion::NotFinite;
  }
  // Underflow: strtof gives zero or a subnormal; either way the share is
  // nothing.
  value = errno == ERANGE ? 0.0f : converted;
  return ShareConversion::Converted;
}

bool ConvertSeed(const char* text, std::uint32_t& seed) {
  if (*text == '\0') return false;
  std::uint64_t value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  seed = static_cast<std::uint32_t>(value);
  return true;
}

bool ConvertThreadCount(const char* text, int& threads) {
  if (*text == '\0') return false;
  int value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + (*text - '0');
    if (value > MaxThreads) return false;
  }
  if (value < 1) return false;
  threads = value;
  return true;
}

int CountHardwareThreads() {
  const unsigned count = std::thread::hardware_concurrency();
  if (count == 0) return 1;
  return count > static_cast<unsigned>(MaxThreads) ? MaxThreads
                                                   : static_cast<int>(count);
}

ReadOutcome ReadRunParameters(int argc, const char* const* argv,
                              std::istream& in, Console& console,
                              RunParameters& parameters, RunOptions& options,
                              std::string& message) {
  std::vector<const char*> positional;
  bool optionsEnded = false;
  bool haveThreads = false;
  bool havePart = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !IsOption(argument)) {
      positional.push_back(argv[i]);
      continue;
    }
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
    SplitOption(argument, name, value, hasValue);
    if (name == "--help" || name == "-h") return ReadOutcome::Help;
    if (name == "--version") return ReadOutcome::Version;
    if (name == "--seed") {
      std::string text(value);
      if (!hasValue) {
        if (i + 1 >= argc) {
          message =
              "--seed needs a value: a decimal number from 0 to "
              "4294967295";
          return ReadOutcome::UsageError;
        }
        text = argv[++i];
      }
      if (!ConvertSeed(text.c_str(), options.Seed)) {
        message = "--seed needs a decimal number from 0 to 4294967295, not " +
                  Quote(text);
        return ReadOutcome::UsageError;
      }
      options.HaveSeed = true;
      continue;
    }
    if (name == "--threads") {
      std::string text(value);
      if (!hasValue) {
        if (i + 1 >= argc) {
          message = "--threads needs a value: a whole number from 1 to " +
                    std::to_string(MaxThreads);
          return ReadOutcome::UsageError;
        }
        text = argv[++i];
      }
      if (!ConvertThreadCount(text.c_str(), options.Threads)) {
        message = "--threads needs a whole number from 1 to " +
                  std::to_string(MaxThreads) + ", not " + Quote(text);
        return ReadOutcome::UsageError;
      }
      haveThreads = true;
      continue;
    }
    if (name == "--quiet") {
      options.Quiet = true;
      continue;
    }
    if (name == "--memory" || name == "--part") {
      const bool memory = name == "--memory";
      const std::string usage =
          memory ? "a size in bytes, with K, M or G for KiB, MiB or GiB "
                   "(1G, 512M, 1500000)"
                 : "K/N, part K of N with 1 <= K <= N (2/8)";
      std::string text(value);
      if (!hasValue) {
        if (i + 1 >= argc) {
          message = std::string(name) + " needs a value: " + usage;
          return ReadOutcome::UsageError;
        }
        text = argv[++i];
      }
      if (memory ? !ConvertMemorySize(text.c_str(), options.MemoryBudget)
                 : !ConvertPart(text.c_str(), options.PartIndex,
                                options.PartCount)) {
        message =
            std::string(name) + " needs " + usage + ", not " + Quote(text);
        return ReadOutcome::UsageError;
      }
      if (!memory) havePart = true;
      continue;
    }
    message = "Unknown option " + Quote(name) +
              " (groupsynth --help lists the options)";
    return ReadOutcome::UsageError;
  }

  if (!haveThreads) options.Threads = CountHardwareThreads();
  if (havePart && !options.HaveSeed) {
    message = "--part needs --seed: every part of a run must use the same seed";
    return ReadOutcome::UsageError;
  }

  if (positional.empty()) {
    const ReadOutcome outcome = ReadDialogue(in, console, parameters, message);
    if (outcome != ReadOutcome::Run) return outcome;
  } else if (positional.size() < 5) {
    message =
        "Usage: groupsynth [options] Dimension Amount RangePercentage "
        "Distribution FileName (groupsynth --help for more)";
    return ReadOutcome::UsageError;
  } else {
    if (!ConvertIntegerPrefix(positional[0], parameters.Dimension)) {
      message = "Dimension " + Quote(positional[0]) +
                " does not fit a 32-bit integer";
      return ReadOutcome::UsageError;
    }
    if (!ConvertIntegerPrefix(positional[1], parameters.Amount)) {
      message =
          "Amount " + Quote(positional[1]) + " does not fit a 32-bit integer";
      return ReadOutcome::UsageError;
    }
    switch (ConvertSharePrefix(positional[2], parameters.RangePercentage)) {
      case ShareConversion::Converted:
        break;
      case ShareConversion::NoNumber:
        message =
            "RangePercentage " + Quote(positional[2]) + " is not a number";
        return ReadOutcome::UsageError;
      case ShareConversion::TooLarge:
        message = "RangePercentage " + Quote(positional[2]) +
                  " is too large for single precision";
        return ReadOutcome::UsageError;
      case ShareConversion::NotFinite:
        message = "RangePercentage " + Quote(positional[2]) +
                  " is not a finite number";
        return ReadOutcome::UsageError;
    }
    parameters.Distribution = positional[3][0];
    parameters.FileName = positional[4];
  }

  if (parameters.Dimension == std::numeric_limits<std::int32_t>::max()) {
    message = "Dimension " + std::to_string(parameters.Dimension) +
              " is too large: Dimension + 1 must fit a 32-bit integer";
    return ReadOutcome::UsageError;
  }
  return ReadOutcome::Run;
}

const char* DescribeUsage() {
  return R"(Usage: groupsynth [options] Dimension Amount RangePercentage Distribution FileName
       groupsynth [options]            (asks for the five values on the console)
       groupsynth inspect FILE [--svg OUT] [--columns I,J] [--format json]
                                       (checks a group file and reports on it;
                                       groupsynth inspect --help for more)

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
                   run succeeds

Options:
  --seed N         seed the random source with N (0 to 4294967295); the same
                   seed and arguments give the same file. Default: the clock.
  --threads N      work on N threads (1 to 256): one produces the random
                   draws, the others generate, format and write the rows;
                   1 runs everything on one thread. The file is the same for
                   every N. Default: the hardware threads.
  --memory SIZE    memory budget for the rows that C and A keep between
                   generating and writing them, in bytes or with K, M or G
                   (powers of 1024). A run whose rows need more generates
                   them a second time while writing, about twice the work,
                   with the same bytes. E never keeps its rows. Default: 1G.
  --part K/N       write only part K of N (1 <= K <= N) of the rows: those
                   numbered from floor((K-1)*Amount/N) + 1 to
                   floor(K*Amount/N), as the whole run writes them; the parts
                   1 to N joined in order are the whole run's file. Needs
                   --seed. A part of C or A still generates every row once.
  --quiet          no progress line (one is shown on standard error, when it
                   is a terminal, for runs that take more than a second)
  --help, -h       show this text
  --version        show the version
  --               end of options

Exit status: 0 file complete; 1 the file could not be written, the table did
not fit in memory or a row could not be generated; 2 usage error or refused
parameters.

Example:
  groupsynth --seed 42 3 1000 0.2 C out.txt
)";
}

}  // namespace groupsynth
