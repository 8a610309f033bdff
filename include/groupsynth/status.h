// The outcome of a call of the groupsynth library: success, or one line that
// says what failed, what kind of failure it is and, where the system gave
// one, its errno. A Status is a small value, cheap to copy, and must be
// looked at ([[nodiscard]]): no failure passes for success.
//
// The kinds follow what the caller can do about them, as the program's exit
// statuses do: a refused request (fix the arguments), a malformed file (fix
// the file), a failure of the system (a file that cannot be read, memory that
// runs short), a cancelled call, and a run that cannot complete (a row of C
// or A that finds no accepted candidate).
//
// This header uses only the standard library.
#ifndef GROUPSYNTH_STATUS_H_
#define GROUPSYNTH_STATUS_H_

#include <string>
#include <utility>

namespace groupsynth {

enum class StatusCode {
  Ok,
  InvalidArgument,  // a request refused before any work, as the command line
                    // refuses it (exit status 2)
  InvalidData,      // a file that is not what the program writes: "NAME:LINE:
                    // WHAT"
  IoError,          // a file that cannot be opened or read; ErrorNumber says
                    // why
  OutOfMemory,      // the run does not fit the memory, or memory ran short
  Cancelled,        // the caller's cancellation flag stopped the call
  RunFailed,        // the run could not complete (a row found no accepted
                    // candidate, a thread could not be started)
};

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Success() { return Status(); }
  // A failure of `code` with the one-line `message` (no line end) and the
  // errno that caused it, 0 when there is none.
  // REQUIRES: code != StatusCode::Ok
  static Status Failure(StatusCode code, std::string message,
                        int errorNumber = 0) {
    return Status(code, std::move(message), errorNumber);
  }

  bool IsOk() const { return code_ == StatusCode::Ok; }
  StatusCode Code() const { return code_; }
  // Empty on success.
  const std::string& Message() const { return message_; }
  int ErrorNumber() const { return errorNumber_; }

 private:
  Status(StatusCode code, std::string message, int errorNumber)
      : code_(code), message_(std::move(message)), errorNumber_(errorNumber) {}

  StatusCode code_ = StatusCode::Ok;
  std::string message_;
  int errorNumber_ = 0;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_STATUS_H_
