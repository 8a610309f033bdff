// Fuzzes the console dialogue: the program started without arguments, its
// standard input being the fuzzer's bytes.
//
// Properties: nothing escapes as an exception and the reading ends (each
// answer that is asked again consumes input); the console text starts with
// the banner and ends with the prompt whose answer ended the reading; a
// reading that goes on to a run has Dimension + 1 within a 32-bit integer, a
// finite RangePercentage, a letter that is not white space and a non-empty
// file name without white space or NUL that does not write to standard
// output, where the prompts go; every other reading ends with one non-empty
// single-line message.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "cli/run_parameters.h"
#include "fuzz/run_parameter_checks.h"

namespace groupsynth {

namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr std::string_view Prompts[] = {
    "  Enter Dimension of Data Table : ",
    "  Enter Number of groups (Rows) to be generated: ",
    "  Enter Percentage of range: ",
    " Enter your choice (E, C, or A) : ",
    "  Enter File name: ",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CapturedConsole captured;
  Console console;
  console.Stream = captured.Stream;
  const char* argv[] = {"groupsynth", nullptr};
  RunParameters parameters;
  RunOptions options;
  std::string message;
  ReadOutcome outcome = ReadOutcome::Run;
  try {
    const ReadResult read =
        ReadRunParameters(1, argv, in, console, parameters, options);
    outcome = read.Outcome;
    message = read.Failure.Message();
  } catch (...) {
    CheckProperty(false, "no exception escapes the dialogue");
  }

  const std::string text = captured.Contents();
  CheckProperty(text.rfind(" " + std::string(80, '*') + "\n", 0) == 0,
                "the console starts with the banner");
  bool endsWithPrompt = false;
  for (std::string_view prompt : Prompts) {
    endsWithPrompt = endsWithPrompt || EndsWith(text, prompt);
  }
  CheckProperty(endsWithPrompt, "the console ends with a prompt");

  switch (outcome) {
    case ReadOutcome::Run:
      CheckRunParameterRanges(parameters);
      CheckProperty(!IsWhiteSpace(parameters.Distribution),
                    "the letter is not white space");
      CheckProperty(EndsWith(text, Prompts[4]),
                    "a complete reading ends at the file-name prompt");
      CheckProperty(!parameters.FileName.empty(), "the file name is a word");
      for (char c : parameters.FileName) {
        CheckProperty(c != '\0' && !IsWhiteSpace(c),
                      "the file name is one word");
      }
      CheckProperty(!WritesToStandardOutput(parameters.FileName),
                    "the rows do not share standard output with the prompts");
      break;
    case ReadOutcome::UsageError:
    case ReadOutcome::InputEnded:
      CheckProperty(IsOneLine(message), "the message is one non-empty line");
      break;
    case ReadOutcome::Help:
    case ReadOutcome::Version:
      CheckProperty(false, "the dialogue reads no options");
      break;
  }
  return 0;
}

}  // namespace groupsynth
