/*
 * Asks the system for two memory figures, each with a fallback value for when the answer cannot be
 * had.
 */
#include "base/process_memory.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace groupsynth {

std::int64_t MeasureMappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  long long pages = -1;
  if (std::fscanf(statm, "%lld", &pages) != 1) pages = -1;
  std::fclose(statm);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // The first number in statm counts pages, not bytes: 1000 pages of 4096 bytes give 4096000.
  return pages < 0 || pageSize <= 0 ? -1 : pages * pageSize;
}

std::size_t FindThreadStack() {
  // Stays in force when the query below fails or is not compiled in.
  std::size_t stack = std::size_t{8} << 20;
#if defined(__GLIBC__)
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
#endif
  return stack;
}

}  // namespace groupsynth
