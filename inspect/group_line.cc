#include "inspect/group_line.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/message_quote.h"

namespace groupsynth {

namespace {

constexpr std::size_t MaxQuotedBytes = 40;

// A field of the file quoted for a message: its first MaxQuotedBytes bytes.
std::string QuoteField(std::string_view text) {
  return QuoteStartForMessage(text, MaxQuotedBytes);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns false in every case, so that a check can record its fault and leave in one statement.
bool Fail(LineError& error, std::int64_t line, std::string what) {
  error.Line = line;
  error.What = std::move(what);
  return false;
}

std::string DescribeColumn(std::int32_t column) {
  return "column " + std::to_string(column);
}

// Reads a row number: digits without a leading zero that fit 63 bits.
bool ParseRowNumber(std::string_view text, std::int64_t& number) {
  if (text.empty() || text[0] == '0') return false;
  number = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
    // digit 7 still passes and gives INT64_MAX; a digit 8 is refused.
    if (number > (INT64_MAX - (c - '0')) / 10) return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Takes digits, one point and exactly six decimals: "12.345678" has its point at 2, and 9 - 2 - 1
// = 6. The digit loop is needed because from_chars alone would also take a minus sign, "inf" or
// "nan".
bool ParseFixed6(std::string_view text, double& value) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 ||
      text.size() - point - 1 != 6) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != point && !IsDigit(text[i])) return false;
  }
  const char* end = text.data() + text.size();
  const auto result =
      std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return result.ec == std::errc() && result.ptr == end;
}

bool CheckGroupLine(GroupLineCheck& check, std::string_view text,
                    GroupLine& line, LineError& error) {
  // Counted before any check, so a refused line has its number too.
  const std::int64_t number = ++check.Lines;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.empty()) return Fail(error, number, "empty line");

  const std::size_t firstTab = text.find('\t');
  const std::string_view rowText = text.substr(0, firstTab);
  if (rowText.empty()) {
    return Fail(error, number, "no row number at the start of the line");
  }
  if (!ParseRowNumber(rowText, line.Number)) {
    return Fail(error, number,
                QuoteField(rowText) +
                    " is not a row number (decimal digits without sign or "
                    "leading zero)");
  }
  if (line.Number != number) {
    return Fail(error, number,
                "row number " + std::to_string(line.Number) + ", expected " +
                    std::to_string(number));
  }
  if (firstTab == std::string_view::npos) {
    return Fail(error, number, "no value column after the row number");
  }

  const std::string_view columnsText = text.substr(firstTab + 1);
  // One more than the tabs, so a tab at the line's end makes a last, empty column, which the loop
  // below refuses.
  const std::int64_t columns =
      std::count(columnsText.begin(), columnsText.end(), '\t') + 1;
  // Zero can only mean that no line has set the count yet, as columns is at least 1. The limit is
  // checked before the cast narrows the count to 32 bits.
  if (check.Columns == 0) {
    if (columns > MaxValueColumns) {
      return Fail(error, number,
                  std::to_string(columns) +
                      " value columns; inspect reads at most " +
                      std::to_string(MaxValueColumns));
    }
    check.Columns = static_cast<std::int32_t>(columns);
  } else if (columns != check.Columns) {
    return Fail(error, number,
                std::to_string(columns) + " value column" +
                    (columns == 1 ? "" : "s") + ", expected " +
                    std::to_string(check.Columns) + " as on line 1");
  }

  line.Values.resize(static_cast<std::size_t>(columns));
  // Low and High keep what an earlier line or a failed parse left in them; they count only when
  // IsRange is true.
  line.IsRange = false;
  std::size_t start = 0;
  for (std::int32_t column = 1; column <= columns; ++column) {
    const std::size_t tab = columnsText.find('\t', start);
    const std::string_view field = columnsText.substr(
        start,
        tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // After the last field tab is npos and this wraps to 0, which is harmless: the loop runs once
    // per counted column and ends there.
    start = tab + 1;
    double& value = line.Values[static_cast<std::size_t>(column - 1)];
    if (field.empty()) {
      return Fail(error, number, DescribeColumn(column) + " is empty");
    }
    // A "-" after the first character makes the field a range; a leading
    // "-" is a sign, which no value may have.
    const std::size_t dash = field.find('-', 1);
    if (dash == std::string_view::npos) {
      if (!ParseFixed6(field, value)) {
        return Fail(error, number,
                    DescribeColumn(column) + ": " + QuoteField(field) +
                        " is not a value with six decimals");
      }
      continue;
    }
    const bool rangeParsed = ParseFixed6(field.substr(0, dash), line.Low) &&
                             ParseFixed6(field.substr(dash + 1), line.High);
    if (column != 1) {
      return Fail(error, number,
                  DescribeColumn(column) + ": " + QuoteField(field) +
                      (rangeParsed ? " is a range; only column 1 may hold one"
                                   : " is not a value with six decimals"));
    }
    if (check.RangeLines != number - 1) {
      return Fail(error, number,
                  "column 1: a range after the plain line " +
                      std::to_string(check.RangeLines + 1) +
                      "; range lines must all come first");
    }
    if (!rangeParsed) {
      return Fail(error, number,
                  "column 1: " + QuoteField(field) +
                      " is not a range of two values with six decimals");
    }
    // Equal ends pass, since two different ends can have the same six-decimal text.
    if (line.Low > line.High) {
      return Fail(error, number,
                  "column 1: range " + QuoteField(field) +
                      " has the larger value first");
    }
    line.IsRange = true;
    value = (line.Low + line.High) / 2.0;
  }
  // Waits until all columns have passed, so a refused line is not counted as a range.
  if (line.IsRange) ++check.RangeLines;
  return true;
}

std::string DescribeLineError(std::string_view fileName,
                              const LineError& error) {
  std::string message(fileName);
  message += ':';
  message += std::to_string(error.Line);
  message += ": ";
  message += error.What;
  return message;
}

}  // namespace groupsynth
