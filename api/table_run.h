// Receivers of a run's npy bytes (the rows' doubles after the npy header)
// that turn them into a table's values: into one table of the whole part,
// or into blocks of a fixed number of rows handed to the caller in order.
#ifndef GROUPSYNTH_API_TABLE_RUN_H_
#define GROUPSYNTH_API_TABLE_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "groupsynth/groupsynth.h"

namespace groupsynth {

// Allocates table.Values for Rows x Columns values, uninitialised and
// advised to huge pages. OutOfMemory, with the bytes it needs, when the
// table is more than the physical memory or cannot be had.
// REQUIRES: table.Rows >= 0, table.Columns >= 1
Status AllocateDoubleTable(DoubleTable& table);

// Takes the bytes of a run in the npy format: the header of `headerBytes`,
// then the values, stored at `values` one after the other. Each time
// `capacity` values are stored, `full` gets them (in the machine's order)
// and the next values go to `values` again; without `full`, bytes past the
// capacity are refused.
class NpyValueReceiver {
 public:
  using Full = std::function<bool(std::size_t valueCount)>;

  NpyValueReceiver(std::size_t headerBytes, double* values,
                   std::size_t capacity, Full full = nullptr)
      : headerLeft_(headerBytes),
        values_(values),
        capacity_(capacity),
        full_(std::move(full)) {}

  // Stores the next bytes. Fails (StatusCode::Cancelled) when `full`
  // returns false, or past the capacity without `full`.
  Status Receive(std::string_view bytes);

  // The values stored since `full` last took them.
  std::size_t ValuesStored() const { return filled_ / sizeof(double); }

 private:
  std::size_t headerLeft_;
  double* values_;
  std::size_t capacity_;
  Full full_;
  std::size_t filled_ = 0;  // bytes at values_
  bool ended_ = false;      // without `full`: the capacity is reached
};

// Turns little-endian doubles into this machine's order, in place.
void LittleEndianToNative(double* values, std::size_t count);

}  // namespace groupsynth

#endif  // GROUPSYNTH_API_TABLE_RUN_H_
