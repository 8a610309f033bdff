// Checks one line of a group file and reads its values.
//
// A line is the row number, then one or more value columns, each after one
// tab. The row number is decimal digits without sign or leading zero and
// equals the line's number, counted from 1. Every line has as many value
// columns as line 1. A value is decimal digits, ".", and exactly six digits:
// no sign, no exponent, no blanks. Column 1 may instead be a range, two values
// joined by "-", the smaller first; the lines with a range form one block at
// the top of the file. A "\r" before the line end is taken as part of the line
// end, so files written with CR LF line ends are read as well.
#ifndef GROUPSYNTH_READ_GROUP_LINE_H_
#define GROUPSYNTH_READ_GROUP_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace groupsynth {

// One checked line.
struct GroupLine {
  std::int64_t Number = 0;  // the row number, equal to the line number
  bool IsRange = false;     // column 1 is a range
  double Low = 0.0;         // the range's ends, when IsRange
  double High = 0.0;
  // One value per column. Column 1 of a range line holds the range's
  // midpoint, (Low + High) / 2.
  std::vector<double> Values;
};

// What the checker knows about the lines before the next one.
struct GroupLineCheck {
  std::int64_t Lines = 0;       // lines checked so far
  std::int32_t Columns = 0;     // value columns of line 1; 0 before it
  std::int64_t RangeLines = 0;  // range lines so far, all at the top
};

// The first fault of a line: its line number and what is wrong there.
struct LineError {
  std::int64_t Line = 0;
  std::string What;
};

// Checks `text`, the next line without its "\n", and reads it into `line`.
// On a fault returns false and fills `error`; `line` is then unspecified.
// `check` is advanced either way; after a fault it is not used again.
[[nodiscard]] bool CheckGroupLine(GroupLineCheck& check, std::string_view text,
                                  GroupLine& line, LineError& error);

enum class Fixed6 {
  Read,       // `value` holds it
  Malformed,  // not digits, ".", and six digits
  TooLarge,   // well-formed, but beyond the largest double (about 1.8e308)
};

// Reads a value of exactly six decimals (see above) into `value`.
Fixed6 ReadFixed6(std::string_view text, double& value);

// Whether ReadFixed6 reads `text`.
[[nodiscard]] bool ParseFixed6(std::string_view text, double& value);

// The one-line message for a fault in the file `fileName`:
// "fileName:LINE: WHAT", with the name quoted (base/message_quote.h) when
// the quoting rule would change it (a control character, a backslash, a
// double quote, a byte that is not UTF-8).
std::string DescribeLineError(std::string_view fileName,
                              const LineError& error);

}  // namespace groupsynth

#endif  // GROUPSYNTH_READ_GROUP_LINE_H_
