#include "inspect/skyline.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "inspect/code_scan.h"

namespace groupsynth {

namespace {

using Index = std::int64_t;

// Stretches of rows the strong rows of step 1 are picked from, one pair
// each, and the most of them kept.
constexpr Index FilterStretches = 64;
constexpr std::size_t MaxFilterRows = 32;
// Rows a worker takes at a time: large for the cheap passes, small for the
// comparisons, whose cost varies from row to row.
constexpr Index PassChunk = 16384;
constexpr Index CompareChunk = 16;
// Rows of the sample the pivots are the medians of.
constexpr Index PivotSample = 4095;

// Whether q dominates p, smaller being better.
inline bool Dominates(const double* q, const double* p, std::int32_t columns) {
  bool better = false;
  for (std::int32_t k = 0; k < columns; ++k) {
    if (q[k] > p[k]) return false;
    better |= q[k] < p[k];
  }
  return better;
}

struct Candidate {
  double Sum;
  Index Row;
};

// The order of step 2: by sum, then column by column, then by row.
struct SkylineOrder {
  const double* Values;
  std::int32_t Columns;
  bool operator()(const Candidate& a, const Candidate& b) const {
    if (a.Sum != b.Sum) return a.Sum < b.Sum;
    const double* x = Values + a.Row * Columns;
    const double* y = Values + b.Row * Columns;
    for (std::int32_t k = 0; k < Columns; ++k) {
      if (x[k] != y[k]) return x[k] < y[k];
    }
    return a.Row < b.Row;
  }
};

double SumRow(const double* row, std::int32_t columns) {
  double sum = 0.0;
  for (std::int32_t k = 0; k < columns; ++k) sum += row[k];
  return sum;
}

double MaxOfRow(const double* row, std::int32_t columns) {
  double largest = row[0];
  for (std::int32_t k = 1; k < columns; ++k)
    largest = std::max(largest, row[k]);
  return largest;
}

// Step 1's strong rows: per stretch the row with the smallest largest value
// and the row with the smallest sum; of those, the ones no other dominates,
// the smallest largest values first, at most MaxFilterRows.
std::vector<Index> PickFilterRows(const SkylineTable& table,
                                  const std::vector<double>& sums,
                                  WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  const double* values = table.Values.data();
  const Index stretch = (table.Rows + FilterStretches - 1) / FilterStretches;
  std::vector<Index> picked(2 * FilterStretches, -1);
  ForEachChunk(team, FilterStretches, 1, [&](Index s, Index) {
    const Index begin = s * stretch;
    const Index end = std::min(table.Rows, begin + stretch);
    Index byMax = -1;
    Index bySum = -1;
    double bestMax = 0.0;
    for (Index row = begin; row < end; ++row) {
      const double largest = MaxOfRow(values + row * d, d);
      if (byMax < 0 || largest < bestMax) {
        byMax = row;
        bestMax = largest;
      }
      if (bySum < 0 || sums[row] < sums[bySum]) bySum = row;
    }
    picked[2 * s] = byMax;
    picked[2 * s + 1] = bySum;
  });
  picked.erase(std::remove(picked.begin(), picked.end(), Index{-1}),
               picked.end());
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  std::vector<Index> strong;
  for (Index p : picked) {
    bool dominated = false;
    for (Index q : picked) {
      dominated = dominated || Dominates(values + q * d, values + p * d, d);
    }
    if (!dominated) strong.push_back(p);
  }
  std::sort(strong.begin(), strong.end(), [&](Index a, Index b) {
    const double x = MaxOfRow(values + a * d, d);
    const double y = MaxOfRow(values + b * d, d);
    return x != y ? x < y : a < b;
  });
  if (strong.size() > MaxFilterRows) strong.resize(MaxFilterRows);
  return strong;
}

// Whether the strong rows remove at least a quarter of an evenly spaced
// sample of the rows. On anti-correlated data they remove few, and testing
// every row against them would cost more than it saves.
bool FilterPaysOff(const SkylineTable& table,
                   const std::vector<Index>& strong) {
  const std::int32_t d = table.Columns;
  const double* values = table.Values.data();
  const Index sample = std::min(table.Rows, PivotSample);
  Index removed = 0;
  for (Index i = 0; i < sample; ++i) {
    const double* row = values + (i * table.Rows / sample) * d;
    for (Index q : strong) {
      if (Dominates(values + q * d, row, d)) {
        ++removed;
        break;
      }
    }
  }
  return 4 * removed >= sample;
}

// Steps 1 and 2: the rows no strong row dominates, in the order of step 2.
std::vector<Candidate> FilterAndSort(const SkylineTable& table,
                                     WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  const double* values = table.Values.data();
  std::vector<double> sums(static_cast<std::size_t>(table.Rows));
  ForEachChunk(team, table.Rows, PassChunk, [&](Index begin, Index end) {
    for (Index row = begin; row < end; ++row) {
      sums[row] = SumRow(values + row * d, d);
    }
  });
  std::vector<Index> strong = PickFilterRows(table, sums, team);
  if (!FilterPaysOff(table, strong)) strong.clear();

  const Index chunks = (table.Rows + PassChunk - 1) / PassChunk;
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(table.Rows));
  std::vector<Index> kept(static_cast<std::size_t>(chunks) + 1, 0);
  ForEachChunk(team, table.Rows, PassChunk, [&](Index begin, Index end) {
    Index count = 0;
    for (Index row = begin; row < end; ++row) {
      bool dominated = false;
      for (Index q : strong) {
        if (Dominates(values + q * d, values + row * d, d)) {
          dominated = true;
          break;
        }
      }
      keep[row] = dominated ? 0 : 1;
      count += dominated ? 0 : 1;
    }
    kept[begin / PassChunk + 1] = count;
  });
  for (Index c = 0; c < chunks; ++c) kept[c + 1] += kept[c];
  std::vector<Candidate> candidates(static_cast<std::size_t>(kept[chunks]));
  ForEachChunk(team, table.Rows, PassChunk, [&](Index begin, Index end) {
    Index at = kept[begin / PassChunk];
    for (Index row = begin; row < end; ++row) {
      if (keep[row] != 0) candidates[at++] = Candidate{sums[row], row};
    }
  });
  sums = std::vector<double>();
  keep = std::vector<std::uint8_t>();

