// The generators applied to a stretch of draws read beforehand, so that
// blocks of rows or candidates can be generated on any thread.
//
// Every candidate takes the same number of draws whatever its values (see
// generate/distributions.h), so candidate j of a run reads draws
// [j * K, (j + 1) * K) with K = MeasureCandidateDraws
// (generate/distributions.h), and whether it is
// accepted depends on those draws alone.
#ifndef GROUPSYNTH_GENERATE_CANDIDATE_BLOCK_H_
#define GROUPSYNTH_GENERATE_CANDIDATE_BLOCK_H_

#include <cstddef>
#include <cstdint>

#include "generate/distributions.h"
#include "random/fast_engine.h"

namespace groupsynth {

// Fills `count` rows of Dimensions values uniformly on [1, 100] from
// count * Dimensions draws.
void GenerateRowsEqually(const std::uint16_t* draws, std::size_t count,
                         std::int32_t Dimensions, double* rows);

// Evaluates `count` consecutive candidates of C or A from
// count * MeasureCandidateDraws draws. The accepted ones are stored in order
// in `rows` (Dimensions values each) and their positions within the block
// (0 to count - 1) in `accepted`. Returns how many were accepted.
// Runs on the widest path of this processor (FindBestEnginePath): the
// candidates in vector lanes (generate/candidate_lanes.h), or one by one on
// EnginePath::Scalar; the rows are the same on every path.
// REQUIRES: distribution is C or A; room for count rows and count positions
std::size_t EvaluateCandidates(const std::uint16_t* draws, std::size_t count,
                               std::int32_t Dimensions,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted);

// As above on `path`.
// REQUIRES: as above, IsEnginePathAvailable(path)
std::size_t EvaluateCandidates(EnginePath path, const std::uint16_t* draws,
                               std::size_t count, std::int32_t Dimensions,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted);

}  // namespace groupsynth

#endif  // GROUPSYNTH_GENERATE_CANDIDATE_BLOCK_H_
