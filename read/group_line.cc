#include "read/group_line.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/decimal.h"
#include "base/message_quote.h"

namespace groupsynth {

namespace {

constexpr std::size_t MaxQuotedBytes = 40;

// A field of the file quoted for a message: its first MaxQuotedBytes bytes.
std::string QuoteField(std::string_view text) {
  return QuoteStartForMessage(text, MaxQuotedBytes);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Fail(LineError& error, std::int64_t line, std::string what) {
  error.Line = line;
  error.What = std::move(what);
  return false;
}

std::string DescribeColumn(std::int32_t column) {
  return "column " + std::to_string(column);
}

enum class RowNumber { Read, Malformed, TooLarge };

// Reads a row number: digits without a leading zero that fit 63 bits.
RowNumber ReadRowNumber(std::string_view text, std::int64_t& number) {
  if (text.empty() || text[0] == '0' ||
      CountLeadingDigits(text) != text.size()) {
    return RowNumber::Malformed;
  }
  const std::optional<std::int64_t> read =
      ParseDecimal<std::int64_t>(text, 1, INT64_MAX);
  if (!read) return RowNumber::TooLarge;
  number = *read;
  return RowNumber::Read;
}

// Checks the row number `text` of line `number`.
bool CheckRowNumber(std::string_view text, std::int64_t number, GroupLine& line,
                    LineError& error) {
  if (text.empty()) {
    return Fail(error, number, "no row number at the start of the line");
  }
  switch (ReadRowNumber(text, line.Number)) {
    case RowNumber::Read:
      break;
    case RowNumber::Malformed:
      return Fail(error, number,
                  QuoteField(text) +
                      " is not a row number (decimal digits without sign or "
                      "leading zero)");
    case RowNumber::TooLarge:
      return Fail(error, number,
                  "row number " + QuoteField(text) +
                      " is too large, expected " + std::to_string(number));
  }
  if (line.Number != number) {
    return Fail(error, number,
                "row number " + std::to_string(line.Number) + ", expected " +
                    std::to_string(number));
  }
  return true;
}

// Counts the value columns in `text` and checks the count against line 1's,
// or sets it on line 1.
bool CheckColumnCount(GroupLineCheck& check, std::string_view text,
                      std::int64_t number, LineError& error) {
  const std::int64_t columns = std::count(text.begin(), text.end(), '\t') + 1;
  if (check.Columns == 0) {
    // A line holds at most MaxLineBytes bytes (line_reader.h), so the count
    // is far below what an int32 holds.
    check.Columns = static_cast<std::int32_t>(columns);
  } else if (columns != check.Columns) {
    return Fail(error, number,
                std::to_string(columns) + " value column" +
                    (columns == 1 ? "" : "s") + ", expected " +
                    std::to_string(check.Columns) + " as on line 1");
  }
  return true;
}

// Checks a field without a range: a value of six decimals.
bool CheckValue(std::int32_t column, std::string_view field,
                std::int64_t number, double& value, LineError& error) {
  switch (ReadFixed6(field, value)) {
    case Fixed6::Read:
      return true;
    case Fixed6::Malformed:
      return Fail(error, number,
                  DescribeColumn(column) + ": " + QuoteField(field) +
                      " is not a value with six decimals");
    case Fixed6::TooLarge:
      break;
  }
  return Fail(error, number,
              DescribeColumn(column) + ": value " + QuoteField(field) +
                  " is too large (the largest is about 1.8e308)");
}

// Checks a field with a "-" after its first character, `dash` its place:
// a range, allowed in column 1 in the block of range lines at the top.
bool CheckRange(const GroupLineCheck& check, std::int32_t column,
                std::string_view field, std::size_t dash, std::int64_t number,
                GroupLine& line, LineError& error) {
  const Fixed6 low = ReadFixed6(field.substr(0, dash), line.Low);
  const Fixed6 high = ReadFixed6(field.substr(dash + 1), line.High);
  const bool wellFormed = low != Fixed6::Malformed && high != Fixed6::Malformed;
  if (column != 1) {
    return Fail(error, number,
                DescribeColumn(column) + ": " + QuoteField(field) +
                    (wellFormed ? " is a range; only column 1 may hold one"
                                : " is not a value with six decimals"));
  }
  if (check.RangeLines != number - 1) {
    return Fail(error, number,
                "column 1: a range after the plain line " +
                    std::to_string(check.RangeLines + 1) +
                    "; range lines must all come first");
  }
  if (!wellFormed) {
    return Fail(error, number,
                "column 1: " + QuoteField(field) +
                    " is not a range of two values with six decimals");
  }
  if (low == Fixed6::TooLarge || high == Fixed6::TooLarge) {
    return Fail(error, number,
                "column 1: range " + QuoteField(field) +
                    " has a value too large (the largest is about 1.8e308)");
  }
  if (line.Low > line.High) {
    return Fail(
        error, number,
        "column 1: range " + QuoteField(field) + " has the larger value first");
  }
  line.IsRange = true;
  // The midpoint of two ends near the largest double is representable where
  // their sum is not; halving first gives the same double where the sum fits.
  const double sum = line.Low + line.High;
  line.Values[0] =
      std::isfinite(sum) ? sum / 2.0 : line.Low / 2.0 + line.High / 2.0;
  return true;
}

}  // namespace

Fixed6 ReadFixed6(std::string_view text, double& value) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 ||
      text.size() - point - 1 != 6) {
    return Fixed6::Malformed;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != point && !IsDigit(text[i])) return Fixed6::Malformed;
  }
  switch (ReadFixedDecimal(text, value)) {
    case DecimalRead::Read:
      return Fixed6::Read;
    case DecimalRead::OutOfRange:
      return Fixed6::TooLarge;
    case DecimalRead::Malformed:
      break;
  }
  return Fixed6::Malformed;
}

