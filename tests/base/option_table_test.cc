// The option matcher every command reads its options by.
#include "base/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace groupsynth {

namespace {

// The target the Apply functions below write into. Each scan starts from a fresh one, so an empty
// Size or a false flag shows that the option was not applied.
struct Reading {
  std::string Size;
  bool Verbose = false;
  bool Help = false;
};

// It refuses in two ways. With `message` filled, that text reaches the user as it stands; with
// `message` left empty, the scan builds one from the table row, such as `--size needs a whole
// number, not "x"`.
OptionAction ApplySize(std::string_view value, Reading& reading,
                       std::string& message) {
  if (value == "huge") {
    message = "--size huge is too much";
    return OptionAction::Refuse;
  }
  // The empty value needs its own test: find_first_not_of returns npos for an empty text, so
  // "--size=" would otherwise pass as a number.
  if (value.empty() ||
      value.find_first_not_of("0123456789") != std::string_view::npos) {
    return OptionAction::Refuse;
  }
  // Stored only after both checks, so a refused value leaves an earlier size in place.
  reading.Size = value;
  return OptionAction::Continue;
}

// The row of this option names no value, so the scan must refuse "--verbose=a\tb" itself; the
// check on `value` fails if such a text ever gets through to here.
OptionAction ApplyVerbose(std::string_view value, Reading& reading,
                          std::string&) {
  EXPECT_TRUE(value.empty());
  reading.Verbose = true;
  return OptionAction::Continue;
}

// Stop ends the scan at once, which is why "--help --bogus" gives Stopped and not UnknownOption.
OptionAction ApplyHelp(std::string_view, Reading& reading, std::string&) {
  reading.Help = true;
  return OptionAction::Stop;
}

// Each row holds the name, a second spelling or "", the placeholder of the value, the words for a
// refusal and the help text. An empty placeholder marks an option that takes no value. The order
// of the rows is the order of the printed list.
constexpr Option<Reading> Table[] = {
    {{"--size", "", "N", "a whole number", "the size\nin units"}, ApplySize},
    {{"--verbose", "", "", "", "say more"}, ApplyVerbose},
    {{"--help", "-h", "", "", "show this text"}, ApplyHelp},
};

struct Scan {
  OptionScanResult Result;
  Reading Read;
  std::string Message;
  std::vector<std::string> Positional;
};

Scan RunScan(const std::vector<const char*>& arguments) {
  Scan scan;
  scan.Result = ScanOptions<Reading>(Table, arguments, scan.Read, scan.Message);
  // Copied into strings so that a test can compare the whole list with a vector of strings.
  for (const std::string_view p : scan.Result.Positional) {
    scan.Positional.emplace_back(p);
  }
  return scan;
}

TEST(OptionTableTest, TellsOptionsFromPositionalArguments) {
  // "5" is used up as the value of --size. A single dash does not make an unknown word an option,
  // so "-", "-5" and "-x" stay positional. The "--" itself is dropped, and the "--size" and "-h"
  // behind it are plain arguments, so Size stays "5" and Help false.
  const Scan scan = RunScan(
      {"a", "--size", "5", "-", "-5", "--verbose", "-x", "--", "--size", "-h"});
  EXPECT_EQ(scan.Result.Outcome, OptionScan::Done);
  EXPECT_EQ(scan.Read.Size, "5");
  EXPECT_TRUE(scan.Read.Verbose);
  EXPECT_FALSE(scan.Read.Help);
  EXPECT_EQ(scan.Positional,
            (std::vector<std::string>{"a", "-", "-5", "-x", "--size", "-h"}));
}

TEST(OptionTableTest, TakesValuesAfterAnEqualsSignOrAsTheNextArgument) {
  struct Case {
    std::vector<const char*> Arguments;
    OptionScan Outcome;
    std::string Size;
    std::string Message;
    std::string Name;
  };
  const Case cases[] = {
      {{"--size=7"}, OptionScan::Done, "7", "", "--size"},
      {{"--size", "7", "--size=8"}, OptionScan::Done, "8", "", "--size"},
      // The next argument is the value, whatever it looks like.
      {{"--size", "--help"},
       OptionScan::Refused,
       "",
       "--size needs a whole number, not \"--help\"",
       "--size"},
      {{"--size="},
       OptionScan::Refused,
       "",
       "--size needs a whole number, not \"\"",
       "--size"},
      {{"--size=a\nb"},
       OptionScan::Refused,
       "",
       "--size needs a whole number, not \"a\\nb\"",
       "--size"},
      {{"--size=huge"},
       OptionScan::Refused,
       "",
       "--size huge is too much",
       "--size"},
      {{"--size"}, OptionScan::MissingValue, "", "", "--size"},
      {{"--sizes=1"}, OptionScan::UnknownOption, "", "", "--sizes"},
      // The first fault stops the reading.
      {{"--bogus", "--size=x"}, OptionScan::UnknownOption, "", "", "--bogus"},
      {{"--size=x", "--bogus"},
       OptionScan::Refused,
       "",
       "--size needs a whole number, not \"x\"",
       "--size"},
      {{"--help", "--bogus"}, OptionScan::Stopped, "", "", "--help"},
      {{"-h"}, OptionScan::Stopped, "", "", "-h"},
      // An option without value refuses one after "=", even an empty one.
      {{"--help=yes"},
       OptionScan::Refused,
       "",
       "--help takes no value, not \"yes\"",
       "--help"},
      {{"--verbose="},
       OptionScan::Refused,
       "",
       "--verbose takes no value, not \"\"",
       "--verbose"},
      {{"--size=3", "--verbose=a\tb", "--help"},
       OptionScan::Refused,
       "3",
       "--verbose takes no value, not \"a\\tb\"",
       "--verbose"},
  };
  for (const Case& c : cases) {
    // front() needs at least one argument in every case.
    SCOPED_TRACE(c.Arguments.front());
    const Scan scan = RunScan(c.Arguments);
    EXPECT_EQ(scan.Result.Outcome, c.Outcome);
    EXPECT_EQ(scan.Read.Size, c.Size);
    EXPECT_EQ(scan.Message, c.Message);
    // The name is the option as it was typed, without "=" and value: "-h" stays "-h" although its
    // row begins with "--help".
    EXPECT_EQ(scan.Result.Name, c.Name);
    // An unknown option has no row to look up, so Text is checked for the other outcomes only.
    if (c.Outcome != OptionScan::UnknownOption) {
      // The row of the option named, for the command's own message.
      ASSERT_NE(scan.Result.Text, nullptr);
      EXPECT_TRUE(NamesOption(*scan.Result.Text, c.Name));
    }
  }
}

TEST(OptionTableTest, TheOptionListComesFromTheTable) {
  EXPECT_EQ(FormatOptionList(ListOptionTexts<Reading>(Table)),
            "  --size N         the size\n"
            "                   in units\n"
            "  --verbose        say more\n"
            "  --help, -h       show this text\n");
  // The help texts above start at column 19, counted from 0. This name and its value take 26
  // columns, so the help moves to a line of its own at the same indent.
  const OptionText wide[] = {{"--a-very-long-name", "", "VALUE", "", "help"}};
  EXPECT_EQ(FormatOptionList(wide),
            "  --a-very-long-name VALUE\n"
            "                   help\n");
}

}  // namespace

}  // namespace groupsynth
