/*
 * Holds the parts of option handling that do not depend on a command's target type: telling
 * options from positional arguments, splitting them at "=", laying out the help list and wording
 * the refusals. The scan in the header calls these while it reads the arguments. Afterwards
 * FinishOptionScan passes the scan's result through EndOptionScan and turns it into console output
 * and an exit status, or into nothing when the command goes on.
 */
#include "base/option_table.h"

#include "base/exit_status.h"

namespace groupsynth {

namespace {

// The column where the help text of an option starts.
constexpr std::size_t HelpColumn = 19;

}  // namespace

bool LooksLikeOption(std::string_view argument,
                     std::span<const std::string_view> aliases) {
  if (argument.size() > 2 && argument.substr(0, 2) == "--") return true;
  for (const std::string_view alias : aliases) {
    // The whole argument has to match, so "-h=x" is positional even when "-h" is an alias.
    if (argument == alias) return true;
  }
  return false;
}

OptionArgument SplitOptionArgument(std::string_view argument) {
  OptionArgument split;
  const std::size_t equals = argument.find('=');
  split.HasValue = equals != std::string_view::npos;
  // Without "=" the position is npos and substr takes the whole argument. "--a=b=c" splits into
  // "--a" and "b=c"; "--seed=" has an empty value, which HasValue tells apart from no value.
  split.Name = argument.substr(0, equals);
  if (split.HasValue) split.Value = argument.substr(equals + 1);
  return split;
}

std::string FormatOptionList(std::span<const OptionText> options) {
  std::string list;
  for (const OptionText& option : options) {
    std::string label = "  ";
    label += option.Name;
    if (!option.ValueName.empty()) {
      label += ' ';
      label += option.ValueName;
    }
    if (!option.Alias.empty()) {
      label += ", ";
      label += option.Alias;
    }
    // A label that reaches the help column gets a line of its own.
    if (label.size() + 1 >= HelpColumn) {
      label += '\n';
      label.append(HelpColumn, ' ');
    } else {
      // A label of up to 17 characters, its indentation included, shares the line with its help
      // and keeps at least two spaces before it: "  --seed N" has 10 characters and gets 9 spaces.
      label.append(HelpColumn - label.size(), ' ');
    }
    list += label;
    std::string_view help = option.Help;
    // The body runs at least once, so an option with an empty help text still ends its line.
    for (;;) {
      const std::size_t end = help.find('\n');
      list += help.substr(0, end);
      list += '\n';
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      list.append(HelpColumn, ' ');
    }
  }
  return list;
}

std::string DescribeRefusedValue(const OptionText& text,
                                 std::string_view value) {
  std::string message(text.Name);
  message += " needs ";
  message += text.Accepts;
  message += ", not ";
  message += QuoteForMessage(value);
  return message;
}

std::string DescribeUnwantedValue(const OptionText& text,
                                  std::string_view value) {
  std::string message(text.Name);
  message += " takes no value, not ";
  message += QuoteForMessage(value);
  return message;
}

std::string DescribeOptionFault(const OptionScanResult& scan,
                                std::string_view command) {
  if (scan.Outcome == OptionScan::MissingValue) {
    // ScanOptions sets Text before it reports a missing value, so the row can be read here. For an
    // unknown option Text is null or the row of an option read earlier, which is why the line
    // below uses Name alone.
    return std::string(scan.Name) +
           " needs a value: " + std::string(scan.Text->Accepts);
  }
  return "Unknown option " + QuoteForMessage(scan.Name) + " (" +
         std::string(command) + " --help lists the options)";
}

ScanEnding EndOptionScan(const OptionScanResult& scan, std::string& message,
                         std::string_view command) {
  switch (scan.Outcome) {
    case OptionScan::Done:
      return ScanEnding::GoOn;
    case OptionScan::Stopped:
      return ScanEnding::Help;
    case OptionScan::Refused:
      // The scan has already written the message for a refused value, so it is left as it is.
      break;
    case OptionScan::UnknownOption:
    case OptionScan::MissingValue:
      message = DescribeOptionFault(scan, command);
      break;
  }
  return ScanEnding::Fault;
}

std::optional<int> FinishOptionScan(const OptionScanResult& scan,
                                    std::string message,
                                    std::string_view command,
                                    std::string (*help)(), Console& console) {
  switch (EndOptionScan(scan, message, command)) {
    case ScanEnding::GoOn:
      return std::nullopt;
    case ScanEnding::Help:
      WriteConsole(console, help());
      // Read after the write, so that a help text that could not be written does not count as
      // complete.
      return console.Failed ? ExitFailed : ExitComplete;
    case ScanEnding::Fault:
      break;
  }
  ReportLine(console, message);
  return ExitUsage;
}

}  // namespace groupsynth
