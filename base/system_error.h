// The one way a message says that the system refused an operation on a file
// or a folder: "Cannot WHAT OBJECT: REASON", REASON being strerror's text for
// the errno, as in `Cannot create file "out/g.txt": No such file or
// directory` or `Cannot read the index file "i/slice-1.gsi": Is a
// directory`. OBJECT is what the caller names, already quoted
// (QuoteForMessage) where it holds a name from outside.
#ifndef GROUPSYNTH_BASE_SYSTEM_ERROR_H_
#define GROUPSYNTH_BASE_SYSTEM_ERROR_H_

#include <string>
#include <string_view>

#include "groupsynth/status.h"

namespace groupsynth {

// "Cannot WHAT OBJECT: REASON". An errorNumber of 0 (a call that failed
// without saying why) reads as EIO.
std::string DescribeSystemError(std::string_view what, std::string_view object,
                                int errorNumber);

// The same line as a Status of StatusCode::IoError that keeps the errno.
Status SystemError(std::string_view what, std::string_view object,
                   int errorNumber);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_SYSTEM_ERROR_H_
