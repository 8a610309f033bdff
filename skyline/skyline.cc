#include "skyline/skyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "skyline/code_scan.h"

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

// The order of step 2: by sum, then column by column, then by the values'
// bits (which tells 0.0 from -0.0, equal as values), then by row. So rows
// with the same bits in every column are neighbours, and CopySortedRows
// keeps one of them.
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
    // Equal values have different bits only as 0.0 and -0.0.
    for (std::int32_t k = 0; k < Columns; ++k) {
      const bool xNegative = std::signbit(x[k]);
      if (xNegative != std::signbit(y[k])) return xNegative;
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

// The sum of every row's columns: the first key of step 2's order.
std::vector<double> SumRows(const SkylineTable& table, WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  const double* values = table.Values.data();
  std::vector<double> sums(static_cast<std::size_t>(table.Rows));
  ForEachChunk(team, table.Rows, PassChunk, [&](Index begin, Index end) {
    for (Index row = begin; row < end; ++row) {
      sums[row] = SumRow(values + row * d, d);
    }
  });
  return sums;
}

// Step 1: the rows no strong row dominates, in file order, with their sums.
// Each chunk counts its kept rows first, so that the second pass knows
// where in the result its rows go without a lock.
std::vector<Candidate> KeepUndominated(const SkylineTable& table,
                                       const std::vector<double>& sums,
                                       const std::vector<Index>& strong,
                                       WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  const double* values = table.Values.data();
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
  return candidates;
}

// Step 2's sort: in parts on every member, then merged pairwise, a round at
// a time. The order is total (the row breaks ties), so the result is the
// same for every number of parts.
void SortCandidates(std::vector<Candidate>& candidates,
                    const SkylineOrder& order, WorkerTeam& team) {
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
}

// Steps 1 and 2: the rows no strong row dominates, in the order of step 2.
// The sums are released before the sort, which needs room for a second copy
// of the candidates.
std::vector<Candidate> FilterAndSort(const SkylineTable& table,
                                     WorkerTeam& team) {
  std::vector<double> sums = SumRows(table, team);
  std::vector<Index> strong = PickFilterRows(table, sums, team);
  if (!FilterPaysOff(table, strong)) strong.clear();
  std::vector<Candidate> candidates =
      KeepUndominated(table, sums, strong, team);
  sums = std::vector<double>();
  SortCandidates(candidates, SkylineOrder{table.Values.data(), table.Columns},
                 team);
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

// Larger is better: negated values make it smaller is better, exactly.
void NegateValues(SkylineTable& table, WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  ForEachChunk(team, table.Rows, PassChunk, [&](Index begin, Index end) {
    for (Index i = begin * d; i < end * d; ++i)
      table.Values[i] = -table.Values[i];
  });
}

// The candidates in step 2's order, their values copied out so that the
// scans run through memory in order, with their grid codes. Rows whose
// values are the same bits are one sorted row, a group: equal rows neither
// dominate each other nor differ in what dominates them, so the group is in
// the skyline exactly when one of its rows is. This keeps files of many
// equal rows (few distinct values, copies of one row) from costing a
// comparison of every copy with every other.
struct SortedRows {
  std::int32_t Columns = 0;
  Index Rows = 0;                    // the groups
  std::unique_ptr<double[]> Values;  // Rows x Columns, row by row
  std::vector<Index> Original;       // the table's rows, group by group
  std::vector<Index> GroupStart;     // Rows + 1 bounds of the groups in it
  std::vector<std::uint64_t> Codes;  // each group's code (CodeRow)
};

// Fills `original` with the candidates' rows, the first of each group as
// ~row (negative: a mark that costs no memory of its own), and counts the
// groups of each chunk in counts[chunk + 1].
void MarkGroupStarts(const SkylineTable& table,
                     const std::vector<Candidate>& candidates,
                     std::vector<Index>& original, std::vector<Index>& counts,
                     WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  const auto bytes = sizeof(double) * static_cast<std::size_t>(d);
  const double* values = table.Values.data();
  ForEachChunk(team, static_cast<Index>(candidates.size()), PassChunk,
               [&](Index begin, Index end) {
                 Index count = 0;
                 for (Index i = begin; i < end; ++i) {
                   const Index row = candidates[i].Row;
                   const bool first =
                       i == 0 || std::memcmp(values + row * d,
                                             values + candidates[i - 1].Row * d,
                                             bytes) != 0;
                   original[i] = first ? ~row : row;
                   count += first ? 1 : 0;
                 }
                 counts[begin / PassChunk + 1] = count;
               });
}

// Copies one row of each group out of the table in step 2's order, then
// releases the table and the candidates. The copy is left uninitialised
// until the copying pass writes it on every member, so the first touch of
// its pages is spread out too.
SortedRows CopySortedRows(SkylineTable& table,
                          std::vector<Candidate>& candidates,
                          WorkerTeam& team) {
  const std::int32_t d = table.Columns;
  const auto total = static_cast<Index>(candidates.size());
  const Index chunks = (total + PassChunk - 1) / PassChunk;
  SortedRows sorted;
  sorted.Columns = d;
  sorted.Original.resize(static_cast<std::size_t>(total));
  std::vector<Index> counts(static_cast<std::size_t>(chunks) + 1, 0);
  MarkGroupStarts(table, candidates, sorted.Original, counts, team);
  for (Index c = 0; c < chunks; ++c) counts[c + 1] += counts[c];
  sorted.Rows = counts[chunks];
  sorted.Values.reset(new double[static_cast<std::size_t>(sorted.Rows * d)]);
  sorted.GroupStart.resize(static_cast<std::size_t>(sorted.Rows) + 1);
  sorted.GroupStart[sorted.Rows] = total;
  ForEachChunk(team, total, PassChunk, [&](Index begin, Index end) {
    Index group = counts[begin / PassChunk];
    for (Index i = begin; i < end; ++i) {
      if (sorted.Original[i] >= 0) continue;
      sorted.Original[i] = ~sorted.Original[i];
      std::memcpy(&sorted.Values[group * d],
                  &table.Values[sorted.Original[i] * d],
                  sizeof(double) * static_cast<std::size_t>(d));
      sorted.GroupStart[group++] = i;
    }
  });
  table.Values = std::vector<double>();
  candidates = std::vector<Candidate>();
  return sorted;
}

void CodeSortedRows(const SkylineGrid& grid, SortedRows& sorted,
                    WorkerTeam& team) {
  const std::int32_t d = sorted.Columns;
  sorted.Codes.resize(static_cast<std::size_t>(sorted.Rows));
  ForEachChunk(team, sorted.Rows, PassChunk, [&](Index begin, Index end) {
    for (Index i = begin; i < end; ++i)
      sorted.Codes[i] = CodeRow(grid, &sorted.Values[i * d]);
  });
}

// One block of step 4: rows [Start, Start + Length) of the sorted rows, and
// the marks and gathered rows the block's two comparisons use.
struct SkylineBlock {
  Index Start = 0;
  Index Length = 0;
  std::vector<std::uint8_t> Passed;    // not dominated by the skyline so far
  std::vector<std::uint8_t> Survived;  // nor by an earlier row that passed
  std::vector<Index> Passing;          // the rows that passed, in order
  std::vector<std::uint64_t> PassingCodes;  // and their codes
};

// Marks the block's rows that no skyline row found so far dominates.
void CompareWithSkyline(const SkylineBuckets& skyline, const SkylineGrid& grid,
                        const SortedRows& sorted, SkylineBlock& block,
                        WorkerTeam& team) {
  const std::int32_t d = sorted.Columns;
  const double* values = sorted.Values.get();
  const std::uint64_t* codes = sorted.Codes.data();
  ForEachChunk(team, block.Length, CompareChunk, [&](Index begin, Index end) {
    for (Index i = begin; i < end; ++i) {
      const Index at = block.Start + i;
      block.Passed[i] = skyline.DominatesRow(&values[at * d], codes[at],
                                             MaskOfCode(grid, codes[at]))
                            ? 0
                            : 1;
    }
  });
}

// Marks the rows that passed and that no earlier row of the block that
// passed dominates, through their codes gathered in order.
void CompareWithinBlock(const SortedRows& sorted, SkylineBlock& block,
                        WorkerTeam& team) {
  const std::int32_t d = sorted.Columns;
  const double* values = sorted.Values.get();
  block.Passing.clear();
  for (Index i = 0; i < block.Length; ++i) {
    if (block.Passed[i] != 0) block.Passing.push_back(i);
  }
  block.PassingCodes.resize(block.Passing.size());
  for (std::size_t u = 0; u < block.Passing.size(); ++u) {
    block.PassingCodes[u] = sorted.Codes[block.Start + block.Passing[u]];
  }
  std::fill(block.Survived.begin(), block.Survived.end(), 0);
  const std::uint64_t* passingCodes = block.PassingCodes.data();
  const Index* passing = block.Passing.data();
  const double* first = values + block.Start * d;
  ForEachChunk(
      team, static_cast<Index>(block.Passing.size()), CompareChunk,
      [&](Index begin, Index end) {
        for (Index u = begin; u < end; ++u) {
          const auto before = static_cast<std::size_t>(u);
          const double* p = first + passing[u] * d;
          const std::uint64_t code = passingCodes[u];
          bool dominated = false;
          for (std::size_t v = FindSubsetCode(passingCodes, 0, before, code);
               v < before;
               v = FindSubsetCode(passingCodes, v + 1, before, code)) {
            if (Dominates(first + passing[v] * d, p, d)) {
              dominated = true;
              break;
            }
          }
          block.Survived[passing[u]] = dominated ? 0 : 1;
        }
      });
}

// Steps 3 and 4: the skyline groups, their positions in `sorted`, ascending.
std::vector<Index> FindSkylineRows(const SkylineGrid& grid,
                                   const SortedRows& sorted, WorkerTeam& team) {
  const std::int32_t d = sorted.Columns;
  SkylineBuckets skyline;
  skyline.Columns = d;
  skyline.Buckets.resize(std::size_t{1}
                         << std::min(grid.GridColumns, MaxMaskColumns));
  std::vector<Index> found;
  const Index blockRows = std::max<Index>(4096, 512 * team.Size());
  SkylineBlock block;
  block.Passed.resize(static_cast<std::size_t>(blockRows));
  block.Survived.resize(static_cast<std::size_t>(blockRows));
  for (Index start = 0; start < sorted.Rows; start += blockRows) {
    block.Start = start;
    block.Length = std::min(blockRows, sorted.Rows - start);
    CompareWithSkyline(skyline, grid, sorted, block, team);
    CompareWithinBlock(sorted, block, team);
    // The block's survivors join the skyline.
    for (Index i = 0; i < block.Length; ++i) {
      if (block.Survived[i] == 0) continue;
      const Index at = start + i;
      const std::uint64_t code = sorted.Codes[at];
      SkylineBucket& bucket = skyline.Buckets[MaskOfCode(grid, code)];
      bucket.Codes.push_back(code);
      const double* row = &sorted.Values[at * d];
      bucket.Values.insert(bucket.Values.end(), row, row + d);
      found.push_back(at);
    }
  }
  return found;
}

// The skyline rows in file order, with the values as the table had them:
// every row of each skyline group.
Skyline CollectSkyline(const std::vector<Index>& found,
                       const SortedRows& sorted, SkylinePreference prefer) {
  const std::int32_t d = sorted.Columns;
  struct Member {
    Index Row;    // in the table
    Index Group;  // in `sorted`
  };
  std::vector<Member> members;
  for (Index group : found) {
    for (Index i = sorted.GroupStart[group]; i < sorted.GroupStart[group + 1];
         ++i) {
      members.push_back(Member{sorted.Original[i], group});
    }
  }
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.Row < b.Row; });
  Skyline result;
  result.Rows.reserve(members.size());
  result.Values.reserve(members.size() * static_cast<std::size_t>(d));
  const double sign = prefer == SkylinePreference::Max ? -1.0 : 1.0;
  for (const Member& member : members) {
    result.Rows.push_back(member.Row);
    for (std::int32_t k = 0; k < d; ++k) {
      result.Values.push_back(sign * sorted.Values[member.Group * d + k]);
    }
  }
  return result;
}

}  // namespace

std::uint64_t CountSkylineBytes(std::int64_t rows, std::int32_t columns) {
  return static_cast<std::uint64_t>(rows) *
         (16 * static_cast<std::uint64_t>(columns) + 32);
}

Skyline ComputeSkyline(SkylineTable table, SkylinePreference prefer,
                       WorkerTeam& team) {
  if (table.Rows == 0) return Skyline{};
  if (prefer == SkylinePreference::Max) NegateValues(table, team);
  std::vector<Candidate> candidates = FilterAndSort(table, team);
  SortedRows sorted = CopySortedRows(table, candidates, team);
  const SkylineGrid grid =
      ChooseGrid(sorted.Values.get(), sorted.Rows, sorted.Columns);
  CodeSortedRows(grid, sorted, team);
  const std::vector<Index> found = FindSkylineRows(grid, sorted, team);
  sorted.Codes = std::vector<std::uint64_t>();
  return CollectSkyline(found, sorted, prefer);
}

}  // namespace groupsynth
