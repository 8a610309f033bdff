// The temporary files that must not outlive the process: while one is
// registered here, every signal whose default action ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time
// signals, ...) and every fault of the program itself (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, a stack overflow among them) removes it before the process
// ends as the signal would have ended it. A signal the process found ignored
// stays ignored. SIGKILL cannot be caught, and leaves the file behind.
//
// The handler runs on an alternate signal stack (sigaltstack), so that an
// overflow of a thread's own stack (`ulimit -s 32`) still removes the files.
// Such a stack is one per thread: the thread that registers a file gets one,
// and every other thread that runs while a file may be registered (the
// engine's workers) calls ArmThreadForFaults first; a thread without one
// that overflows its stack ends the process without the handler.
//
// A file is registered as a folder descriptor and a name in it, since the
// handler may only make async-signal-safe calls (unlinkat). At most
// MaxPendingTempFiles files are registered at once.
#ifndef GROUPSYNTH_BASE_ENDING_SIGNALS_H_
#define GROUPSYNTH_BASE_ENDING_SIGNALS_H_

#include <signal.h>

#include <string>

namespace groupsynth {

inline constexpr int MaxPendingTempFiles = 16;

// Registers the file `name` inside the folder open as `folder` for removal
// by an ending signal, installing the handlers and this thread's alternate
// stack the first time. Returns the registration's slot, or -1 when every
// slot is taken or the name is longer than a file name may be.
// REQUIRES: `folder` stays open until ForgetTempFile(slot)
int RegisterTempFile(int folder, const std::string& name);

// Gives this thread an alternate signal stack unless it has one (a
// sanitizer's, say), taken down when the thread ends.
void ArmThreadForFaults();

// Ends a registration; the file is no longer removed by a signal.
// REQUIRES: slot from RegisterTempFile, or -1 (nothing to do)
void ForgetTempFile(int slot);

// Blocks the ending signals on this thread while it lives: one arriving
// between the creation of a temporary file and its registration would leave
// the file behind.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_ENDING_SIGNALS_H_
