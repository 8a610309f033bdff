// Clang's thread-safety annotations: which lock guards a member, which lock
// a function needs held or takes itself. clang++ with -Wthread-safety checks
// them at compile time (the build adds it, and -Werror makes a broken rule
// an error); for other compilers they are empty. The lock they name must be
// a capability, as groupsynth::Mutex (base/mutex.h) is.
//
//   GUARDED_BY(m)       a member read or written only with m held
//   REQUIRES(m)         the caller holds m
//   EXCLUDES(m)         the caller does not hold m (the function takes it)
//   ACQUIRE(m) RELEASE(m)  the function takes, gives back m (none: *this)
//   CAPABILITY(name), SCOPED_CAPABILITY  the lock type, the scoped holder
//   NO_THREAD_SAFETY_ANALYSIS  not checked (say why where it is used)
#ifndef GROUPSYNTH_BASE_THREAD_ANNOTATIONS_H_
#define GROUPSYNTH_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define GROUPSYNTH_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define GROUPSYNTH_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) GROUPSYNTH_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY GROUPSYNTH_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) GROUPSYNTH_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) \
  GROUPSYNTH_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) GROUPSYNTH_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) \
  GROUPSYNTH_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) \
  GROUPSYNTH_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS \
  GROUPSYNTH_THREAD_ATTRIBUTE(no_thread_safety_analysis)

#endif  // GROUPSYNTH_BASE_THREAD_ANNOTATIONS_H_
