/*
 * Provides the memory of a table and fills it from a stream of npy bytes. NpyValueReceiver keeps
 * its place between calls, so the stream may arrive in pieces of any size. Values are put into the
 * machine's order just before full gets them; those stored without full, or left in an unfinished
 * block, stay little-endian until LittleEndianToNative is called on them.
 */
#include "api/table_run.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/run_plan.h"

namespace groupsynth {

Status AllocateDoubleTable(DoubleTable& table) {
  const auto values = static_cast<std::uint64_t>(table.Rows) *
                      static_cast<std::uint64_t>(table.Columns);
  const std::uint64_t bytes = values * sizeof(double);
  const std::int64_t physical = MeasureMemoryLimits().Physical;
  const std::string need = "The table of " + std::to_string(table.Rows) +
                           " rows of " + std::to_string(table.Columns) +
                           " values needs " + std::to_string(bytes) + " bytes";
  // Where the system promises more memory than it has, an allocation can succeed and fail only as
  // its pages are written, hence this early test. A negative Physical skips it.
  if (physical >= 0 && bytes > static_cast<std::uint64_t>(physical)) {
    return Status::Failure(StatusCode::OutOfMemory,
                           need + ", more than the physical memory (" +
                               std::to_string(physical) + " bytes)");
  }
  if (values == 0) return Status::Success();
  try {
    table.Values = std::make_unique_for_overwrite<double[]>(values);
  } catch (const std::bad_alloc&) {
    return Status::Failure(StatusCode::OutOfMemory, need + ": out of memory",
                           ENOMEM);
  }
  // One page fault per 2 MiB where the system offers huge pages; the table
  // is written once, front to back.
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(table.Values.get());
  // Rounds up to a 2 MiB boundary: for 8 MiB starting at 3 MiB, first is 4 and end 11, and the 6
  // MiB up to 10 are advised.
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = begin + bytes;
  if (end > first + huge) {
    madvise(reinterpret_cast<void*>(first), (end - first) & ~(huge - 1),
            MADV_HUGEPAGE);
  }
  return Status::Success();
}

Status NpyValueReceiver::Receive(std::string_view bytes) {
  // The header may be split: of 128 bytes, pieces of 100 and 60 skip 100 and 28, leaving 32 bytes,
  // or four values.
  const std::size_t skip = std::min(headerLeft_, bytes.size());
  headerLeft_ -= skip;
  bytes.remove_prefix(skip);
  const std::size_t capacityBytes = capacity_ * sizeof(double);
  while (!bytes.empty()) {
    // Reached only with bytes left over, so a stream that fills the table exactly succeeds.
    if (ended_) {
      return Status::Failure(StatusCode::Cancelled,
                             "more values than the table holds");
    }
    const std::size_t length = std::min(capacityBytes - filled_, bytes.size());
    // filled_ counts bytes, since a piece may end inside a double.
    std::memcpy(reinterpret_cast<char*>(values_) + filled_, bytes.data(),
                length);
    filled_ += length;
    bytes.remove_prefix(length);
    if (filled_ < capacityBytes) break;
    if (!full_) {
      ended_ = true;
      continue;
    }
    LittleEndianToNative(values_, capacity_);
    if (!full_(capacity_)) {
      return Status::Failure(StatusCode::Cancelled,
                             "stopped by the receiver of the blocks");
    }
    filled_ = 0;
  }
  return Status::Success();
}

void LittleEndianToNative(double* values, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t bits;
      std::memcpy(&bits, values + i, sizeof bits);
      bits = __builtin_bswap64(bits);
      std::memcpy(values + i, &bits, sizeof bits);
    }
  } else {
    (void)values;
    (void)count;
  }
}

}  // namespace groupsynth