  // Sorted in parts on every member, then merged pairwise, a round at a
  // time.
  const SkylineOrder order{values, d};
  const auto total = static_cast<Index>(candidates.size());
  const Index parts =
      std::min<Index>(team.Size(), std::max<Index>(1, total / 4096));
  std::vector<Index> bounds(static_cast<std::size_t>(parts) + 1);
  for (Index p = 0; p <= parts; ++p) bounds[p] = total * p / parts;
  ForEachChunk(team, parts, 1, [&](Index p, Index) {
    std::sort(candidates.begin() + bounds[p],
              candidates.begin() + bounds[p + 1], order);
  });
  std::vector<Candidate> merged(candidates.size());
  for (Index width = 1; width < parts; width *= 2) {
    const Index pairs = (parts + 2 * width - 1) / (2 * width);
    ForEachChunk(team, pairs, 1, [&](Index pair, Index) {
      const Index first = pair * 2 * width;
      const Index begin = bounds[first];
      const Index middle = bounds[std::min(parts, first + width)];
      const Index end = bounds[std::min(parts, first + 2 * width)];
      std::merge(candidates.begin() + begin, candidates.begin() + middle,
                 candidates.begin() + middle, candidates.begin() + end,
                 merged.begin() + begin, order);
    });
    candidates.swap(merged);
  }
  return candidates;
}

// The grid of step 3: the first GridColumns columns are each cut at Cuts
// thresholds (quantiles of a sample) into Cuts + 1 levels. A row's code holds,
// for coded column k, bit k * Cuts + l set when the value lies above
// threshold l: the level in unary. q <= p in a column puts q's level at or
// below p's, so q's bits are a subset of p's; a dominator's code is a subset
// of the dominated row's code in every column at once, a test of one AND.
// The middle threshold of each of the first MaxMaskColumns columns also
// gives the row's bucket mask.
struct SkylineGrid {
  std::int32_t GridColumns = 0;
  std::int32_t Cuts = 0;
  std::vector<double> Thresholds;  // GridColumns x Cuts, ascending per column
};

SkylineGrid ChooseGrid(const double* sorted, Index rows, std::int32_t columns) {
  SkylineGrid grid;
  grid.GridColumns = std::min(columns, 64);
  grid.Cuts = std::min(15, 64 / grid.GridColumns);
  const Index sample = std::min(rows, PivotSample);
  std::vector<double> column(static_cast<std::size_t>(sample));
  for (std::int32_t k = 0; k < grid.GridColumns; ++k) {
    for (Index i = 0; i < sample; ++i) {
      column[i] = sorted[(i * rows / sample) * columns + k];
    }
    std::sort(column.begin(), column.end());
    for (std::int32_t l = 0; l < grid.Cuts; ++l) {
      grid.Thresholds.push_back(column[(l + 1) * sample / (grid.Cuts + 1)]);
    }
  }
  return grid;
}

std::uint64_t CodeRow(const SkylineGrid& grid, const double* row) {
  std::uint64_t code = 0;
  for (std::int32_t k = 0; k < grid.GridColumns; ++k) {
    const double* thresholds = &grid.Thresholds[k * grid.Cuts];
    // The thresholds ascend, so the level is the count of those below.
    std::int32_t level = 0;
    for (std::int32_t l = 0; l < grid.Cuts; ++l) {
      level += row[k] > thresholds[l] ? 1 : 0;
    }
    code |= ((std::uint64_t{1} << level) - 1) << (k * grid.Cuts);
  }
  return code;
}

std::uint32_t MaskOfCode(const SkylineGrid& grid, std::uint64_t code) {
  std::uint32_t mask = 0;
  const std::int32_t bits = std::min(grid.GridColumns, MaxMaskColumns);
  for (std::int32_t k = 0; k < bits; ++k) {
    mask |= static_cast<std::uint32_t>(
                (code >> (k * grid.Cuts + grid.Cuts / 2)) & 1)
            << k;
  }
  return mask;
}

// The skyline found so far, one bucket of rows per mask.
struct SkylineBucket {
  std::vector<std::uint64_t> Codes;
  std::vector<double> Values;  // row by row
};

struct SkylineBuckets {
  std::int32_t Columns = 0;
  std::vector<SkylineBucket> Buckets;  // one per mask

