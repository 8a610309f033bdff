// A mutex that clang's thread-safety analysis knows as a lock (std::mutex is
// not annotated in libstdc++), and the scoped holder every lock is taken
// with. Waits on a std::condition_variable go through the holder, which
// gives the mutex back while it waits and holds it again when it returns,
// so a predicate that reads guarded members is called with the lock held:
// annotate it REQUIRES(the mutex).
//
//   class Queue {
//     Mutex mutex_;
//     std::condition_variable ready_;
//     int size_ GUARDED_BY(mutex_) = 0;
//     void Take() EXCLUDES(mutex_) {
//       MutexLock lock(mutex_);
//       lock.Wait(ready_, [&]() REQUIRES(mutex_) { return size_ > 0; });
//       --size_;
//     }
//   };
#ifndef GROUPSYNTH_BASE_MUTEX_H_
#define GROUPSYNTH_BASE_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace groupsynth {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex from its construction to its end.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Waits on `condition` until ready() holds, checked with the lock held.
  // REQUIRES: every change that makes ready() true is made under the lock
  //           and followed by a notify of `condition`
  template <class Ready>
  void Wait(std::condition_variable& condition, Ready ready) {
    condition.wait(lock_, ready);
  }
  // The same for at most `timeout`; returns ready().
  template <class Rep, class Period, class Ready>
  bool WaitFor(std::condition_variable& condition,
               std::chrono::duration<Rep, Period> timeout, Ready ready) {
    return condition.wait_for(lock_, timeout, ready);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_MUTEX_H_
