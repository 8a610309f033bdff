#include "base/ending_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace groupsynth {

namespace {

// One registered file. State goes 0 (free) -> 1 (being filled, by the thread
// that claimed it) -> 2 (ready: the handler removes it) -> 0. Lock-free
// atomics are safe to read in a signal handler.
struct PendingTempFile {
  std::atomic<int> State{0};
  int Folder = -1;
  char Name[NAME_MAX + 1] = {};
};

PendingTempFile PendingFiles[MaxPendingTempFiles];

// What each signal did before the handler was installed, restored by the
// handler before the signal takes its course.
struct sigaction PreviousActions[NSIG];

// Faults of the program itself, raised again by the processor when the
// handler returns (the faulting instruction runs again), unless a process
// sent them.
bool IsFaultSignal(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS ||
         signal_number == SIGILL || signal_number == SIGFPE;
}

// Every signal whose default action ends the process and that can be caught.
// SIGXFSZ is among them; the command line ignores it, so that a write past
// the file size limit fails with EFBIG and is reported.
const std::vector<int>& ListEndingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {
        SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
    return list;
  }();
  return signals;
}

extern "C" void RemoveTempFilesAndEnd(int signal_number, siginfo_t* info,
                                      void*) {
  const int saved = errno;
  for (PendingTempFile& file : PendingFiles) {
    if (file.State.load() == 2) unlinkat(file.Folder, file.Name, 0);
  }
  // The signal takes its course: the action found at start (the default,
  // ending the process, or a sanitizer's report) sees it again, raised here
  // or, for a genuine fault, when the faulting instruction runs again.
  sigaction(signal_number, &PreviousActions[signal_number], nullptr);
  if (!IsFaultSignal(signal_number) || info == nullptr || info->si_code <= 0) {
    raise(signal_number);
  }
  errno = saved;
}

// Installs the handler, once, for every ending signal not ignored at start.
void InstallEndingHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = RemoveTempFilesAndEnd;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int s : ListEndingSignals()) {
      if (sigaction(s, nullptr, &PreviousActions[s]) != 0) continue;
      if (PreviousActions[s].sa_handler == SIG_IGN) continue;
      sigaction(s, &action, nullptr);
    }
  });
}

// This thread's alternate signal stack, set up once unless the thread has
// one already (a sanitizer's, say), and taken down when the thread ends.
class AlternateSignalStack {
 public:
  AlternateSignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 ||
        (current.ss_flags & SS_DISABLE) == 0) {
      return;
    }
    // SIGSTKSZ is not a constant in every C library.
    const long least = SIGSTKSZ;
    std::size_t size = 64 * 1024;
    if (least > 0 && static_cast<std::size_t>(least) > size) {
      size = static_cast<std::size_t>(least);
    }
    memory_ = std::malloc(size);
    if (memory_ == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
      std::free(memory_);
      memory_ = nullptr;
    }
  }
  ~AlternateSignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory_);
  }
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  void* memory_ = nullptr;
};

}  // namespace

void ArmThreadForFaults() { thread_local const AlternateSignalStack stack; }

int RegisterTempFile(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  ArmThreadForFaults();
  InstallEndingHandlers();
  for (int slot = 0; slot < MaxPendingTempFiles; ++slot) {
    PendingTempFile& file = PendingFiles[slot];
    int free = 0;
    if (!file.State.compare_exchange_strong(free, 1)) continue;
    file.Folder = folder;
    std::memcpy(file.Name, name.c_str(), name.size() + 1);
    file.State.store(2);
    return slot;
  }
  return -1;
}

void ForgetTempFile(int slot) {
  if (slot >= 0 && slot < MaxPendingTempFiles) PendingFiles[slot].State = 0;
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int s : ListEndingSignals()) {
    if (!IsFaultSignal(s)) sigaddset(&ending, s);
  }
  pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace groupsynth
