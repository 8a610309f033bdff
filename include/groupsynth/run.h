// A run of groupsynth as a value: what makes its rows (the identity), which
// of its rows are wanted (the part), and how it is made (threads, memory,
// index), kept apart by purpose. The same identity and part give the same
// rows whatever the options; the options change only time and memory.
//
// This header uses only the standard library.
#ifndef GROUPSYNTH_RUN_H_
#define GROUPSYNTH_RUN_H_

#include <atomic>
#include <cstdint>
#include <string>

namespace groupsynth {

// The five values that decide every row of a run, as the command line
// "groupsynth --seed SEED Dimension Amount RangePercentage Distribution"
// gives them.
struct RunIdentity {
  std::uint32_t Seed = 0;
  std::int64_t Amount = 0;     // rows; > 0
  std::int32_t Dimension = 0;  // value columns; >= 1, and Dimension + 1
                               // fits 32 bits
  float RangeShare = 0.0f;     // the share of rows, of one, with a range in
                               // column 1 (RangePercentage)
  char Distribution = 'E';     // E, C or A, in either case
};

// Part Index of Count of a run: its rows numbered from
// floor((Index - 1) * Amount / Count) to floor(Index * Amount / Count) - 1
// (zero-based), as the whole run has them; parts 1 to Count joined in order
// are the whole run. 1 of 1 is the whole run.
struct RunPart {
  std::int64_t Index = 1;  // 1 <= Index <= Count
  std::int64_t Count = 1;  // any 64-bit count
};

// The resources a run may take. They change neither rows nor bytes.
struct RunResources {
  int Threads = 0;  // 1 to 256; 0: the CPUs this process may use, as the
                    // program's default
  // The bytes C and A may keep of their rows between generating and
  // writing them (--memory); past it they generate them twice.
  std::int64_t MemoryBudget = std::int64_t{1} << 30;
};

// Where the run's work may be found already done: the folder that
// "groupsynth index" wrote for this run (C and A; empty: none). An index of
// another run is refused.
struct RunIndex {
  std::string Folder;
};

// What watches a run from another thread. A call stops with
// StatusCode::Cancelled soon (between blocks of rows or candidates) after
// *Cancel becomes true.
struct RunObserver {
  const std::atomic<bool>* Cancel = nullptr;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_RUN_H_
