// A call of the library that Python can interrupt: the work runs on a thread
// of its own while the calling thread, without the GIL, waits for it and
// looks for signals (Ctrl-C) with the GIL every PollMilliseconds. A signal
// sets the work's cancellation flag, which the library looks at between
// blocks; the call then waits for the work to end, having freed what it
// held, and raises the signal's exception (KeyboardInterrupt).
#ifndef GROUPSYNTH_PYTHON_INTERRUPTIBLE_CALL_H_
#define GROUPSYNTH_PYTHON_INTERRUPTIBLE_CALL_H_

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "groupsynth/status.h"

namespace groupsynth {

inline constexpr int PollMilliseconds = 20;

// Raises the Python exception of a failed Status: ValueError for a refused
// request or a malformed file, OSError (with the errno) for a file that
// cannot be read, MemoryError, KeyboardInterrupt for a cancelled call,
// RuntimeError for a run that could not complete.
// REQUIRES: !status.IsOk()
[[noreturn]] void RaiseStatus(const Status& status);

// Runs work(cancel) as above and returns its Status; raises the exception
// of a signal. Called with the GIL held.
Status CallInterruptibly(
    const std::function<Status(const std::atomic<bool>& cancel)>& work);

// Waits, without the GIL, until done() is true, looking for signals every
// PollMilliseconds. Returns false when a signal's handler raised (its
// exception is set); done() is called with `mutex` held and `changed`
// notified when it may have become true.
bool WaitInterruptibly(std::mutex& mutex, std::condition_variable& changed,
                       const std::function<bool()>& done);

}  // namespace groupsynth

#endif  // GROUPSYNTH_PYTHON_INTERRUPTIBLE_CALL_H_
