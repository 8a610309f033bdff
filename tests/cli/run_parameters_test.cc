// Reading the run parameters: the conversions of each argument, the options,
// and the console dialogue.
#include "cli/run_parameters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dialogue.h"
#include "cli/index_options.h"
#include "cli/scale_options.h"

namespace groupsynth {

namespace {

// Only the leading integer counts: reading skips white space, takes an optional sign and digits,
// and stops at the first other character. A text without digits converts to 0 and still fits, so a
// false return means overflow alone.
TEST(ConversionTest, IntegerPrefixReadsLikeAtoiAndRefusesOverflow) {
  struct Case {
    const char* Text;
    bool Fits;
    std::int32_t Value;
  };
  // In "- 4" the blank parts the sign from the digit, so no number is found and the value is 0.
  // "0x10" stops at the x after reading 0, and "1e3" stops at the e after reading 1. Leading zeros
  // don't count towards overflow, and both 32-bit limits are tried together with the first number
  // beyond each.
  const Case cases[] = {
      {"12abc", true, 12},
      {"  7", true, 7},
      {"\t\n+5", true, 5},
      {"-3", true, -3},
      {"", true, 0},
      {"abc", true, 0},
      {"- 4", true, 0},
      {"0x10", true, 0},
      {"1e3", true, 1},
      {"000000000000000042", true, 42},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a conversion that returns true without storing a value fails the
    // comparison.
    std::int32_t value = -99;
    EXPECT_EQ(ConvertIntegerPrefix(c.Text, value), c.Fits) << c.Text;
    // The value is compared only for texts that fit. The 0 in the refused rows is a filler, and
    // the test leaves open what the variable holds after a refusal.
    if (c.Fits) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

// Amount's reading: the same prefix, into 64 bits.
TEST(ConversionTest, IntegerPrefixIntoSixtyFourBits) {
  struct Case {
    const char* Text;
    bool Fits;
    std::int64_t Value;
  };
  // The lowest value is written in the table as -most - 1 because 9223372036854775808 without its
  // sign doesn't fit a signed 64-bit literal.
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // 2147483648 is refused for 32 bits but must be read here. 18446744073709551616 is 2^64, which
  // would wrap to 0 in unchecked 64-bit arithmetic, so this row catches an overflow test that
  // looks only at the wrapped result.
  const Case cases[] = {
      {" 12abc", true, 12},
      {"", true, 0},
      {"-0", true, 0},
      {"1e3", true, 1},
      {"2147483648", true, 2147483648},
      {"5000000000 rows", true, 5000000000},
      {"-2147483649", true, -2147483649},
      {"9223372036854775807", true, most},
      {"00000000000000000009223372036854775807", true, most},
      {"-9223372036854775808", true, -most - 1},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"18446744073709551616", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t value = -99;
    const char* stop = nullptr;
    EXPECT_EQ(ConvertIntegerPrefix(c.Text, value, &stop), c.Fits) << c.Text;
    if (c.Fits) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

// Unlike the integer prefix, a text without a number is refused here, and each kind of refusal has
// its own outcome.
TEST(ConversionTest, SharePrefixReadsLikeStrtofAndRefusesWhatCannotBeUsed) {
  struct Case {
    const char* Text;
    ShareConversion Outcome;
    float Value;
  };
  // 1e39 lies above the largest float, about 3.4e38, and is refused, while 1e-50 lies below the
  // smallest and converts to 0. "0x10" gives 16 because strtof reads hexadecimal, where the
  // integer prefix gives 0.
  const Case cases[] = {
      {"0.25", ShareConversion::Converted, 0.25f},
      {"  0.5x", ShareConversion::Converted, 0.5f},
      {"-0.3", ShareConversion::Converted, -0.3f},
      {"1e3", ShareConversion::Converted, 1000.0f},
      {"0x10", ShareConversion::Converted, 16.0f},
      {"1e-50", ShareConversion::Converted, 0.0f},
      {"abc", ShareConversion::NoNumber, 0},
      {"", ShareConversion::NoNumber, 0},
      {" ", ShareConversion::NoNumber, 0},
      {"1e39", ShareConversion::TooLarge, 0},
      {"-1e39", ShareConversion::TooLarge, 0},
      {"nan", ShareConversion::NotFinite, 0},
      {"inf", ShareConversion::NotFinite, 0},
      {"-Infinity", ShareConversion::NotFinite, 0},
  };
  for (const Case& c : cases) {
    float value = -99.0f;
    EXPECT_EQ(ConvertSharePrefix(c.Text, value), c.Outcome) << c.Text;
    if (c.Outcome == ShareConversion::Converted) {
      // Exact equality holds because the expected values are float literals. Comparing with the
      // double 0.3, for example, would fail, since its nearest float is a different number.
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

TEST(ConversionTest, SeedIsPlainDecimalDigitsWithin32Bits) {
  // The two bounds passed are the whole range of a 32-bit unsigned number, so what is refused
  // below is refused for its form or for exceeding 32 bits.
  const auto seed = [](const char* text) {
    return ParseDecimal<std::uint32_t>(text, 0, UINT32_MAX);
  };
  EXPECT_EQ(seed("0"), 0u);
  EXPECT_EQ(seed("4294967295"), 4294967295u);
  // 4294967296 is one past the upper bound. "+1", " 1", "12a" and "1e3" would pass as integer
  // prefixes, but a seed must consist of digits from its first character to its last.
  for (const char* bad : {"", "4294967296", "-1", "+1", " 1", "12a", "1e3"}) {
    EXPECT_FALSE(seed(bad)) << bad;
  }
}

// The thread limit is written once, in the text the messages show; the
// limit the parser applies and the --help of the run and of "index" follow
// it.
TEST(ConversionTest, ThreadLimitIsTheOneItsTextsSay) {
  // The literal 256 pins the limit itself. The two help texts are then searched for a range built
  // from the constant, "(1 to 256)", so a changed limit fails here first, and a help text that
  // doesn't follow it fails below.
  EXPECT_EQ(MaxThreads, 256);
  const std::string range = "(1 to " + std::to_string(MaxThreads) + ")";
  EXPECT_NE(ListRunOptions().find(range), std::string::npos);
  EXPECT_NE(DescribeIndexUsage().find(range), std::string::npos);
}

// Holds what one call of ReadRunParameters left behind: its result, the parameters and options it
// filled in place, and the text it wrote to the console.
struct Reading {
  ReadOutcome Outcome;
  RunParameters Parameters;
  RunOptions Options;
  std::string Message;
  std::string Console;
};

// Runs ReadRunParameters on `arguments` (without the program name) with
// `input` for a dialogue.
Reading Read(const std::vector<std::string>& arguments,
             const std::string& input = "") {
  // The entries point into the strings of `arguments`, which outlive the call. The first entry
  // takes the program name's place, as in main, so the real arguments start at index 1.
  std::vector<const char*> argv = {"groupsynth"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  std::istringstream in(input);
  // The console is a temporary file, so the text written to it can be read back afterwards through
  // the same stream.
  Console console{std::tmpfile()};
  Reading reading;
  const ReadResult read =
      ReadRunParameters(static_cast<int>(argv.size()), argv.data(), in, console,
                        reading.Parameters, reading.Options);
  reading.Outcome = read.Outcome;
  reading.Message = read.Failure.Message();
  // Besides going back to the start, this is the positioning call that C requires between writing
  // to a stream and reading from it.
  std::rewind(console.Stream);
  // The character is kept in an int because EOF lies outside the range of byte values. In a char,
  // a byte 0xFF could be taken for the end.
  for (int c; (c = std::fgetc(console.Stream)) != EOF;) {
    reading.Console.push_back(static_cast<char>(c));
  }
  std::fclose(console.Stream);
  return reading;
}

// Arguments after the fifth are accepted and have no effect on the parameters. With all five
// given, nothing is written to the console.
TEST(CommandLineTest, FiveArgumentsFillTheParameters) {
  const Reading r = Read(
      {"3", "1000", "0.2", "Correlated", "my file.txt", "sixth", "seventh"});
  ASSERT_EQ(r.Outcome, ReadOutcome::Run);
  EXPECT_EQ(r.Parameters.Dimension, 3);
  EXPECT_EQ(r.Parameters.Amount, 1000);
  EXPECT_EQ(r.Parameters.RangePercentage, 0.2f);
  EXPECT_EQ(r.Parameters.Distribution, 'C');
  EXPECT_EQ(r.Parameters.FileName, "my file.txt");
  EXPECT_FALSE(r.Options.HaveSeed);
  EXPECT_EQ(r.Console, "");
}

TEST(CommandLineTest, OptionsStandAnywhereAndDoubleDashEndsThem) {
  // The option stands before, among and after the positional arguments, with its value as a
  // separate argument or joined by "=". Each form must give the same parameters.
  const std::vector<std::vector<std::string>> forms = {
      {"--seed", "7", "2", "5", "0.4", "A", "out.txt"},
      {"2", "5", "--seed=7", "0.4", "A", "out.txt"},
      {"2", "5", "0.4", "A", "out.txt", "--seed", "7"},
      {"--seed", "7", "--", "2", "5", "0.4", "A", "out.txt"},
  };
  for (const auto& form : forms) {
    const Reading r = Read(form);
    ASSERT_EQ(r.Outcome, ReadOutcome::Run) << r.Message;
    EXPECT_TRUE(r.Options.HaveSeed);
    EXPECT_EQ(r.Options.Seed, 7u);
    EXPECT_EQ(r.Parameters.Amount, 5);
    EXPECT_EQ(r.Parameters.FileName, "out.txt");
  }
  // After "--" an argument that looks like an option is a file name; a
  // negative number is positional everywhere.
  const Reading r = Read({"--", "2", "-5", "0.4", "A", "--seed"});
  ASSERT_EQ(r.Outcome, ReadOutcome::Run);
  EXPECT_EQ(r.Parameters.Amount, -5);
  EXPECT_EQ(r.Parameters.FileName, "--seed");
}

TEST(CommandLineTest, LongFileNamesAreKeptWhole) {
  const std::string name(300, 'n');
  const Reading r = Read({"2", "5", "0.4", "A", name});
  ASSERT_EQ(r.Outcome, ReadOutcome::Run);
  EXPECT_EQ(r.Parameters.FileName, name);
}

// One or four positional arguments are an error and don't start the dialogue, which is for a
// command line without any. Each message is compared whole, so a changed wording must be changed
// here too.
TEST(CommandLineTest, BadCommandLinesAreUsageErrorsWithOneLine) {
  struct Case {
    std::vector<std::string> Arguments;
    ReadOutcome Outcome;
    const char* Message;
  };
  // 2147483647 fits 32 bits yet is refused as a Dimension, because adding 1 would overflow. 1e40
  // is refused since the largest float is about 3.4e38. In {"3", "--help", "oops"} the help
  // request wins over the wrong number of arguments.
  const Case cases[] = {
      {{"3"},
       ReadOutcome::UsageError,
       "Usage: groupsynth [options] Dimension Amount RangePercentage "
       "Distribution FileName (groupsynth --help for more)"},
      {{"3", "10", "0.1", "E"},
       ReadOutcome::UsageError,
       "Usage: groupsynth [options] Dimension Amount RangePercentage "
       "Distribution FileName (groupsynth --help for more)"},
      {{"--frobnicate", "3", "10", "0.1", "E", "f"},
       ReadOutcome::UsageError,
       "Unknown option \"--frobnicate\" (groupsynth --help lists the options)"},
      {{"--seed"},
       ReadOutcome::UsageError,
       "--seed needs a value: a decimal number from 0 to 4294967295"},
      {{"--seed", "-1", "3", "10", "0.1", "E", "f"},
       ReadOutcome::UsageError,
       "--seed needs a decimal number from 0 to 4294967295, not \"-1\""},
      {{"99999999999", "10", "0.1", "E", "f"},
       ReadOutcome::UsageError,
       "Dimension \"99999999999\" does not fit a 32-bit integer"},
      {{"3", "-99999999999999999999", "0.1", "E", "f"},
       ReadOutcome::UsageError,
       "Amount \"-99999999999999999999\" does not fit a 64-bit integer"},
      {{"2147483647", "10", "0.1", "E", "f"},
       ReadOutcome::UsageError,
       "Dimension 2147483647 is too large: Dimension + 1 must fit a 32-bit "
       "integer"},
      {{"3", "10", "many", "E", "f"},
       ReadOutcome::UsageError,
       "RangePercentage \"many\" is not a number"},
      {{"3", "10", "1e40", "E", "f"},
       ReadOutcome::UsageError,
       "RangePercentage \"1e40\" is too large for single precision"},
      {{"3", "10", "nan", "E", "f"},
       ReadOutcome::UsageError,
       "RangePercentage \"nan\" is not a finite number"},
      {{"3", "--help", "oops"}, ReadOutcome::Help, ""},
      {{"-h"}, ReadOutcome::Help, ""},
      {{"--version"}, ReadOutcome::Version, ""},
  };
  for (const Case& c : cases) {
    const Reading r = Read(c.Arguments);
    // The first argument labels a failure, so each row needs at least one.
    EXPECT_EQ(r.Outcome, c.Outcome) << c.Arguments[0];
    EXPECT_EQ(r.Message, c.Message);
    EXPECT_EQ(r.Console, "") << "nothing is asked on the console";
  }
}

TEST(CommandLineTest, TheLetterIsTheFirstCharacterAsTyped) {
  // The case is kept, so "equally" gives 'e' and not 'E'. An empty argument still counts as the
  // fourth one and gives the null character.
  EXPECT_EQ(Read({"2", "5", "0", "equally", "f"}).Parameters.Distribution, 'e');
  EXPECT_EQ(Read({"2", "5", "0", "", "f"}).Parameters.Distribution, '\0');
}

// The banner, built from its counts: 80 stars, 79, then three framed lines.
std::string ExpectedBanner() {
  // Each framed line adds up to 81 characters. The one with the name, for example, has 1 blank, 3
  // stars, 31 blanks, 15 letters, 28 blanks and 3 stars.
  const std::string stars(80, '*');
  return " " + stars + "\n" + " " + std::string(79, '*') + "\n" + " ***" +
         std::string(31, ' ') + "VELMORANTISKADE" + std::string(28, ' ') +
         "***\n" + " ***" + std::string(74, ' ') + "***\n" + " ***" +
         std::string(28, ' ') + "DATA SYNTHESIZER PROGRAM" +
         std::string(22, ' ') + "***\n" + " " + stars + "\n" + " " + stars +
         "\n";
}

// The prompts don't end with a line feed, as the answer is typed on the same line. The tests join
// them in the order in which they are asked.
const char* const DimensionPrompt = "  Enter Dimension of Data Table : ";
const char* const AmountPrompt =
    "  Enter Number of groups (Rows) to be generated: ";
const char* const SharePrompt = "  Enter Percentage of range: ";
const char* const Menu =
    "  Enter Distribution for the centers of groups \n"
    " E.....Equally \n"
    " C.....Correlated \n"
    " A.....Anti - Correlated \n"
    " Enter your choice (E, C, or A) : ";
const char* const NamePrompt = "  Enter File name: ";

TEST(DialogueTest, BannerAndPromptsAreExact) {
  const std::string banner = ExpectedBanner();
  // Every banner line but the second is 81 characters; the second is 80.
  std::istringstream lines(banner);
  int index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    EXPECT_EQ(line.size(), index == 1 ? 80u : 81u) << index;
  }
  const Reading r = Read({}, "3\n100\n0.1\nc\ndata.txt\n");
  ASSERT_EQ(r.Outcome, ReadOutcome::Run);
  // The answers come from a string stream and aren't echoed, so the prompts follow each other
  // directly in the captured text.
  EXPECT_EQ(r.Console, banner + DimensionPrompt + AmountPrompt + SharePrompt +
                           Menu + NamePrompt);
}

TEST(DialogueTest, AnswersOnLinesOrOnOneLineGiveTheSameParameters) {
  // Any white space parts the answers, blank lines included, and the last one needs no line end.
  // In the third input, "more" stays unread because the file name ends at the blank.
  for (const char* input :
       {"3\n100\n0.1\nc\ndata.txt\n", "3 100 0.1 c data.txt",
        "  3\t100  0.1\n\n c data.txt more"}) {
    // An option alone doesn't count as a positional argument, so the dialogue still runs and the
    // seed is kept.
    const Reading r = Read({"--seed", "5"}, input);
    ASSERT_EQ(r.Outcome, ReadOutcome::Run) << input;
    EXPECT_EQ(r.Parameters.Dimension, 3);
    EXPECT_EQ(r.Parameters.Amount, 100);
    EXPECT_EQ(r.Parameters.RangePercentage, 0.1f);
    EXPECT_EQ(r.Parameters.Distribution, 'c');
    EXPECT_EQ(r.Parameters.FileName, "data.txt");
    EXPECT_TRUE(r.Options.HaveSeed);
  }
}

// The letter takes exactly one character, so the rest of "Anti" is still in the input when the
// file name is asked for.
TEST(DialogueTest, ALongLetterAnswerLeavesTheRestForTheFileName) {
  const Reading r = Read({}, "3\n10\n0.2\nAnti");
  ASSERT_EQ(r.Outcome, ReadOutcome::Run);
  EXPECT_EQ(r.Parameters.Distribution, 'A');
  EXPECT_EQ(r.Parameters.FileName, "nti");
  const std::string name(400, 'q');
  EXPECT_EQ(Read({}, "3 10 0.2 E " + name).Parameters.FileName, name);
}

TEST(DialogueTest, AnAnswerThatIsNotANumberIsAskedAgain) {
  // "three 4" is refused with its whole line, so the Dimension is the 3 of the next line and not
  // the 4.
  const Reading r = Read({}, "three 4\n3\n12abc 7\n2x\n0.5 E f.txt\n");
  ASSERT_EQ(r.Outcome, ReadOutcome::Run);
  // "12abc": 12 is the amount, "abc 7" is refused as the share and its line
  // discarded; "2x": the share is 2 and "x" the letter, so "0.5" is the name.
  EXPECT_EQ(r.Parameters.Dimension, 3);
  EXPECT_EQ(r.Parameters.Amount, 12);
  EXPECT_EQ(r.Parameters.RangePercentage, 2.0f);
  EXPECT_EQ(r.Parameters.Distribution, 'x');
  EXPECT_EQ(r.Parameters.FileName, "0.5");
  // After a refusal only the failed question is asked again, without the banner. The message
  // starts with a line feed because the prompt left the line open.
  EXPECT_EQ(r.Console,
            ExpectedBanner() + DimensionPrompt +
                "\nDimension must be a whole number from -2147483648 to "
                "2147483647\n" +
                DimensionPrompt + AmountPrompt + SharePrompt +
                "\nPercentage of range must be a number\n" + SharePrompt +
                Menu + NamePrompt);
}

TEST(DialogueTest, EndOfInputBeforeTheLastAnswerEndsTheReading) {
  // The inputs end at the first, second, third, fourth and fifth question in turn. In "3 10 zz"
  // the share is refused and asked again with nothing left to read, which must end the dialogue
  // and not repeat the question forever.
  for (const char* input :
       {"", "3\n", "3\n10\n", "3 10 0.5", "3 10 0.5 \n E \n", "3 10 zz"}) {
    const Reading r = Read({}, input);
    EXPECT_EQ(r.Outcome, ReadOutcome::InputEnded) << input;
    EXPECT_EQ(r.Message, "Input ended before all run parameters were given");
  }
}

}  // namespace

namespace {

TEST(ConversionTest, MemorySizesAndPartsRefuseWhatDoesNotFit) {
  struct SizeCase {
    const char* Text;
    bool Fits;
    std::int64_t Bytes;
  };
  // The largest size is 2^62 bytes, and one byte more is refused. 4294967297G is 2^62 + 2^30,
  // which still fits a signed 64-bit integer, so that row tests the limit and not just overflow. A
  // size of 0 is refused, as is text after the suffix.
  const SizeCase sizes[] = {
      {"1", true, 1},
      {"1G", true, std::int64_t{1} << 30},
      {"512m", true, std::int64_t{512} << 20},
      {"4611686018427387904", true, std::int64_t{1} << 62},
      {"4611686018427387905", false, 0},
      {"3333333333333333333333333333333332m", false, 0},
      {"99999999999999999999", false, 0},
      {"4294967297G", false, 0},
      {"0", false, 0},
      {"", false, 0},
      {"12X", false, 0},
      {"1GB", false, 0},
      {"-1", false, 0},
  };
  for (const SizeCase& c : sizes) {
    std::int64_t bytes = -1;
    EXPECT_EQ(ConvertMemorySize(c.Text, bytes), c.Fits) << c.Text;
    if (c.Fits) {
      EXPECT_EQ(bytes, c.Bytes) << c.Text;
    }
  }
  std::int64_t k = 0;
  std::int64_t n = 0;
  EXPECT_TRUE(ConvertPart("3/7", k, n));
  EXPECT_EQ(k, 3);
  EXPECT_EQ(n, 7);
  // K must lie between 1 and N, so 0/2 and 3/2 are refused. 99999999999/1 fits 64 bits but has K
  // above N, while the last two have an N beyond 64 bits.
  for (const char* bad : {"0/2", "3/2", "1/", "/1", "1/2x", "99999999999/1",
                          "1/99999999999999999999", "1/9223372036854775808"}) {
    EXPECT_FALSE(ConvertPart(bad, k, n)) << bad;
  }
  EXPECT_TRUE(ConvertPart("9223372036854775807/9223372036854775807", k, n));
  EXPECT_EQ(k, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(n, k);
}

// The parts' rows for 64-bit Amounts and counts: K * Amount passes 64 bits,
// and the parts still cover every row once, in order.
TEST(ConversionTest, PartsOfSixtyFourBitRunsCoverEveryRow) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // With as many parts as rows, each part holds one row, and the last runs from most - 1 up to,
  // but not including, most. The product of the two numbers needs about 126 bits.
  EXPECT_EQ(FindPartBegin(most, most, most), most - 1);
  EXPECT_EQ(FindPartEnd(most, most, most), most);
  EXPECT_EQ(FindPartEnd(1, 2, most), most / 2);
  // The second of three parts begins at 5000000000 / 3, rounded down.
  EXPECT_EQ(FindPartBegin(2, 3, 5000000000), 1666666666);
  for (const std::int64_t count : {std::int64_t{7}, std::int64_t{1000003}}) {
    std::int64_t end = 0;
    // For 7 parts this tries parts 1, 3 and 7. Each must begin where its predecessor ends, and the
    // first at row 0, so no row is skipped or given twice.
    for (const std::int64_t k : {std::int64_t{1}, count / 2, count}) {
      EXPECT_EQ(FindPartBegin(k, count, 5000000000),
                k == 1 ? 0 : FindPartEnd(k - 1, count, 5000000000));
      end = FindPartEnd(k, count, 5000000000);
    }
    // The last part tried is K = N, so `end` now holds the end of the final part, which must be
    // the whole Amount.
    EXPECT_EQ(end, 5000000000);
  }
}

}  // namespace

}  // namespace groupsynth