  bool DominatesRow(const double* p, std::uint64_t code,
                    std::uint32_t mask) const {
    // The subsets of `mask` in increasing order, from the empty mask, whose
    // rows lie below the middle in every column and dominate the most.
    std::uint32_t subset = 0;
    for (;;) {
      const SkylineBucket& bucket = Buckets[subset];
      const std::size_t count = bucket.Codes.size();
      const std::uint64_t* codes = bucket.Codes.data();
      for (std::size_t t = FindSubsetCode(codes, 0, count, code); t < count;
           t = FindSubsetCode(codes, t + 1, count, code)) {
        if (Dominates(&bucket.Values[t * Columns], p, Columns)) return true;
      }
      if (subset == mask) return false;
      subset = (subset - mask) & mask;
    }
  }
};

}  // namespace

std::uint64_t CountSkylineBytes(std::int64_t rows, std::int32_t columns) {
  return static_cast<std::uint64_t>(rows) *
         (16 * static_cast<std::uint64_t>(columns) + 32);
}

Skyline ComputeSkyline(SkylineTable table, SkylinePreference prefer,
                       WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  if (table.Rows == 0) return Skyline{};
  // Larger is better: negated values make it smaller is better, exactly.
  if (prefer == SkylinePreference::Max) {
    ForEachChunk(team, table.Rows, PassChunk, [&](Index begin, Index end) {
      for (Index i = begin * d; i < end * d; ++i)
        table.Values[i] = -table.Values[i];
    });
  }
  std::vector<Candidate> candidates = FilterAndSort(table, team);
  const auto rows = static_cast<Index>(candidates.size());

  // The candidates' values in sorted order, for scans that run through
  // memory in order; the table and the sort keys are then released.
  // Left uninitialised: the copy below writes it, on every member, so the
  // first touch of its pages is spread out too.
  const std::unique_ptr<double[]> sorted(
      new double[static_cast<std::size_t>(rows * d)]);
  std::vector<Index> original(static_cast<std::size_t>(rows));
  ForEachChunk(team, rows, PassChunk, [&](Index begin, Index end) {
    for (Index i = begin; i < end; ++i) {
      std::memcpy(&sorted[i * d], &table.Values[candidates[i].Row * d],
                  sizeof(double) * static_cast<std::size_t>(d));
      original[i] = candidates[i].Row;
    }
  });
  table.Values = std::vector<double>();
  candidates = std::vector<Candidate>();

  const SkylineGrid grid = ChooseGrid(sorted.get(), rows, d);
  std::vector<std::uint64_t> codes(static_cast<std::size_t>(rows));
  ForEachChunk(team, rows, PassChunk, [&](Index begin, Index end) {
    for (Index i = begin; i < end; ++i)
      codes[i] = CodeRow(grid, &sorted[i * d]);
  });

  SkylineBuckets skyline;
  skyline.Columns = d;
  skyline.Buckets.resize(std::size_t{1}
                         << std::min(grid.GridColumns, MaxMaskColumns));
  std::vector<Index> found;  // positions in `sorted`
  const Index block = std::max<Index>(4096, 512 * team.Size());
  std::vector<std::uint8_t> passed(static_cast<std::size_t>(block));
  std::vector<std::uint8_t> survived(static_cast<std::size_t>(block));
  std::vector<Index> passing;
  std::vector<std::uint64_t> passingCodes;
  for (Index start = 0; start < rows; start += block) {
    const Index length = std::min(block, rows - start);
    // Against the skyline so far.
    ForEachChunk(team, length, CompareChunk, [&](Index begin, Index end) {
      for (Index i = begin; i < end; ++i) {
        const Index at = start + i;
        passed[i] = skyline.DominatesRow(&sorted[at * d], codes[at],
                                         MaskOfCode(grid, codes[at]))
                        ? 0
                        : 1;
      }
    });
    // Against the block's earlier rows that passed, through their codes
    // gathered in order.
    passing.clear();
    for (Index i = 0; i < length; ++i) {
      if (passed[i] != 0) passing.push_back(i);
    }
    passingCodes.resize(passing.size());
    for (std::size_t u = 0; u < passing.size(); ++u) {
      passingCodes[u] = codes[start + passing[u]];
    }
    std::fill(survived.begin(), survived.end(), 0);
    ForEachChunk(
        team, static_cast<Index>(passing.size()), CompareChunk,
        [&](Index begin, Index end) {
          for (Index u = begin; u < end; ++u) {
            const Index i = passing[u];
            const double* p = &sorted[(start + i) * d];
            const std::uint64_t code = passingCodes[u];
            bool dominated = false;
            for (std::size_t v = FindSubsetCode(
                     passingCodes.data(), 0, static_cast<std::size_t>(u), code);
                 v < static_cast<std::size_t>(u);
                 v = FindSubsetCode(passingCodes.data(), v + 1,
                                    static_cast<std::size_t>(u), code)) {
              if (Dominates(&sorted[(start + passing[v]) * d], p, d)) {
                dominated = true;
                break;
              }
            }
            survived[i] = dominated ? 0 : 1;
          }
        });
    for (Index i = 0; i < length; ++i) {
      if (survived[i] == 0) continue;
      const Index at = start + i;
      SkylineBucket& bucket = skyline.Buckets[MaskOfCode(grid, codes[at])];
      bucket.Codes.push_back(codes[at]);
      bucket.Values.insert(bucket.Values.end(), &sorted[at * d],
                           &sorted[at * d] + d);
      found.push_back(at);
    }
  }
  skyline.Buckets = std::vector<SkylineBucket>();

  // In file order, with the values as the table had them.
  std::sort(found.begin(), found.end(),
            [&](Index a, Index b) { return original[a] < original[b]; });
  Skyline result;
  result.Rows.reserve(found.size());
  result.Values.reserve(found.size() * static_cast<std::size_t>(d));
  const double sign = prefer == SkylinePreference::Max ? -1.0 : 1.0;
  for (Index at : found) {
    result.Rows.push_back(original[at]);
    for (std::int32_t k = 0; k < d; ++k) {
      result.Values.push_back(sign * sorted[at * d + k]);
    }
  }
  return result;
}

}  // namespace groupsynth
