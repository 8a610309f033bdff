// Hostile and odd input, on the command line and in the dialogue, each with
// the exact console text and exit status of the built program. A refused or
// failed run leaves no file; a run that goes on writes exactly the file it was
// asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

const std::string LongName(100000, 'n');

struct Case {
  std::vector<std::string> Arguments;  // after --seed 1
  std::string Output;
  int Status;
  std::string Written;      // the file a run writes; empty when none is written
  std::string Errors = "";  // standard error: warnings of values read
};

// Escapes control characters, for readable failure messages.
std::string Show(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& argument : arguments) {
    shown += '[';
    for (const char c : argument.substr(0, 40)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7f) {
        static constexpr char Hex[] = "0123456789abcdef";
        shown += "\\x";
        shown += Hex[byte >> 4];
        shown += Hex[byte & 0xf];
      } else {
        shown += c;
      }
    }
    if (argument.size() > 40) shown += "...";
    shown += "] ";
  }
  return shown;
}

class BadInputTest : public ProgramFolderTest {
 protected:
  void Check(const Case& c, const std::string& input, bool dialogue) {
    std::vector<std::string> arguments = {"--seed", "1"};
    if (!dialogue) {
      arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    }
    const ProgramResult result = RunProgram(arguments, input, folder_);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Errors, c.Errors);
    const std::vector<std::string> files = ListFolder(folder_);
    if (c.Written.empty()) {
      EXPECT_TRUE(files.empty()) << files.front();
    } else {
      EXPECT_EQ(files, std::vector<std::string>{c.Written});
    }
    RenewFolder();
  }
};

constexpr const char* Ran = "generation complete\n";
constexpr const char* Unknown = "Unknown data distribution error.\n";
constexpr const char* NoAmount = "Amount should be greater than 0\n";
constexpr const char* NoDimension = "Dimension should be greater than 2\n";

std::string NotANumber(const std::string& shown) {
  return "RangePercentage \"" + shown + "\" is not a number\n";
}
std::string NotFinite(const std::string& shown) {
  return "RangePercentage \"" + shown + "\" is not a finite number\n";
}
std::string TooLarge(const std::string& shown) {
  return "RangePercentage \"" + shown +
         "\" is too large for single "
         "precision\n";
}
std::string ReadAs(const std::string& field, const std::string& shown,
                   const std::string& value) {
  return field + " \"" + shown + "\" read as " + value + "\n";
}
std::string Above(const std::string& value) {
  return "RangePercentage " + value + " is above 1: every row is a range row\n";
}
// Dimension is a 32-bit integer, Amount a 64-bit one.
std::string DoesNotFit(const std::string& field, const std::string& shown) {
  return field + " \"" + shown + "\" does not fit a " +
         (field == "Amount" ? "64" : "32") + "-bit integer\n";
}

