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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "generate/distributions.h"
#include "random/draw_producer.h"
#include "random/fast_engine.h"

namespace groupsynth {

// The draws of one stretch of candidates of K draws each: StrideDraws, or
// the multiple of it that holds a whole candidate, so that no stretch is
// empty. The blocks of a candidate pass with ParallelDraws and the index of
// a run both take the candidates by such stretches.
// REQUIRES: K > 0
inline std::int64_t MeasureStretchDraws(std::int64_t K) {
  const auto stride = static_cast<std::int64_t>(StrideDraws);
  return stride * ((K + stride - 1) / stride);
}

// The first candidate that starts at or after draw `draw`, for candidates of
// K draws each: candidate j starts at draw j * K. A pass over the candidates
// takes them in stretches of a fixed number of draws, stretch s holding the
// candidates that start in [s * stride, (s + 1) * stride), that is candidates
// FindCandidateAtDraw(s * stride, K) up to FindCandidateAtDraw((s + 1) *
// stride, K) - 1; the index of a run counts them by the same stretches.
// REQUIRES: draw >= 0, K > 0
inline std::int64_t FindCandidateAtDraw(std::int64_t draw, std::int64_t K) {
  return (draw + K - 1) / K;
}

// Fills `count` rows of valuesPerRow values uniformly on [1, 100] from
// count * valuesPerRow draws.
void GenerateRowsEqually(const std::uint16_t* draws, std::size_t count,
                         std::int32_t valuesPerRow, double* rows);

// Evaluates `count` consecutive candidates of C or A from
// count * MeasureCandidateDraws draws. The accepted ones are stored in order
// in `rows` (valuesPerRow values each) and their positions within the block
// (0 to count - 1) in `accepted`. Returns how many were accepted.
// Runs on the widest path of this processor (FindBestEnginePath): the
// candidates in vector lanes (generate/candidate_lanes.h), or one by one on
// EnginePath::Scalar; the rows are the same on every path.
// REQUIRES: distribution is C or A; room for count rows and count positions
std::size_t EvaluateCandidates(const std::uint16_t* draws, std::size_t count,
                               std::int32_t valuesPerRow,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted);

// Draws produced at a time by EvaluateProducedCandidates before they are
// evaluated, so that they are still in the cache when they are read.
inline constexpr std::int64_t CandidateGroupDraws = std::int64_t{1} << 15;

// Evaluates `count` consecutive candidates whose draws the producer makes,
// from where it stands (the first candidate's first draw), a group of about
// CandidateGroupDraws draws at a time into `draws`, which grows as needed.
// As EvaluateCandidates, the accepted rows go to the room that
// `roomFor(kept, rows)` returns, the start of room for `rows` accepted rows
// whose first `kept` are those accepted so far (it may move them there), and
// their positions (0 to count - 1) to `accepted`; returns how many were
// accepted. Asking for room group by group keeps the rows of a block that
// accepts few of its candidates small.
// REQUIRES: distribution is C or A; room for count positions
template <class RoomFor>
std::size_t EvaluateProducedCandidates(DrawProducer& producer,
                                       std::size_t count,
                                       std::int32_t valuesPerRow,
                                       Distribution distribution,
                                       RoomFor roomFor, std::uint32_t* accepted,
                                       std::vector<std::uint16_t>& draws) {
  const auto K = static_cast<std::size_t>(
      MeasureCandidateDraws(distribution, valuesPerRow));
  const auto width = static_cast<std::size_t>(valuesPerRow);
  const std::size_t group = std::max<std::size_t>(
      1, static_cast<std::size_t>(CandidateGroupDraws) / K);
  if (draws.size() < group * K) draws.resize(group * K);
  std::size_t kept = 0;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(group, count - done);
    double* rows = roomFor(kept, kept + n);
    ProduceDraws(producer, draws.data(), n * K);
    const std::size_t more =
        EvaluateCandidates(draws.data(), n, valuesPerRow, distribution,
                           rows + kept * width, accepted + kept);
    for (std::size_t a = kept; a < kept + more; ++a) {
      accepted[a] += static_cast<std::uint32_t>(done);
    }
    kept += more;
    done += n;
  }
  return kept;
}

// As above, into `rows`.
// REQUIRES: distribution is C or A; room for count rows and count positions
std::size_t EvaluateProducedCandidates(DrawProducer& producer,
                                       std::size_t count,
                                       std::int32_t valuesPerRow,
                                       Distribution distribution, double* rows,
                                       std::uint32_t* accepted,
                                       std::vector<std::uint16_t>& draws);

// Of `count` consecutive candidates whose draws the producer makes, from
// where it stands, evaluates only those that `marks` marks (bit p of byte
// p / 8, from the lowest: candidate p), stepping past the others: the marked
// candidates' draws are produced into `gathered` (their positions into
// `places`), about CandidateGroupDraws draws at a time, and evaluated
// together, which costs a fraction of evaluating every candidate when few
// are marked. The accepted rows go to `rows` and their positions (0 to
// count - 1) to `accepted`, in order; returns how many were accepted, all
// the marked ones when the marks are the candidates' accepted ones. The
// producer ends past the candidates.
// REQUIRES: distribution is C or A; `marks` has (count + 7) / 8 bytes; room
//           in `rows` and `accepted` for the marked candidates
std::size_t EvaluateMarkedCandidates(DrawProducer& producer, std::size_t count,
                                     const std::uint8_t* marks,
                                     std::int32_t valuesPerRow,
                                     Distribution distribution, double* rows,
                                     std::uint32_t* accepted,
                                     std::vector<std::uint16_t>& gathered,
                                     std::vector<std::uint32_t>& places);

// As above on `path`.
// REQUIRES: as above, IsEnginePathAvailable(path)
std::size_t EvaluateCandidates(EnginePath path, const std::uint16_t* draws,
                               std::size_t count, std::int32_t valuesPerRow,
                               Distribution distribution, double* rows,
                               std::uint32_t* accepted);

}  // namespace groupsynth

#endif  // GROUPSYNTH_GENERATE_CANDIDATE_BLOCK_H_
