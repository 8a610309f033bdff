// The exit statuses of every command of the program (the run, "index",
// "convert" and "inspect"), and what each of them means there.
#ifndef GROUPSYNTH_BASE_EXIT_STATUS_H_
#define GROUPSYNTH_BASE_EXIT_STATUS_H_

namespace groupsynth {

// The command did what it was asked: the file is complete, the report or
// the --help text is written.
inline constexpr int ExitComplete = 0;
// The command failed on the way: a file could not be read or written, is
// malformed or changed, memory or threads ran short, a row could not be
// generated, or the console could not be written.
inline constexpr int ExitFailed = 1;
// A usage error, or values refused before anything was touched.
inline constexpr int ExitUsage = 2;

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_EXIT_STATUS_H_
