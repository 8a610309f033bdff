#include "cli/dialogue.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/message_quote.h"

namespace groupsynth {

namespace {

std::string BannerText() {
  const std::string stars(80, '*');
  std::string banner;
  banner += " " + stars + "\n";
  banner.append(" ").append(stars, 0, 79).append("\n");
  banner += " ***" + std::string(31, ' ') + "VELMORANTISKADE" +
            std::string(28, ' ') + "***\n";
  banner += " ***" + std::string(74, ' ') + "***\n";
  banner += " ***" + std::string(28, ' ') + "DATA SYNTHESIZER PROGRAM" +
            std::string(22, ' ') + "***\n";
  banner += " " + stars + "\n";
  banner += " " + stars + "\n";
  return banner;
}

constexpr const char* InputEndedMessage =
    "Input ended before all run parameters were given";

// Says what is wrong with the answer just read, on a line of its own, and
// discards the rest of its input line, so that the prompt is asked again.
void RefuseAnswer(std::istream& in, Console& console,
                  const std::string& complaint) {
  in.clear();
  in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  // On a terminal the discarded line's end has already moved the cursor.
  if (console.InputEchoes) console.LineOpen = false;
  ReportLine(console, complaint);
}

bool IsWordEnd(int c) {
  return c == std::char_traits<char>::eof() || c == ' ' || c == '\t' ||
         c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text of a number as a warning shows it.
std::string ShowNumber(std::int32_t value) { return std::to_string(value); }
std::string ShowNumber(std::int64_t value) { return std::to_string(value); }
std::string ShowNumber(float value) { return FormatShare(value); }

// Shows `prompt` and extracts one number into `value`, asking again after an
// answer that is not a number. An answer that goes on past the number (the
// rest is left for the next prompt) adds a warning naming the value `name`
// to `warnings`. Returns false at end of input.
template <class Number>
bool AskNumber(std::istream& in, Console& console, const char* prompt,
               const char* complaint, const char* name, Number& value,
               std::vector<std::string>& warnings) {
  for (;;) {
    WriteConsole(console, prompt);
    Number answer{};
    if (in >> answer) {
      value = answer;
      const int next = in.peek();
      if (!IsWordEnd(next)) {
        warnings.push_back(
            std::string(name) + " read as " + ShowNumber(answer) +
            " (the answer stops before " +
            QuoteForMessage(std::string(1, static_cast<char>(next))) + ")");
      }
      return true;
    }
    if (in.eof()) return false;
    RefuseAnswer(in, console, complaint);
  }
}

// What is wrong with `name` as the dialogue's file name, or "" when nothing
// is. The rows never share standard output with the prompts, and no file
// name can hold a NUL byte (it would cut the name short).
std::string JudgeFileName(const std::string& name) {
  if (name.find('\0') != std::string::npos) {
    return "File name " + QuoteForMessage(name) +
           " holds a NUL byte, which no file name can; give another name";
  }
  if (WritesToStandardOutput(name)) {
    return "File name " + QuoteForMessage(name) +
           " is standard output, where the prompts go; give another name";
  }
  return "";
}

// Shows the file-name prompt and reads one word, asking again after a name
// that JudgeFileName refuses. Returns false at end of input.
bool AskFileName(std::istream& in, Console& console, std::string& name) {
  for (;;) {
    WriteConsole(console, "  Enter File name: ");
    in >> std::ws;
    name.clear();
    while (!IsWordEnd(in.peek())) name.push_back(static_cast<char>(in.get()));
    if (name.empty() && in.eof()) return false;
    const std::string complaint = JudgeFileName(name);
    if (complaint.empty()) return true;
    RefuseAnswer(in, console, complaint);
  }
}

}  // namespace

ReadResult ReadDialogue(std::istream& in, Console& console,
                        RunParameters& parameters) {
  const ReadResult ended = {
      ReadOutcome::InputEnded,
      Status::Failure(StatusCode::InvalidArgument, InputEndedMessage)};
  WriteConsole(console, BannerText());
  std::vector<std::string>& warnings = parameters.Warnings;
  if (!AskNumber(in, console, "  Enter Dimension of Data Table : ",
                 "Dimension must be a whole number from -2147483648 to "
                 "2147483647",
                 "Dimension", parameters.Dimension, warnings) ||
      !AskNumber(in, console,
                 "  Enter Number of groups (Rows) to be generated: ",
                 "Number of groups must be a whole number from "
                 "-9223372036854775808 to 9223372036854775807",
                 "Amount", parameters.Amount, warnings) ||
      !AskNumber(in, console, "  Enter Percentage of range: ",
                 "Percentage of range must be a number", "RangePercentage",
                 parameters.RangePercentage, warnings)) {
    return ended;
  }
  const std::string range = WarnShareRange(parameters.RangePercentage);
  // One line for the share: how it was read, and what that makes of it.
  if (!range.empty() && !warnings.empty() &&
      warnings.back().rfind("RangePercentage", 0) == 0) {
    warnings.back() += ", which" + range.substr(range.find(" is "));
  } else if (!range.empty()) {
    warnings.push_back(range);
  }

  WriteConsole(console,
               "  Enter Distribution for the centers of groups \n"
               " E.....Equally \n"
               " C.....Correlated \n"
               " A.....Anti - Correlated \n"
               " Enter your choice (E, C, or A) : ");
  char letter = 0;
  if (!(in >> letter)) {
    return ended;
  }
  parameters.Distribution = letter;

  std::string name;
  if (!AskFileName(in, console, name)) {
    return ended;
  }
  parameters.FileName = name;
  return {ReadOutcome::Run, Status()};
}

}  // namespace groupsynth
