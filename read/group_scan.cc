/*
 * Runs a pass over a group file by joining the line reader to the line check and turning the
 * outcome of both into one ScanStep. OpenGroupScan comes first, then ScanNextLine until it gives
 * End or Failed. A second pass starts with RewindGroupScan and uses ScanLineAgain, which wraps
 * ScanNextLine. All of them share the GroupScan, whose Check counts the lines.
 */
#include "read/group_scan.h"

#include "base/message_quote.h"
#include "base/system_error.h"

namespace groupsynth {

namespace {

std::string DescribeChange(const std::string& name) {
  return QuoteForMessage(name) + " changed while it was being read";
}

ScanStep FailAtLine(GroupScan& scan, std::int64_t line, std::string what) {
  scan.FailedLine = line + scan.LinesBefore;
  scan.Failure = Status::Failure(
      StatusCode::InvalidData,
      DescribeLineError(scan.Name,
                        LineError{scan.FailedLine, std::move(what)}));
  return ScanStep::Failed;
}

}  // namespace

Status OpenGroupScan(const std::string& name, GroupScan& scan) {
  scan.Name = name;
  scan.Check = GroupLineCheck{};
  int errorNumber = 0;
  if (!scan.Reader.Open(name, errorNumber)) {
    scan.Failure = SystemError("open", QuoteForMessage(name), errorNumber);
    return scan.Failure;
  }
  return Status::Success();
}

Status RewindGroupScan(GroupScan& scan) {
  // Without a fresh count, a second pass after 3 lines would expect row number 4 on the file's
  // first line.
  scan.Check = GroupLineCheck{};
  scan.FailedLine = 0;
  int errorNumber = 0;
  if (!scan.Reader.Rewind(errorNumber)) {
    scan.Failure = SystemError("read", QuoteForMessage(scan.Name), errorNumber);
    return scan.Failure;
  }
  return Status::Success();
}

ScanStep ScanNextLine(GroupScan& scan) {
  int errorNumber = 0;
  // Only CheckGroupLine advances Check.Lines, so a line the reader refuses is not counted yet and
  // its number is one more.
  const std::int64_t next = scan.Check.Lines + 1;
  switch (scan.Reader.ReadLine(scan.Text, errorNumber)) {
    case LineStatus::Line:
      break;
    case LineStatus::UnterminatedLine:
      return FailAtLine(scan, next,
                        "no line end after the last line (is the file cut "
                        "short?)");
    case LineStatus::TooLong:
      return FailAtLine(
          scan, next,
          "line longer than " + std::to_string(MaxLineBytes) + " bytes");
    case LineStatus::End:
      if (scan.Check.Lines == 0) {
        return FailAtLine(scan, 1, "the file is empty; no group line");
      }
      return ScanStep::End;
    case LineStatus::Damaged:
      return FailAtLine(scan, next, scan.Reader.Fault());
    case LineStatus::ReadFailed:
      scan.FailedLine = 0;
      scan.Failure =
          SystemError("read", QuoteForMessage(scan.Name), errorNumber);
      return ScanStep::Failed;
  }
  if (scan.Rewrite) scan.Rewrite(scan.Text);
  LineError error;
  if (!CheckGroupLine(scan.Check, scan.Text, scan.Line, error)) {
    return FailAtLine(scan, error.Line, std::move(error.What));
  }
  return ScanStep::Line;
}

ScanStep ScanLineAgain(GroupScan& scan, const FirstPass& first) {
  const ScanStep step = ScanNextLine(scan);
  switch (step) {
    case ScanStep::Line:
      if (scan.Check.Lines <= first.Rows &&
          scan.Check.Columns == first.Columns &&
          scan.Line.IsRange == (scan.Check.Lines <= first.RangeRows)) {
        return ScanStep::Line;
      }
      break;
    case ScanStep::End:
      // The row count catches a file that ended early; the hash catches altered values that kept
      // the shape of every line.
      if (scan.Check.Lines == first.Rows &&
          scan.Reader.HashRead() == first.Hash) {
        return ScanStep::End;
      }
      break;
    case ScanStep::Failed:
      scan.Failure = Status::Failure(
          StatusCode::InvalidData,
          DescribeChange(scan.Name) + ": " + scan.Failure.Message(),
          scan.Failure.ErrorNumber());
      return ScanStep::Failed;
  }
  scan.Failure =
      Status::Failure(StatusCode::InvalidData, DescribeChange(scan.Name));
  return ScanStep::Failed;
}

}  // namespace groupsynth
