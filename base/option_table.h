// One matcher for the options of every command (the run, "index", "convert"
// and "inspect"): each command describes its options in a table, and the
// same code tells options from other arguments, matches them, takes their
// values and writes the option list of the command's --help from the same
// table, so that the help cannot drift from what is accepted.
//
// The rules, the same for every command:
// - An argument is an option when it starts with "--" and is not "--"
//   itself, or when it is one of the table's short aliases ("-h"). Every
//   other argument, "-5" and "-" included, is positional. "--" ends the
//   options: every argument after it is positional.
// - An option that takes a value has it after "=" ("--seed=5") or as the
//   next argument, whatever that argument looks like ("--seed --help" gives
//   --seed the value "--help"). An option without value refuses one given
//   after "=": "--quiet=x" is refused with "--quiet takes no value, not
//   "x"".
// - Options are applied in the order given, and the first refusal stops the
//   reading.
#ifndef GROUPSYNTH_BASE_OPTION_TABLE_H_
#define GROUPSYNTH_BASE_OPTION_TABLE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/message_quote.h"

namespace groupsynth {

// How an option is written and explained.
struct OptionText {
  std::string_view Name;       // "--seed"
  std::string_view Alias;      // a short spelling such as "-h", or empty
  std::string_view ValueName;  // "N" in "--seed N"; empty: takes no value
  // What the value must be, for messages: "--seed needs ACCEPTS, not "x"".
  std::string_view Accepts;
  // The help text, lines of at most 58 characters separated by '\n'.
  std::string_view Help;
};

// What applying an option tells the reading to do.
enum class OptionAction {
  Continue,  // read on
  Stop,      // stop reading: the option settles the command (--help)
  Refuse,    // the value is refused: the message says why, or, when the
             // option left it empty, is "NAME needs ACCEPTS, not "VALUE""
};

// One row of a command's table: the option and what it does to `Target`,
// the command's reading of its arguments. `value` is empty for an option
// that takes none.
template <class Target>
struct Option {
  OptionText Text;
  OptionAction (*Apply)(std::string_view value, Target& target,
                        std::string& message);
};

enum class OptionScan {
  Done,           // every argument read
  Stopped,        // an option stopped the reading
  Refused,        // an option refused its value; the message says why
  UnknownOption,  // `Name` is no option of the table
  MissingValue,   // `Name` takes a value and is the last argument
};

struct OptionScanResult {
  OptionScan Outcome = OptionScan::Done;
  std::string_view Name;                     // the option named, without "=..."
  const OptionText* Text = nullptr;          // its row, when it has one
  std::vector<std::string_view> Positional;  // the other arguments, in order
};

// An argument split at its first "=".
struct OptionArgument {
  std::string_view Name;
  std::string_view Value;
  bool HasValue = false;  // there was an "="
};

// Whether `argument` is an option by the rules above, given the table's
// short aliases.
bool LooksLikeOption(std::string_view argument,
                     std::span<const std::string_view> aliases);

OptionArgument SplitOptionArgument(std::string_view argument);

// Whether `text` is the option `name`, in its long or short spelling.
inline bool NamesOption(const OptionText& text, std::string_view name) {
  return name == text.Name || (!text.Alias.empty() && name == text.Alias);
}

// The option list of a --help text: one entry per option, "  --seed N" in a
// column of 17 characters followed by its help lines, continued lines
// indented to the same column.
std::string FormatOptionList(std::span<const OptionText> options);

// The default refusal: "NAME needs ACCEPTS, not "VALUE"".
std::string DescribeRefusedValue(const OptionText& text,
                                 std::string_view value);

// "NAME takes no value, not VALUE": the message for a value given after "="
// to an option that takes none.
std::string DescribeUnwantedValue(const OptionText& text,
                                  std::string_view value);

// The message for a scan that ended at an option the table does not know,
// "Unknown option "--x" (COMMAND --help lists the options)", or at an option
// that needs a value and is the last argument, "NAME needs a value:
// ACCEPTS". `command` is how the command is called: "groupsynth index".
// REQUIRES: scan.Outcome is UnknownOption or MissingValue
std::string DescribeOptionFault(const OptionScanResult& scan,
                                std::string_view command);

// What the end of a scan means for its command.
enum class ScanEnding {
  GoOn,   // every argument was read: the command goes on
  Help,   // an option stopped the reading (--help): show the help
  Fault,  // a usage error: `message` is the line that says what is wrong
};

// Decides how a command ends after `scan`, the same for every command:
// `message` (the scan's message for a refused value) becomes
// DescribeOptionFault's line for an unknown option or a missing value.
ScanEnding EndOptionScan(const OptionScanResult& scan, std::string& message,
                         std::string_view command);

// Ends a command whose option scan stopped at --help, by writing help(), or
// at a fault, by reporting it on `console`; returns that exit status
// (base/exit_status.h), or nothing when the command goes on.
std::optional<int> FinishOptionScan(const OptionScanResult& scan,
                                    std::string message,
                                    std::string_view command,
                                    std::string (*help)(), Console& console);

// The row of `table` that `name` names, or null.
template <class Target>
const Option<Target>* FindOption(std::span<const Option<Target>> table,
                                 std::string_view name) {
  for (const Option<Target>& option : table) {
    if (NamesOption(option.Text, name)) return &option;
  }
  return nullptr;
}

// Applies `option` with `value`: Done to read on, Stopped, or Refused with
// `message` set.
template <class Target>
OptionScan ApplyOption(const Option<Target>& option, std::string_view value,
                       Target& target, std::string& message) {
  message.clear();
  switch (option.Apply(value, target, message)) {
    case OptionAction::Continue:
      return OptionScan::Done;
    case OptionAction::Stop:
      return OptionScan::Stopped;
    case OptionAction::Refuse:
      break;
  }
  if (message.empty()) message = DescribeRefusedValue(option.Text, value);
  return OptionScan::Refused;
}

// Reads `arguments` (the command's arguments, without the program's or the
// command's name) by `table`, applying each option to `target`.
template <class Target>
OptionScanResult ScanOptions(std::span<const Option<Target>> table,
                             std::span<const char* const> arguments,
                             Target& target, std::string& message) {
  std::vector<std::string_view> aliases;
  for (const Option<Target>& option : table) {
    if (!option.Text.Alias.empty()) aliases.push_back(option.Text.Alias);
  }
  OptionScanResult result;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (optionsEnded || !LooksLikeOption(argument, aliases)) {
      result.Positional.push_back(argument);
    } else {
      OptionArgument split = SplitOptionArgument(argument);
      result.Name = split.Name;
      const Option<Target>* found = FindOption(table, split.Name);
      if (found == nullptr) {
        result.Outcome = OptionScan::UnknownOption;
        return result;
      }
      result.Text = &found->Text;
      if (found->Text.ValueName.empty()) {
        if (split.HasValue) {
          message = DescribeUnwantedValue(found->Text, split.Value);
          result.Outcome = OptionScan::Refused;
          return result;
        }
      } else if (!split.HasValue) {
        if (i + 1 >= arguments.size()) {
          result.Outcome = OptionScan::MissingValue;
          return result;
        }
        split.Value = arguments[++i];
      }
      result.Outcome = ApplyOption(*found, split.Value, target, message);
      if (result.Outcome != OptionScan::Done) return result;
    }
  }
  return result;
}

// The texts of a table's rows, for FormatOptionList.
template <class Target>
std::vector<OptionText> ListOptionTexts(std::span<const Option<Target>> table) {
  std::vector<OptionText> texts;
  for (const Option<Target>& option : table) texts.push_back(option.Text);
  return texts;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_OPTION_TABLE_H_
