#include "read/group_scan.h"

#include <cstring>

#include "base/message_quote.h"

namespace groupsynth {

namespace {

std::string DescribeChange(const std::string& name) {
  return QuoteForMessage(name) + " changed while it was being read";
}

std::string DescribeSystemError(const char* what, const std::string& name,
                                int errorNumber) {
  return std::string("Cannot ") + what + " " + QuoteForMessage(name) + ": " +
         std::strerror(errorNumber);
}

ScanStep FailAtLine(GroupScan& scan, std::int64_t line, std::string what,
                    std::string& message) {
  scan.FailedLine = line + scan.LinesBefore;
  message =
      DescribeLineError(scan.Name, LineError{scan.FailedLine, std::move(what)});
  return ScanStep::Failed;
}

}  // namespace

bool OpenGroupScan(const std::string& name, GroupScan& scan,
                   std::string& message) {
  scan.Name = name;
  scan.Check = GroupLineCheck{};
  int errorNumber = 0;
  if (!scan.Reader.Open(name, errorNumber)) {
    message = DescribeSystemError("open", name, errorNumber);
    return false;
  }
  return true;
}

bool RewindGroupScan(GroupScan& scan, std::string& message) {
  scan.Check = GroupLineCheck{};
  scan.FailedLine = 0;
  int errorNumber = 0;
  if (!scan.Reader.Rewind(errorNumber)) {
    message = DescribeSystemError("read", scan.Name, errorNumber);
    return false;
  }
  return true;
}

ScanStep ScanNextLine(GroupScan& scan, std::string& message) {
  int errorNumber = 0;
  const std::int64_t next = scan.Check.Lines + 1;
  switch (scan.Reader.ReadLine(scan.Text, errorNumber)) {
    case LineStatus::Line:
      break;
    case LineStatus::UnterminatedLine:
      return FailAtLine(scan, next,
                        "no line end after the last line (is the file cut "
                        "short?)",
                        message);
    case LineStatus::TooLong:
      return FailAtLine(
          scan, next,
          "line longer than " + std::to_string(MaxLineBytes) + " bytes",
          message);
    case LineStatus::End:
      if (scan.Check.Lines == 0) {
        return FailAtLine(scan, 1, "the file is empty; no group line", message);
      }
      return ScanStep::End;
    case LineStatus::Damaged:
      return FailAtLine(scan, next, scan.Reader.Fault(), message);
    case LineStatus::ReadFailed:
      scan.FailedLine = 0;
      message = DescribeSystemError("read", scan.Name, errorNumber);
      return ScanStep::Failed;
  }
  if (scan.Rewrite) scan.Rewrite(scan.Text);
  LineError error;
  if (!CheckGroupLine(scan.Check, scan.Text, scan.Line, error)) {
    return FailAtLine(scan, error.Line, std::move(error.What), message);
  }
  return ScanStep::Line;
}

ScanStep ScanLineAgain(GroupScan& scan, const FirstPass& first,
                       std::string& message) {
  const ScanStep step = ScanNextLine(scan, message);
  switch (step) {
    case ScanStep::Line:
      if (scan.Check.Lines <= first.Rows &&
          scan.Check.Columns == first.Columns &&
          scan.Line.IsRange == (scan.Check.Lines <= first.RangeRows)) {
        return ScanStep::Line;
      }
      break;
    case ScanStep::End:
      if (scan.Check.Lines == first.Rows &&
          scan.Reader.HashRead() == first.Hash) {
        return ScanStep::End;
      }
      break;
    case ScanStep::Failed:
      message = DescribeChange(scan.Name) + ": " + message;
      return ScanStep::Failed;
  }
  message = DescribeChange(scan.Name);
  return ScanStep::Failed;
}

}  // namespace groupsynth
