// Test helpers: run the built program as a child process, and scratch
// folders that are removed after each test.
#ifndef GROUPSYNTH_TESTS_TESTING_RUN_PROGRAM_H_
#define GROUPSYNTH_TESTS_TESTING_RUN_PROGRAM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace groupsynth {

struct ProgramResult {
  int Status = -1;              // exit status, or 128 + signal number
  std::string Output;           // everything written to standard output
  std::string Errors;           // everything written to standard error
  std::int64_t PeakMemory = 0;  // the child's largest resident set, bytes
};

// Runs the built groupsynth with `arguments`, feeding `input` to its standard
// input (then closing it), in the working folder `folder` (the current one
// when empty).
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::string& input = "",
                         const std::string& folder = "");

// Runs `command` with bash -c, with no input.
ProgramResult RunShell(const std::string& command);

// What the child's standard output is.
enum class StandardOutput {
  Captured,    // a pipe read into ProgramResult::Output
  Closed,      // descriptor 1 closed before the program starts
  BrokenPipe,  // a pipe whose reading end is already closed
};

// The user and group id of an unprivileged run ("nobody").
inline constexpr unsigned UnprivilegedId = 65534;

struct ProgramOptions {
  std::string Input;   // fed to standard input, which is then closed
  std::string Folder;  // working folder; the current one when empty
  StandardOutput Output = StandardOutput::Captured;
  // When the tests run as root, run the program as UnprivilegedId, so that
  // file permissions apply to it (exit status 126 when that fails).
  bool Unprivileged = false;
  // A resource limit (RLIMIT_FSIZE, RLIMIT_AS, ...) set in the child when
  // LimitResource >= 0. With RLIMIT_FSIZE, SIGXFSZ is ignored, so that a write
  // past the limit fails with EFBIG as on a full disk; with RLIMIT_AS,
  // allocations past it fail.
  int LimitResource = -1;
  std::uint64_t Limit = 0;
  // Signals the child starts with ignored, as nohup or a background shell
  // would start it.
  std::vector<int> IgnoredSignals;
};

ProgramResult RunProgramWith(const std::vector<std::string>& arguments,
                             const ProgramOptions& options);

// Runs any executable (a full path) with `arguments`, as RunProgramWith
// runs the built program.
ProgramResult RunExecutable(const std::string& executable,
                            const std::vector<std::string>& arguments,
                            const ProgramOptions& options);

// As RunProgram, with the resource limit `resource` set to `limit`.
ProgramResult RunProgramWithLimit(const std::vector<std::string>& arguments,
                                  const std::string& folder, int resource,
                                  std::uint64_t limit);

// A program started in the background, for tests that act on it while it
// runs (a signal, say). FinishProgram feeds its input, reads its outputs to
// their end and waits for it.
struct StartedProgram {
  int Pid = -1;
  int In = -1;
  int Out = -1;
  int Err = -1;
  std::string Input;
};
StartedProgram StartProgram(const std::vector<std::string>& arguments,
                            const ProgramOptions& options);
ProgramResult FinishProgram(StartedProgram& program);

// Whether `errors` is exactly the line a run without --seed writes to
// standard error: "seed N (from the clock)\n", N from 0 to 4294967295.
bool IsClockSeedLine(const std::string& errors);

// Creates a fresh empty folder under the system's temporary folder.
std::string MakeScratchFolder();

// Removes a folder and everything below it.
void RemoveFolder(const std::string& folder);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// The fields of `text` between the separators: n separators give n + 1
// fields, empty ones included.
std::vector<std::string> SplitText(const std::string& text, char separator);

// Names of the entries in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);

// The example run stored under tests/examples/NAME: its arguments split at
// blanks, its console text and its group file.
struct ExampleRun {
  std::vector<std::string> Arguments;
  std::string Console;
  std::string Groups;
};
ExampleRun LoadExample(const std::string& name);

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_RUN_PROGRAM_H_
