// Reading the files the program writes back into a table of doubles laid
// out as the npy file (groupsynth/table.h): a group file and a csv file line
// by line, every line checked as "groupsynth inspect" checks a group file
// (inspect/group_scan.h; a csv line is checked as the group line of the same
// texts), and an npy file by its header and every value.
//
// The kind of file is told by its first bytes: "\x93NUMPY" an npy file,
// "row," a csv file, anything else a group file; a zstd or gzip file
// (base/compression.h) is decompressed as it is read, and is a csv file
// when its first line is the csv header.
#ifndef GROUPSYNTH_API_LOAD_TABLE_H_
#define GROUPSYNTH_API_LOAD_TABLE_H_

#include <string>
#include <string_view>

#include "groupsynth/groupsynth.h"

namespace groupsynth {

// The group line of the values of a csv row "N,LOW,HIGH,V2,...": "N\tLOW-HIGH
// \tV2..." for a range, "N\tLOW\tV2..." when LOW and HIGH are the same text
// (a plain row) and `rangeBlock` is false. A line with fewer than three
// fields is left as it is, for the check to refuse.
void RewriteCsvLine(std::string& text, bool rangeBlock);

// The values of an npy file of a run: a version 1 or 2 header of '<f8' in C
// order with shape (ROWS, COLUMNS), COLUMNS >= 2, then exactly the values,
// each finite, not negative and a six-decimal number, with column 1's low
// end at most its high end. `bytes` is the whole file.
Status ReadNpyTable(std::string_view name, std::string_view bytes,
                    DoubleTable& table);

}  // namespace groupsynth

#endif  // GROUPSYNTH_API_LOAD_TABLE_H_
