/*
 * Builds the whole report as one string and leaves the writing to the caller. The text and the
 * JSON form walk the same summary in the same order: counts, columns, correlation, then the
 * skyline if there is one. Small helpers append to the string they are given. Both forms ask the
 * same functions whether a deviation or correlation is defined, so they agree on which figures are
 * left out.
 */
#include "inspect/inspect_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/message_quote.h"
#include "inspect/text_escape.h"

namespace groupsynth {

namespace {

// Only 1 takes the singular: "0 rows", "1 row", "2 rows".
std::string DescribeCount(std::int64_t count, const char* one,
                          const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void AppendFormatted(std::string& out, const char* format, double value) {
  // Large enough for the widest figure: the greatest double has 309 digits before the point, so "
  // %12.6f" needs at most 318 characters with space, sign, point and decimals. snprintf returns
  // the full length even when it cuts the text, so a format that could pass 399 characters would
  // make the append read beyond the buffer.
  char text[400];
  const int length = std::snprintf(text, sizeof text, format, value);
  out.append(text, static_cast<std::size_t>(length));
}

void AppendPadded(std::string& out, std::string_view text, std::size_t width,
                  bool right) {
  // The comparison comes first because the subtraction is unsigned and would wrap. "12" in width 5
  // gets 3 spaces; a text wider than its column is written whole and pushes the rest of the line
  // to the right.
  const std::size_t pad = text.size() < width ? width - text.size() : 0;
  if (right) out.append(pad, ' ');
  out.append(text);
  if (!right) out.append(pad, ' ');
}

void AppendStatsRow(std::string& out, std::string_view label,
                    const RunningStats& stats) {
  // The widths follow the table's heading: 14 for the label (the longest, "1 range width", has 13
  // characters), 10 for the count, then 13 for each figure. Change them together.
  AppendPadded(out, label, 14, false);
  AppendPadded(out, std::to_string(stats.Count), 10, true);
  for (double value : {stats.Min, stats.Max, stats.Mean}) {
    AppendFormatted(out, " %12.6f", value);
  }
  double deviation = 0.0;
  if (ComputeStandardDeviation(stats, deviation)) {
    AppendFormatted(out, " %12.6f", deviation);
  } else {
    // Twelve spaces and the dash fill the same 13 characters as a figure.
    out += "            -";
  }
  out += '\n';
}

// JSON has no infinity or NaN: a figure that is not finite (which the
// figures' arithmetic avoids for every value a file can hold) is null.
void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[64];
  // to_chars without a precision gives the shortest text that reads back as the same double, with
  // a "." in every locale. That is at most 24 characters, so the buffer cannot run out. No
  // terminating zero is written, hence the append up to result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendJsonStats(std::string& out, const RunningStats& stats) {
  out += "{\"count\": " + std::to_string(stats.Count) + ", \"min\": ";
  AppendJsonNumber(out, stats.Min);
  out += ", \"max\": ";
  AppendJsonNumber(out, stats.Max);
  out += ", \"mean\": ";
  AppendJsonNumber(out, stats.Mean);
  out += ", \"stddev\": ";
  double deviation = 0.0;
  // The deviation is used only when the function returns true; the 0.0 above is never reported as
  // a result.
  if (ComputeStandardDeviation(stats, deviation)) {
    AppendJsonNumber(out, deviation);
  } else {
    out += "null";
  }
  out += '}';
}

// The correlation matrix, or null when it was not worked out (a file of
// more than MaxCorrelationColumns value columns).
void AppendJsonCorrelation(std::string& out, const GroupSummary& summary) {
  // Must come before the loops, which ask Moments for every column up to summary.Columns - 1.
  if (summary.Columns > summary.Moments.Columns) {
    out += "null";
    return;
  }
  out += '[';
  for (std::int32_t i = 0; i < summary.Columns; ++i) {
    out += i == 0 ? "\n    [" : ",\n    [";
    // The full square is written, diagonal and both halves, so a reader can index it as [i][j]
    // either way round.
    for (std::int32_t j = 0; j < summary.Columns; ++j) {
      if (j > 0) out += ", ";
      double r = 0.0;
      if (ComputeCorrelation(summary.Moments, i, j, r)) {
        AppendJsonNumber(out, r);
      } else {
        out += "null";
      }
    }
    out += ']';
  }
  out += "\n  ]";
}

// The lines after the correlation matrix.
void AppendReportEnd(std::string& out, const SkylineFigures* skyline) {
  out += "\nstddev is the sample standard deviation (divisor count - 1)\n";
  if (skyline != nullptr) {
    out += '\n';
    AppendSkylineText(out, *skyline);
  }
}

}  // namespace

std::string FormatTextReport(std::string_view fileName,
                             const GroupSummary& summary,
                             const SkylineFigures* skyline) {
  // The name as messages show it before ":LINE:": one line, one file.
  std::string out = QuoteWhenNeededForMessage(fileName);
  out += ": " + DescribeCount(summary.Rows, "row", "rows") + ", " +
         DescribeCount(summary.Columns, "value column", "value columns") +
         ", " + DescribeCount(summary.RangeRows, "range row", "range rows");
  if (summary.RangeRows == 1) out += " (line 1)";
  if (summary.RangeRows > 1) {
    out += " (lines 1 to " + std::to_string(summary.RangeRows) + ")";
  }
  out +=
      "\n\ncolumn             count          min          max         mean"
      "       stddev\n";
  for (std::int32_t c = 0; c < summary.Columns; ++c) {
    const std::string label = std::to_string(c + 1);
    AppendStatsRow(out, label, summary.Values[static_cast<std::size_t>(c)]);
    // Only column 1 can hold ranges, so their three lines follow directly after it.
    if (c == 0 && summary.RangeRows > 0) {
      AppendStatsRow(out, "1 range low", summary.RangeLow);
      AppendStatsRow(out, "1 range high", summary.RangeHigh);
      AppendStatsRow(out, "1 range width", summary.RangeWidth);
    }
  }

  out += "\ncorrelation (Pearson";
  if (summary.RangeRows > 0) out += "; column 1 of a range row at its midpoint";
  if (summary.Columns > summary.Moments.Columns) {
    out += "): not worked out for more than " +
           std::to_string(MaxCorrelationColumns) + " value columns\n";
    AppendReportEnd(out, skyline);
    return out;
  }
  // Five spaces stand over the row labels, padded to 5 below. Each column is 9 wide, the space and
  // 8 characters of " %8.4f", which "-1.0000" fits.
  out += ")\n     ";
  for (std::int32_t j = 0; j < summary.Columns; ++j) {
    AppendPadded(out, std::to_string(j + 1), 9, true);
  }
  out += '\n';
  for (std::int32_t i = 0; i < summary.Columns; ++i) {
    AppendPadded(out, std::to_string(i + 1), 5, false);
    for (std::int32_t j = 0; j < summary.Columns; ++j) {
      double r = 0.0;
      if (ComputeCorrelation(summary.Moments, i, j, r)) {
        AppendFormatted(out, " %8.4f", r);
      } else {
        // Eight spaces and the dash, to keep the 9 characters of a figure.
        out += "        -";
      }
    }
    out += '\n';
  }
  AppendReportEnd(out, skyline);
  return out;
}

std::string FormatJsonReport(std::string_view fileName,
                             const GroupSummary& summary,
                             const SkylineFigures* skyline) {
  std::string out = "{\n  \"file\": ";
  AppendJsonString(out, fileName);
  out += ",\n  \"rows\": " + std::to_string(summary.Rows) +
         ",\n  \"value_columns\": " + std::to_string(summary.Columns) +
         ",\n  \"range_rows\": " + std::to_string(summary.RangeRows) +
         ",\n  \"stddev\": \"sample\",\n  \"columns\": [";
  for (std::int32_t c = 0; c < summary.Columns; ++c) {
    out += c == 0 ? "\n" : ",\n";
    out += "    {\"column\": " + std::to_string(c + 1) + ", \"values\": ";
    AppendJsonStats(out, summary.Values[static_cast<std::size_t>(c)]);
    // The range object goes inside the object of column 1, which is still open here and is closed
    // after this block.
    if (c == 0 && summary.RangeRows > 0) {
      out += ",\n     \"range\": {\"low\": ";
      AppendJsonStats(out, summary.RangeLow);
      out += ",\n               \"high\": ";
      AppendJsonStats(out, summary.RangeHigh);
      out += ",\n               \"width\": ";
      AppendJsonStats(out, summary.RangeWidth);
      out += '}';
    }
    out += '}';
  }
  out += "\n  ],\n  \"correlation\": ";
  AppendJsonCorrelation(out, summary);
  // The comma is added only with the member it precedes, so a report without a skyline has no
  // trailing comma.
  if (skyline != nullptr) {
    out += ",\n  ";
    AppendSkylineJson(out, *skyline);
  }
  out += "\n}\n";
  return out;
}

std::string FormatJsonFailure(std::string_view fileName, std::int64_t line,
                              std::string_view message) {
  std::string out = "{";
  if (!fileName.empty()) {
    out += "\"file\": ";
    AppendJsonString(out, fileName);
    out += ", ";
  }
  if (line > 0) out += "\"line\": " + std::to_string(line) + ", ";
  out += "\"message\": ";
  AppendJsonString(out, message);
  out += "}\n";
  return out;
}

}  // namespace groupsynth
