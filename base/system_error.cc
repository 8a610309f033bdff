/*
 * Words a failed system operation as one line, "Cannot WHAT OBJECT: REASON", and can wrap that
 * line in an IoError status.
 */
#include "base/system_error.h"

#include <cerrno>
#include <cstring>

namespace groupsynth {

std::string DescribeSystemError(std::string_view what, std::string_view object,
                                int errorNumber) {
  std::string line = "Cannot ";
  line.append(what);
  line += ' ';
  line.append(object);
  line += ": ";
  line += std::strerror(errorNumber != 0 ? errorNumber : EIO);
  return line;
}

Status SystemError(std::string_view what, std::string_view object,
                   int errorNumber) {
  // Falls back to EIO just as the line's text does, so number and text agree and the status does
  // not carry 0.
  return Status::Failure(StatusCode::IoError,
                         DescribeSystemError(what, object, errorNumber),
                         errorNumber != 0 ? errorNumber : EIO);
}

}  // namespace groupsynth
