// The identity of a run inside the engine: the five values that decide every
// row, checked, with the distribution as the generator names it and the
// row's width in place of Dimension. Built once from the public RunIdentity
// (groupsynth/run.h) by MakeGroupRun, which refuses what the command line
// refuses with its messages; the run, its parts and its index all carry this
// one value. Two runs with equal identities write the same rows.
#ifndef GROUPSYNTH_ENGINE_GROUP_RUN_H_
#define GROUPSYNTH_ENGINE_GROUP_RUN_H_

#include <cstdint>

#include "generate/distributions.h"
#include "groupsynth/run.h"
#include "groupsynth/status.h"

namespace groupsynth {

struct GroupRun {
  std::uint32_t Seed = 0;
  std::int64_t Amount = 0;  // rows; > 0
  // The values a row holds, the range's two ends and columns 2 to
  // Dimension: Dimension + 1, >= 2.
  std::int32_t ValuesPerRow = 0;
  float RangePercentage = 0.0f;  // the share of rows, of one, with a range
  groupsynth::Distribution Distribution = groupsynth::Distribution::Equally;
};

// Equal in every value, the share by its bits.
bool operator==(const GroupRun& a, const GroupRun& b);

// Checks `identity` as the command line checks the five values, in its
// order (Dimension + 1 fits 32 bits, the share is finite, then Amount,
// Dimension and the letter: CheckGenerateRequest), and sets `run` from it.
// A refusal is InvalidArgument with the command line's message.
Status MakeGroupRun(const RunIdentity& identity, GroupRun& run);

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_GROUP_RUN_H_