TEST_F(BadInputTest, CommandLine) {
  const Case cases[] = {
      // Dimension: an integer prefix, as atoi reads it.
      {{"", "5", "0.5", "C", "g"}, NoDimension, 2, ""},
      {{" ", "5", "0.5", "C", "g"}, NoDimension, 2, ""},
      {{"+", "5", "0.5", "C", "g"},
       NoDimension,
       2,
       "",
       ReadAs("Dimension", "+", "0")},
      {{"-", "5", "0.5", "C", "g"},
       NoDimension,
       2,
       "",
       ReadAs("Dimension", "-", "0")},
      {{"+3", "5", "0.5", "C", "g"}, Ran, 0, "g"},
      {{" \t3", "5", "0.5", "C", "g"}, Ran, 0, "g"},
      {{"-3", "5", "0.5", "C", "g"}, NoDimension, 2, ""},
      {{"0x10", "5", "0.5", "C", "g"},
       NoDimension,
       2,
       "",
       ReadAs("Dimension", "0x10", "0")},
      {{"1e3", "5", "0.5", "E", "g"},
       "Inside GenerateDataEqually, Dimensions is 2generation complete\n",
       0,
       "g",
       ReadAs("Dimension", "1e3", "1")},
      {{"inf", "5", "0.5", "C", "g"},
       NoDimension,
       2,
       "",
       ReadAs("Dimension", "inf", "0")},
      {{"nan", "5", "0.5", "C", "g"},
       NoDimension,
       2,
       "",
       ReadAs("Dimension", "nan", "0")},
      {{"\xef\xbc\x93", "5", "0.5", "C", "g"},
       NoDimension,
       2,
       "",
       ReadAs("Dimension", "\xef\xbc\x93", "0")},  // "３"
      {{"0000000000000000000000003", "5", "0.5", "C", "g"}, Ran, 0, "g"},
      {{"99999999999999999999999", "5", "0.5", "C", "g"},
       DoesNotFit("Dimension", "99999999999999999999999"),
       2,
       ""},
      {{"-2147483649", "5", "0.5", "C", "g"},
       DoesNotFit("Dimension", "-2147483649"),
       2,
       ""},
      {{"-2147483648", "5", "0.5", "C", "g"}, NoDimension, 2, ""},
      {{"2147483647", "5", "0.5", "C", "g"},
       "Dimension 2147483647 is too large: Dimension + 1 must fit a 32-bit "
       "integer\n",
       2,
       ""},
      // Amount: the same reading.
      {{"3", "", "0.5", "C", "g"}, NoAmount, 2, ""},
      {{"3", " ", "0.5", "C", "g"}, NoAmount, 2, ""},
      {{"3", "-5", "0.5", "C", "g"}, NoAmount, 2, ""},
      {{"3", "0x10", "0.5", "C", "g"},
       NoAmount,
       2,
       "",
       ReadAs("Amount", "0x10", "0")},
      {{"3", "1e3", "0.5", "C", "g"},
       Ran,
       0,
       "g",
       ReadAs("Amount", "1e3", "1")},
      {{"--quiet", "3", "1e6", "0.2", "C", "g"},
       Ran,
       0,
       "g",
       ReadAs("Amount", "1e6", "1")},  // not hidden by --quiet
      {{"3", "1,000,000", "0.2", "C", "g"},
       Ran,
       0,
       "g",
       ReadAs("Amount", "1,000,000", "1")},
      {{"3", "\xef\xbc\x95", "0.5", "C", "g"},
       NoAmount,
       2,
       "",
       ReadAs("Amount", "\xef\xbc\x95", "0")},  // "５"
      {{"3", "9223372036854775808", "0.5", "C", "g"},
       DoesNotFit("Amount", "9223372036854775808"),
       2,
       ""},
      {{"3", "-9223372036854775809", "0.5", "C", "g"},
       DoesNotFit("Amount", "-9223372036854775809"),
       2,
       ""},
      {{"3", "-9223372036854775808", "0.5", "C", "g"}, NoAmount, 2, ""},
      {{"3", "99999999999999999999\n", "0.5", "C", "g"},
       DoesNotFit("Amount", "99999999999999999999\\n"),
       2,
       ""},
      // RangePercentage: a floating-point prefix, as strtof reads it.
      {{"3", "5", "", "C", "g"}, NotANumber(""), 2, ""},
      {{"3", "5", " ", "C", "g"}, NotANumber(" "), 2, ""},
      {{"3", "5", "+", "C", "g"}, NotANumber("+"), 2, ""},
      {{"3", "5", "-.", "C", "g"}, NotANumber("-."), 2, ""},
      {{"3", "5", "\xff", "C", "g"}, NotANumber("\\xff"), 2, ""},
      // Backslashes and quotes are escaped, so no two texts read alike.
      {{"3", "5", "a\\xff\"", "C", "g"}, NotANumber("a\\\\xff\\\""), 2, ""},
      {{"3", "5", "\xc3\xa9t\xc3", "C", "g"},
       NotANumber("\xc3\xa9t\\xc3"),
       2,
       ""},
      {{"3", "5", "\n", "C", "g"}, NotANumber("\\n"), 2, ""},
      {{"3", "5", "x\x01\x1b", "C", "g"}, NotANumber("x\\x01\\x1b"), 2, ""},
      // Format characters, which hide, reorder or break the text: a byte
      // order mark, a right-to-left override, the line separator.
      {{"3", "5",
        "\xef\xbb\xbf"
        "0.5",
        "C", "g"},
       NotANumber("\\u{feff}0.5"),
       2,
       ""},
      {{"3", "5",
        "\xe2\x80\xae"
        "5.0",
        "C", "g"},
       NotANumber("\\u{202e}5.0"),
       2,
       ""},
      {{"3", "5", "x\xe2\x80\xa8y", "C", "g"},
       NotANumber("x\\u{2028}y"),
       2,
       ""},
      // A share read otherwise than written, or outside [0, 1], is taken
      // as it reads (every row or none), with a warning.
      {{"3", "5", "0x10", "C", "g"}, Ran, 0, "g", Above("16")},
      {{"3", "5", "1e3", "C", "g"}, Ran, 0, "g", Above("1000")},
      {{"3", "5", "20", "C", "g"}, Ran, 0, "g", Above("20")},
      {{"3", "5", "20%", "C", "g"},
       Ran,
       0,
       "g",
       "RangePercentage \"20%\" read as 20, which is above 1: every row is a "
       "range row\n"},
      {{"3", "5", "-0.5", "C", "g"},
       Ran,
       0,
       "g",
       "RangePercentage -0.5 is below 0: no row is a range row\n"},
      {{"3", "5", "1", "C", "g"}, Ran, 0, "g"},
      {{"3", "5", "0.5 ", "C", "g"}, Ran, 0, "g"},
      {{"3", "5", ".5x", "C", "g"},
       Ran,
       0,
       "g",
       ReadAs("RangePercentage", ".5x", "0.5")},
      {{"3", "5", "1e-50", "C", "g"}, Ran, 0, "g"},
      {{"3", "5", "-0", "C", "g"}, Ran, 0, "g"},
      {{"3", "5", "inf", "C", "g"}, NotFinite("inf"), 2, ""},
      {{"3", "5", "-Infinity", "C", "g"}, NotFinite("-Infinity"), 2, ""},
      {{"3", "5", "nan", "C", "g"}, NotFinite("nan"), 2, ""},
      {{"3", "5", "nan(0x1)", "C", "g"}, NotFinite("nan(0x1)"), 2, ""},
      {{"3", "5", "1e39", "C", "g"}, TooLarge("1e39"), 2, ""},
      {{"3", "5", "-1e39", "C", "g"}, TooLarge("-1e39"), 2, ""},
      // The letter: the argument's first character, as typed.
      {{"3", "5", "0.5", "", "g"}, Unknown, 2, ""},
      {{"3", "5", "0.5", " ", "g"}, Unknown, 2, ""},
      {{"3", "5", "0.5", " C", "g"}, Unknown, 2, ""},
      {{"3", "5", "0.5", "5", "g"}, Unknown, 2, ""},
      {{"3", "5", "0.5", "\xc3\x89", "g"}, Unknown, 2, ""},  // "É"
      {{"3", "5", "0.5", "\n", "g"}, Unknown, 2, ""},
      {{"3", "5", "0.5", "correlated", "g"}, Ran, 0, "g"},
      // The file name: used whole.
      {{"3", "5", "0.5", "C", ""},
       "Cannot create group file \"\": No such file or directory\n",
       1,
       ""},
      {{"3", "5", "0.5", "C", " "}, Ran, 0, " "},
      {{"3", "5", "0.5", "C",
        "gr\xc3\xbc\xc3\x9f"
        "e"},
       Ran,
       0,
       "gr\xc3\xbc\xc3\x9f"
       "e"},
      {{"3", "5", "0.5", "C", "\xff\xfe"}, Ran, 0, "\xff\xfe"},
      {{"3", "5", "0.5", "C", std::string(255, 'n')},
       Ran,
       0,
       std::string(255, 'n')},
      // A file that exists where no file may be created: the reason is the
      // temporary file's, and the message says so.
      {{"3", "5", "0.5", "C", "/proc/self/comm"},
       "Cannot create the temporary file for group file \"/proc/self/comm\": "
       "No such file or directory\n",
       1,
       ""},
      {{"3", "5", "0.5", "C", std::string(256, 'n')},
       "Cannot create group file \"" + std::string(256, 'n') +
           "\": File name too long\n",
       1,
       ""},
      {{"3", "5", "0.5", "C", LongName},
       "Cannot create group file \"" + LongName + "\": File name too long\n",
       1,
       ""},
      // The count and the options.
      {{"", "", "", ""},
       "Usage: groupsynth [options] Dimension Amount RangePercentage "
       "Distribution FileName (groupsynth --help for more)\n",
       2,
       ""},
      {{"--seed=", "3", "5", "0.5", "C", "g"},
       "--seed needs a decimal number from 0 to 4294967295, not \"\"\n",
       2,
       ""},
      {{"--seed", "-1", "3", "5", "0.5", "C", "g"},
       "--seed needs a decimal number from 0 to 4294967295, not \"-1\"\n",
       2,
       ""},
      {{"--seed", "4294967296", "3", "5", "0.5", "C", "g"},
       "--seed needs a decimal number from 0 to 4294967295, not "
       "\"4294967296\"\n",
       2,
       ""},
      {{"--\xff", "3", "5", "0.5", "C", "g"},
       "Unknown option \"--\\xff\" (groupsynth --help lists the options)\n",
       2,
       ""},
      {{"--", "-3", "5", "0.5", "C", "g"}, NoDimension, 2, ""},
      // An option without value refuses one given after "=".
      {{"--quiet=x", "3", "5", "0.5", "C", "g"},
       "--quiet takes no value, not \"x\"\n",
       2,
       ""},
      {{"3", "5", "0.5", "C", "g", "--sync="},
       "--sync takes no value, not \"\"\n",
       2,
       ""},
      {{"--help=yes"}, "--help takes no value, not \"yes\"\n", 2, ""},
      {{"--version=2"}, "--version takes no value, not \"2\"\n", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.Arguments));
    Check(c, "", false);
  }
}

