/*
 * Runs work on a second thread and turns signals and statuses into Python exceptions. Both threads
 * share CallInterruptibly's locals: the mutex guards the finished flag, and the atomic carries
 * cancellation to the worker. A failed Status is returned, not raised; raising it takes a separate
 * RaiseStatus call.
 */
#include "python/interruptible_call.h"

#include <string>

namespace py = pybind11;

namespace groupsynth {

void RaiseStatus(const Status& status) {
  const char* message = status.Message().c_str();
  switch (status.Code()) {
    case StatusCode::Ok:
    case StatusCode::RunFailed:
      PyErr_SetString(PyExc_RuntimeError, message);
      break;
    case StatusCode::InvalidArgument:
    case StatusCode::InvalidData:
      PyErr_SetString(PyExc_ValueError, message);
      break;
    case StatusCode::IoError:
      if (status.ErrorNumber() != 0) {
        // OSError(errno, text) becomes the errno's subclass
        // (FileNotFoundError, PermissionError, ...).
        PyErr_SetObject(
            PyExc_OSError,
            py::make_tuple(status.ErrorNumber(), status.Message()).ptr());
      } else {
        PyErr_SetString(PyExc_OSError, message);
      }
      break;
    case StatusCode::OutOfMemory:
      PyErr_SetString(PyExc_MemoryError, message);
      break;
    case StatusCode::Cancelled:
      PyErr_SetString(PyExc_KeyboardInterrupt, message);
      break;
  }
  // Takes over the exception set above, so one must be pending here.
  throw py::error_already_set();
}

bool WaitInterruptibly(std::mutex& mutex, std::condition_variable& changed,
                       const std::function<bool()>& done) {
  for (;;) {
    {
      py::gil_scoped_release release;
      // Destroyed before `release`, so the mutex is free by the time this thread waits for the
      // GIL.
      std::unique_lock<std::mutex> lock(mutex);
      if (changed.wait_for(lock, std::chrono::milliseconds(PollMilliseconds),
                           done)) {
        return true;
      }
    }
    if (PyErr_CheckSignals() != 0) return false;
  }
}

Status CallInterruptibly(
    const std::function<Status(const std::atomic<bool>& cancel)>& work) {
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  Status status;
  std::thread worker([&] {
    // Runs without the mutex, which wait_for must retake even to time out.
    Status result = work(cancel);
    std::lock_guard<std::mutex> lock(mutex);
    status = std::move(result);
    finished = true;
    changed.notify_all();
  });
  const bool completed =
      WaitInterruptibly(mutex, changed, [&] { return finished; });
  if (!completed) cancel = true;
  {
    py::gil_scoped_release release;
    // The worker uses this frame's locals, so no path may leave before the join.
    worker.join();
  }
  // The handler's exception is still pending and wins even if the work finished meanwhile.
  if (!completed) throw py::error_already_set();
  return status;
}

}  // namespace groupsynth
