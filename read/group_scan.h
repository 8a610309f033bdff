// One pass over a group file: reads it line by line and checks every line,
// in memory that does not grow with the file (a line is held only until the
// next one is read).
//
// Every fault ends the pass with one line for the user, in a Status
// (IoError with the errno for the first two, InvalidData for the others):
//   Cannot open "NAME": REASON
//   Cannot read "NAME": REASON
//   NAME:LINE: WHAT          (a malformed line, see group_line.h; also an
//                             empty file, a line longer than MaxLineBytes, and
//                             a last line without a line end; and compressed
//                             data that are damaged or cut short, at the line
//                             being read: "damaged zstd data near byte N of
//                             the file (...)")
#ifndef GROUPSYNTH_READ_GROUP_SCAN_H_
#define GROUPSYNTH_READ_GROUP_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>

#include "groupsynth/status.h"
#include "read/group_line.h"
#include "read/line_reader.h"

namespace groupsynth {

struct GroupScan {
  std::string Name;  // the file's name as given, for messages
  LineReader Reader;
  GroupLineCheck Check;
  GroupLine Line;    // the line last read
  std::string Text;  // its text
  // After a step that Failed: the number of the line at fault, or 0 when the
  // fault is not a line's (the file could not be read).
  std::int64_t FailedLine = 0;
  // After a step that Failed: the fault's one line.
  Status Failure;
  // Lines of the file read before the scan began (a csv file's header): the
  // messages count them, the row numbers do not.
  std::int64_t LinesBefore = 0;
  // When set, each line's text is rewritten before it is checked (a csv
  // line into the group line of the same values).
  std::function<void(std::string& text)> Rewrite;
};

enum class ScanStep {
  Line,    // scan.Line holds the next checked line
  End,     // every line was read and is well-formed
  Failed,  // scan.Failure says what went wrong
};

// Opens the file `name` (StandardInputName for standard input).
// REQUIRES: scan not opened before
Status OpenGroupScan(const std::string& name, GroupScan& scan);

// Reads and checks the next line.
// REQUIRES: scan open, and no earlier step gave End or Failed
ScanStep ScanNextLine(GroupScan& scan);

// Starts the scan again at the file's first line, for a second pass.
// REQUIRES: scan.Reader.CanRewind()
Status RewindGroupScan(GroupScan& scan);

// What the first pass over a file that can be read again found, for the
// second pass (inspect's plot, convert's rows) to be held to.
struct FirstPass {
  std::int64_t Rows = 0;
  std::int32_t Columns = 0;
  std::int64_t RangeRows = 0;  // rows 1 .. RangeRows have a range
  std::uint64_t Hash = 0;      // of every byte read (line_reader.h)
};

// The next line of the second pass, held to `first`, so that what the
// second pass makes comes from the bytes the first pass checked: Line when
// it is a line the first pass saw (within its rows, with its columns, a
// range exactly where it had one), End when the file ended at the first
// pass's rows and bytes, and Failed otherwise, with scan.Failure ""NAME"
// changed while it was being read" (and ": " and the line's fault, for a
// line the check refuses now).
// REQUIRES: scan rewound (RewindGroupScan), hashing as in the first pass
ScanStep ScanLineAgain(GroupScan& scan, const FirstPass& first);

}  // namespace groupsynth

#endif  // GROUPSYNTH_READ_GROUP_SCAN_H_