// inspect and convert read their options by the same matcher: a value given
// to an option that takes none is a usage error there too.
TEST_F(BadInputTest, SubcommandOptionsWithoutValueRefuseOne) {
  WriteFile(folder_ + "/g.txt", "1\t1.000000\t2.000000\n");
  const struct {
    std::vector<std::string> Arguments;
    std::string Output;
  } cases[] = {
      {{"inspect", "g.txt", "--skyline=yes"},
       "--skyline takes no value, not \"yes\"\n"},
      {{"inspect", "--help=", "g.txt"}, "--help takes no value, not \"\"\n"},
      {{"convert", "g.txt", "o.csv", "--format", "csv", "--help=1"},
       "--help takes no value, not \"1\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.Arguments));
    const ProgramResult result = RunProgram(c.Arguments, "", folder_);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Errors, "");
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"g.txt"});
  }
}

// The banner and prompts of the dialogue, in order.
std::string Banner() {
  const std::string stars(80, '*');
  return " " + stars + "\n " + stars.substr(0, 79) + "\n ***" +
         std::string(31, ' ') + "VELMORANTISKADE" + std::string(28, ' ') +
         "***\n ***" + std::string(74, ' ') + "***\n ***" +
         std::string(28, ' ') + "DATA SYNTHESIZER PROGRAM" +
         std::string(22, ' ') + "***\n " + stars + "\n " + stars + "\n";
}
const std::string D = "  Enter Dimension of Data Table : ";
const std::string N = "  Enter Number of groups (Rows) to be generated: ";
const std::string P = "  Enter Percentage of range: ";
const std::string L =
    "  Enter Distribution for the centers of groups \n"
    " E.....Equally \n"
    " C.....Correlated \n"
    " A.....Anti - Correlated \n"
    " Enter your choice (E, C, or A) : ";
