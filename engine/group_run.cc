/*
 * Turns a public run description into the engine's checked form, refusing at the first value that
 * fails, and compares two such forms.
 */
#include "engine/group_run.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace groupsynth {

bool operator==(const GroupRun& a, const GroupRun& b) {
  // Comparing the share's bits tells 0.0 from -0.0 and lets a NaN share equal itself.
  return a.Seed == b.Seed && a.Amount == b.Amount &&
         a.ValuesPerRow == b.ValuesPerRow &&
         std::bit_cast<std::uint32_t>(a.RangePercentage) ==
             std::bit_cast<std::uint32_t>(b.RangePercentage) &&
         a.Distribution == b.Distribution;
}

Status MakeGroupRun(const RunIdentity& identity, GroupRun& run) {
  const auto refuse = [](std::string message) {
    return Status::Failure(StatusCode::InvalidArgument, std::move(message));
  };
  // Must come before Dimension + 1 is computed below: 2147483647 + 1 would overflow a signed
  // 32-bit integer.
  if (identity.Dimension == std::numeric_limits<std::int32_t>::max()) {
    return refuse("Dimension " + std::to_string(identity.Dimension) +
                  " is too large: Dimension + 1 must fit a 32-bit integer");
  }
  if (!std::isfinite(identity.RangeShare)) {
    return refuse("RangePercentage " + std::to_string(identity.RangeShare) +
                  " is not a finite number");
  }
  // The check receives run.Distribution to fill in; the assignments after it set only the other
  // four fields.
  const GenerateStatus check =
      CheckGenerateRequest(identity.Amount, identity.Dimension + 1,
                           identity.Distribution, run.Distribution);
  if (check != GenerateStatus::Generated) {
    return refuse(DescribeRefusal(check));
  }
  run.Seed = identity.Seed;
  run.Amount = identity.Amount;
  run.ValuesPerRow = identity.Dimension + 1;
  run.RangePercentage = identity.RangeShare;
  return Status::Success();
}

}  // namespace groupsynth
