// Converts a group file into the csv or npy file that a run with that format
// writes for the same rows (output/row_format.h): what "groupsynth convert"
// does once its command line is read (cli/convert_command.h).
//
// IN is checked line by line exactly as "groupsynth inspect" checks it
// (read/group_scan.h), with its messages. OUT is written as a run writes its
// file (base/atomic_file.h): through a temporary file that takes OUT's name
// only when complete, or directly to standard output for "-", to other
// descriptors' names and to devices.
//
// A file that can be read again (a regular file, also on standard input) is
// read twice: the first pass checks every line and counts the rows (the npy
// header needs them), and a malformed file ends the conversion there, before
// OUT is touched; the second pass converts, and OUT is abandoned when it
// does not read the bytes the first pass read (the file changed). A file
// that gives its bytes once (a pipe, a FIFO) is read once and converted as
// it is read; a fault found on the way abandons OUT (what already went down
// a pipe cannot be taken back). npy from such a file into a pipe keeps its
// rows in an anonymous temporary file until their count is known. Memory
// does not grow with the file.
#ifndef GROUPSYNTH_CONVERT_CONVERT_FILE_H_
#define GROUPSYNTH_CONVERT_CONVERT_FILE_H_

#include <string>

#include "base/compression.h"
#include "base/console.h"
#include "output/row_format.h"

namespace groupsynth {

// What to convert, and into what.
struct ConvertRequest {
  std::string In;   // the group file; "-" is standard input
  std::string Out;  // "-" is standard output
  RowFormat Format = RowFormat::Csv;
  CompressionChoice Compress;  // the csv's compression (base/compression.h)
};

// Converts request.In into request.Out. A failure is reported on `console`
// in one line, except that a reader of standard output that stops early
// ends the conversion quietly. Returns the exit status (base/exit_status.h):
// 0 converted, 1 IN could not be read, is malformed or changed while it was
// read, or OUT could not be written (or the console could not be written).
// REQUIRES: request.Format is Csv or Npy; request.Compress only with Csv;
//           In and Out are not the same file (base/stream_identity.h)
int ConvertGroupFile(const ConvertRequest& request, Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CONVERT_CONVERT_FILE_H_