const std::string F = "  Enter File name: ";
const std::string All = D + N + P + L + F;
const std::string Ended =
    "\nInput ended before all run parameters were given\n";
const std::string AgainD =
    "\nDimension must be a whole number from -2147483648 to 2147483647\n" + D;
const std::string AgainN =
    "\nNumber of groups must be a whole number from -9223372036854775808 to "
    "9223372036854775807\n" +
    N;
const std::string AgainP = "\nPercentage of range must be a number\n" + P;

std::string NulIn(const std::string& shown) {
  return "\nFile name \"" + shown +
         "\" holds a NUL byte, which no file name can; give another name\n";
}
std::string IsOutput(const std::string& shown) {
  return "\nFile name \"" + shown +
         "\" is standard output, where the prompts go; give another name\n";
}

// Standard input is a pipe here, so the answers are not echoed: a message
// after a prompt starts on a new line, and "generation complete" continues the
// last prompt's line.
TEST_F(BadInputTest, Dialogue) {
  struct DialogueCase {
    std::string Input;
    Case Expected;  // Arguments unused; Output follows the banner
  };
  const DialogueCase cases[] = {
      {"", {{}, D + Ended, 2, ""}},
      {" \t\r\n\n", {{}, D + Ended, 2, ""}},
      {"3 5 0.5 C", {{}, All + Ended, 2, ""}},
      {"3 5 0.5 C g\n", {{}, All + Ran, 0, "g"}},
      {"3\r\n5\r\n0.5\r\nC\r\ng\r\n", {{}, All + Ran, 0, "g"}},
      {"+3 -0 0.5 C g\n", {{}, All + "\n" + NoAmount, 2, ""}},
      // Not a number: said so, the rest of the line dropped, asked again.
      {"abc\n", {{}, D + AgainD + Ended, 2, ""}},
      {"abc 3\n3 5 0.5 C g\n", {{}, D + AgainD + N + P + L + F + Ran, 0, "g"}},
      {"99999999999\n3 5 0.5 C g\n",
       {{}, D + AgainD + N + P + L + F + Ran, 0, "g"}},
      {"-\n+\n3 5 0.5 C g\n",
       {{}, D + AgainD + AgainD + N + P + L + F + Ran, 0, "g"}},
      {"\xef\xbc\x93\n3 5 0.5 C g\n",
       {{}, D + AgainD + N + P + L + F + Ran, 0, "g"}},
      // An answer ends at the first character that does not fit it.
      // A warning says so, on standard error.
      {"0x10\n5\n0.5\nC\ng\n",
       {{},
        D + N + AgainN + P + L + F + "\n" + NoDimension,
        2,
        "",
        "Dimension read as 0 (the answer stops before \"x\")\n"}},
      {"1e3\n5\n0.5\nC\ng\n",
       {{},
        D + N + AgainN + P + L + F + Ran,
        0,
        "g",
        "Dimension read as 1 (the answer stops before \"e\")\n"}},
      {"3 5 0x10 C g\n",
       {{},
        D + N + P + L + F + "\n" + Unknown,
        2,
        "",
        "RangePercentage read as 0 (the answer stops before \"x\")\n"}},
      {"3 5 20%\nC g\n",
       {{},
        D + N + P + L + F + "\n" + Unknown,
        2,
        "",
        "RangePercentage read as 20 (the answer stops before \"%\"), which "
        "is above 1: every row is a range row\n"}},
      // A share outside [0, 1] is every row or none, with a warning.
      {"3 5 20 C g\n", {{}, All + Ran, 0, "g", Above("20")}},
      {"3 5 -0.5 C g\n",
       {{},
        All + Ran,
        0,
        "g",
        "RangePercentage -0.5 is below 0: no row is a range row\n"}},
      {"3 9223372036854775808\n5 0.5 C g\n",
       {{}, D + N + AgainN + P + L + F + Ran, 0, "g"}},
      {"3 5 inf\nnan\n1e39\n0.5 C g\n",
       {{}, D + N + P + AgainP + AgainP + AgainP + L + F + Ran, 0, "g"}},
      {"2147483647 5 0.5 C g\n",
       {{},
        All + "\nDimension 2147483647 is too large: Dimension + 1 must fit "
              "a 32-bit integer\n",
        2,
        ""}},
      // The letter is the first character that is not white space.
      {"3 5 0.5 5 g\n", {{}, All + "\n" + Unknown, 2, ""}},
      {"3 5 0.5 \xc3\x89 g\n", {{}, All + "\n" + Unknown, 2, ""}},
      {"3 5 0.5 Cg\n", {{}, All + Ran, 0, "g"}},
      // The file name is one word, ending at white space.
      {"3 5 0.5 C \xff\xfe\n", {{}, All + Ran, 0, "\xff\xfe"}},
      {"3 5 0.5 C g h\n", {{}, All + Ran, 0, "g"}},
      // A NUL byte would cut the name short: refused, the rest of the line
      // dropped, asked again.
      {std::string("3 5 0.5 C g\0h\n", 14),
       {{}, All + NulIn("g\\x00h") + F + Ended, 2, ""}},
      {std::string("3 5 0.5 C \0g x\nh\n", 17),
       {{}, All + NulIn("\\x00g") + F + Ran, 0, "h"}},
      // The prompts go to standard output, so the rows may not.
      {"3 5 0.5 C - x\n/dev/stdout\n/dev/fd/1\n/proc/self/fd/1 x\ng\n",
       {{},
        All + IsOutput("-") + F + IsOutput("/dev/stdout") + F +
            IsOutput("/dev/fd/1") + F + IsOutput("/proc/self/fd/1") + F + Ran,
        0,
        "g"}},
      {"3 5 0.5 C " + LongName + "\n",
       {{},
        All + "\nCannot create group file \"" + LongName +
            "\": File name too long\n",
        1,
        ""}},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(Show({c.Input}));
    Case expected = c.Expected;
    expected.Output = Banner() + expected.Output;
    Check(expected, c.Input, true);
  }
}

}  // namespace

}  // namespace groupsynth