bool ParseFixed6(std::string_view text, double& value) {
  return ReadFixed6(text, value) == Fixed6::Read;
}

bool CheckGroupLine(GroupLineCheck& check, std::string_view text,
                    GroupLine& line, LineError& error) {
  const std::int64_t number = ++check.Lines;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.empty()) return Fail(error, number, "empty line");

  const std::size_t firstTab = text.find('\t');
  if (!CheckRowNumber(text.substr(0, firstTab), number, line, error)) {
    return false;
  }
  if (firstTab == std::string_view::npos) {
    return Fail(error, number, "no value column after the row number");
  }
  const std::string_view columnsText = text.substr(firstTab + 1);
  if (!CheckColumnCount(check, columnsText, number, error)) return false;

  line.Values.resize(static_cast<std::size_t>(check.Columns));
  line.IsRange = false;
  std::size_t start = 0;
  for (std::int32_t column = 1; column <= check.Columns; ++column) {
    const std::size_t tab = columnsText.find('\t', start);
    const std::string_view field = columnsText.substr(
        start,
        tab == std::string_view::npos ? std::string_view::npos : tab - start);
    start = tab + 1;
    if (field.empty()) {
      return Fail(error, number, DescribeColumn(column) + " is empty");
    }
    // A "-" after the first character makes the field a range; a leading
    // "-" is a sign, which no value may have.
    const std::size_t dash = field.find('-', 1);
    const bool checked =
        dash == std::string_view::npos
            ? CheckValue(column, field, number,
                         line.Values[static_cast<std::size_t>(column - 1)],
                         error)
            : CheckRange(check, column, field, dash, number, line, error);
    if (!checked) return false;
  }
  if (line.IsRange) ++check.RangeLines;
  return true;
}

std::string DescribeLineError(std::string_view fileName,
                              const LineError& error) {
  std::string message = QuoteWhenNeededForMessage(fileName);
  message += ':';
  message += std::to_string(error.Line);
  message += ": ";
  message += error.What;
  return message;
}

}  // namespace groupsynth
