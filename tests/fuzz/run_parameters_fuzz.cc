// Fuzzes the reading of the command line. The input's bytes are the
// arguments after the program's name, each ended by a NUL byte (or by the end
// of the input); an empty input is a command line without arguments.
//
// Properties: nothing escapes as an exception; a reading that goes on to a
// run has parameters within their types' ranges (Dimension + 1 fits a 32-bit
// integer, RangePercentage finite) that are exactly what the C library's own
// conversions read from the five positional arguments; every other reading
// ends with one non-empty single-line message and, for the command line,
// nothing written to the console.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_parameters.h"
#include "fuzz/run_parameter_checks.h"

namespace groupsynth {

namespace {

// The positional arguments as the options' rules leave them: "--" ends the
// options, an option starts with "--" or is "-h", and "--seed" without "="
// takes the next argument as its value.
std::vector<std::string> FindPositional(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (optionsEnded ||
               !((a.size() > 2 && a.compare(0, 2, "--") == 0) || a == "-h")) {
      positional.push_back(a);
    } else if (a == "--seed" || a == "--threads" || a == "--memory" ||
               a == "--part" || a == "--format" || a == "--index" ||
               a == "--compress" || a == "--progress") {
      ++i;  // these options take the next argument as their value
    }
  }
  return positional;
}

// What strtoll reads, when it fits the value's type (Dimension 32 bits,
// Amount 64).
template <class Integer>
bool ReadLikeStrtol(const std::string& text, Integer& value) {
  errno = 0;
  const long long read = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || read < std::numeric_limits<Integer>::min() ||
      read > std::numeric_limits<Integer>::max()) {
    return false;
  }
  value = static_cast<Integer>(read);
  return true;
}

void CheckCommandLineRun(const std::vector<std::string>& positional,
                         const RunParameters& parameters) {
  CheckProperty(positional.size() >= 5, "a run has five positional arguments");
  std::int32_t expected = 0;
  CheckProperty(ReadLikeStrtol(positional[0], expected) &&
                    expected == parameters.Dimension,
                "Dimension is what strtol reads");
  std::int64_t amount = 0;
  CheckProperty(
      ReadLikeStrtol(positional[1], amount) && amount == parameters.Amount,
      "Amount is what strtoll reads");
  errno = 0;
  const float share = std::strtof(positional[2].c_str(), nullptr);
  CheckProperty(errno == ERANGE ? parameters.RangePercentage == 0.0f
                                : share == parameters.RangePercentage,
                "RangePercentage is what strtof reads, 0 when too small");
  CheckProperty(parameters.Distribution == positional[3][0],
                "the letter is the fourth argument's first character");
  CheckProperty(parameters.FileName == positional[4],
                "the file name is the fifth argument, whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // Each argument ends at a NUL byte or at the end of the input.
  std::vector<std::string> arguments;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    arguments.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv = {"groupsynth"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  std::istringstream in;  // a dialogue meets the end of its input at once
  CapturedConsole captured;
  Console console;
  console.Stream = captured.Stream;
  RunParameters parameters;
  RunOptions options;
  std::string message;
  ReadOutcome outcome = ReadOutcome::Run;
  try {
    const ReadResult read =
        ReadRunParameters(static_cast<int>(argv.size() - 1), argv.data(), in,
                          console, parameters, options);
    outcome = read.Outcome;
    message = read.Failure.Message();
  } catch (...) {
    CheckProperty(false, "no exception escapes ReadRunParameters");
  }

  const std::vector<std::string> positional = FindPositional(arguments);
  switch (outcome) {
    case ReadOutcome::Run:
      CheckRunParameterRanges(parameters);
      CheckCommandLineRun(positional, parameters);
      CheckProperty(captured.Contents().empty(),
                    "a command-line reading writes nothing");
      break;
    case ReadOutcome::UsageError:
    case ReadOutcome::InputEnded:
      CheckProperty(IsOneLine(message), "the message is one non-empty line");
      CheckProperty(outcome == ReadOutcome::InputEnded ||
                        captured.Contents().empty() || positional.empty(),
                    "a refused command line writes nothing");
      break;
    case ReadOutcome::Help:
    case ReadOutcome::Version:
      break;
  }
  return 0;
}

}  // namespace groupsynth
