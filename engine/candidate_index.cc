#include "engine/candidate_index.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/atomic_file.h"
#include "base/message_quote.h"
#include "generate/candidate_block.h"
#include "random/draw_producer.h"

namespace groupsynth {

namespace {

constexpr std::string_view Magic = "gsindex\n";
// The fixed part: magic, version, five fields of the run, then eight u64.
constexpr std::size_t HeaderBytes = 8 + 4 + 5 * 4 + 8 * 8;
constexpr std::size_t StretchBytes = 3 * 4;
constexpr std::size_t CloseBytes = 3 * 8;
constexpr std::size_t CheckBytes = 8;

std::uint64_t HashFnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
}

// Reads little-endian fields one after another; past the end every read
// gives 0 and Past turns true.
struct FieldReader {
  std::string_view Bytes;
  std::size_t At = 0;
  bool Past = false;
  std::uint64_t Take(int bytes) {
    if (Bytes.size() - At < static_cast<std::size_t>(bytes)) {
      Past = true;
      At = Bytes.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(Bytes[At + i])}
               << (8 * i);
    }
    At += static_cast<std::size_t>(bytes);
    return value;
  }
};

// The candidates that start in stretch s, for candidates of K draws.
std::int64_t CountStretchCandidates(std::int64_t s, std::int64_t K) {
  const std::int64_t stride = MeasureStretchDraws(K);
  return FindCandidateAtDraw((s + 1) * stride, K) -
         FindCandidateAtDraw(s * stride, K);
}

// Whether the run's fields are what a run can be, as the command line
// checks them (a damaged file could hold anything).
bool IsPossibleRun(const IndexRun& run) {
  return run.Amount > 0 && run.Dimensions >= 2 &&
         (run.Distribution == Distribution::Correlated ||
          run.Distribution == Distribution::AntiCorrelated ||
          run.Distribution == Distribution::Equally);
}

// The header's u64 fields after the run: StrideDraws, then slice K and M,
// Stretches, RangeStretches, the first stretch, the number of stretches and
// the number of close pairs.
struct SliceFields {
  std::uint64_t Stride = 0;
  std::uint64_t Values[7] = {};
  std::uint64_t StretchCount() const { return Values[5]; }
  std::uint64_t CloseCount() const { return Values[6]; }
};

// Why `bytes` cannot be a file of the counts `fields` gives (its size, its
// check value), or "" when it can.
std::string CheckSliceSize(std::string_view bytes, const SliceFields& fields) {
  // Sizes that no file can hold are damage, not a reason to allocate.
  const std::uint64_t limit = bytes.size();
  if (fields.StretchCount() > limit / StretchBytes ||
      fields.CloseCount() > limit / CloseBytes) {
    return "is damaged (its counts do not fit its size)";
  }
  const std::size_t expected = HeaderBytes +
                               fields.StretchCount() * StretchBytes +
                               fields.CloseCount() * CloseBytes + CheckBytes;
  if (bytes.size() < expected) return "is truncated";
  if (bytes.size() > expected) return "is damaged (bytes past its end)";
  const std::string_view body = bytes.substr(0, expected - CheckBytes);
  FieldReader check{bytes, expected - CheckBytes};
  if (check.Take(8) != HashFnv1a(body)) {
    return "is damaged (its check value does not match)";
  }
  return "";
}

// Sets the slice's place among the stretches from `fields`; whether they
// fit together and `slice.Run` is a possible run.
bool FitSliceFields(const SliceFields& fields, IndexSlice& slice) {
  const std::uint64_t* f = fields.Values;
  slice.Slice = static_cast<std::int64_t>(f[0]);
  slice.SliceCount = static_cast<std::int64_t>(f[1]);
  slice.Stretches = static_cast<std::int64_t>(f[2]);
  slice.RangeStretches = static_cast<std::int64_t>(f[3]);
  slice.FirstStretch = static_cast<std::int64_t>(f[4]);
  return fields.Stride == StrideDraws && IsPossibleRun(slice.Run) &&
         f[1] <= std::uint64_t{2147483647} && slice.SliceCount >= 1 &&
         slice.Slice >= 1 && slice.Slice <= slice.SliceCount &&
         f[2] < (std::uint64_t{1} << 40) && slice.RangeStretches >= 0 &&
         slice.RangeStretches <= slice.Stretches &&
         slice.FirstStretch ==
             FindShareBegin(slice.Slice, slice.SliceCount, slice.Stretches) &&
         static_cast<std::int64_t>(fields.StretchCount()) ==
             FindShareEnd(slice.Slice, slice.SliceCount, slice.Stretches) -
                 slice.FirstStretch;
}

// Reads `count` stretch counts into the slice and adds up their accepted
// candidates in `accepted`. The counts must fit the stretches they count: a
// check value cannot tell a file written by a faulty program.
std::string DecodeStretchCounts(FieldReader& in, std::uint64_t count,
                                IndexSlice& slice, std::int64_t& accepted) {
  const std::int64_t K =
      MeasureCandidateDraws(slice.Run.Distribution, slice.Run.Dimensions);
  slice.Counts.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    StretchCount& stretch = slice.Counts[i];
    stretch.Accepted = static_cast<std::uint32_t>(in.Take(4));
    stretch.First = static_cast<std::uint32_t>(in.Take(4));
    stretch.Last = static_cast<std::uint32_t>(in.Take(4));
    const std::int64_t candidates = CountStretchCandidates(
        slice.FirstStretch + static_cast<std::int64_t>(i), K);
    if (stretch.Accepted > candidates ||
        (stretch.Accepted > 0 &&
         (stretch.First > stretch.Last || stretch.Last >= candidates ||
          stretch.Last - stretch.First + 1 < stretch.Accepted))) {
      return "is damaged (a count does not fit its stretch)";
    }
    accepted += stretch.Accepted;
  }
  return "";
}

// Reads `count` close pairs into the slice: their places ascend and lie
// among the slice's `accepted` candidates.
std::string DecodeClosePairs(FieldReader& in, std::uint64_t count,
                             std::int64_t accepted, IndexSlice& slice) {
  slice.Close.resize(count);
  std::int64_t previous = -1;
  for (ClosePair& pair : slice.Close) {
    pair.Place = static_cast<std::int64_t>(in.Take(8));
    pair.X0 = std::bit_cast<double>(in.Take(8));
    pair.X1 = std::bit_cast<double>(in.Take(8));
    if (pair.Place <= previous || pair.Place >= accepted) {
      return "is damaged (a close pair does not fit its slice)";
    }
    previous = pair.Place;
  }
  return "";
}

}  // namespace

bool operator==(const IndexRun& a, const IndexRun& b) {
  return a.Seed == b.Seed && a.Amount == b.Amount &&
         a.Dimensions == b.Dimensions &&
         std::bit_cast<std::uint32_t>(a.RangePercentage) ==
             std::bit_cast<std::uint32_t>(b.RangePercentage) &&
         a.Distribution == b.Distribution;
}

std::string DescribeIndexRun(const IndexRun& run) {
  // The share in the fewest digits that read back as the same float.
  char share[32];
  const auto written =
      std::to_chars(share, share + sizeof share, run.RangePercentage);
  return "seed " + std::to_string(run.Seed) + ", " +
         std::to_string(run.Dimensions - 1) + " " + std::to_string(run.Amount) +
         " " + std::string(share, written.ptr) + " " +
         static_cast<char>(run.Distribution);
}

std::string NameIndexSliceFile(std::int64_t slice, std::int64_t count) {
  return "slice-" + std::to_string(slice) + "-of-" + std::to_string(count) +
         ".gsi";
}

std::string EncodeIndexSlice(const IndexSlice& slice) {
  std::string out;
  out.reserve(HeaderBytes + slice.Counts.size() * StretchBytes +
              slice.Close.size() * CloseBytes + CheckBytes);
  out.append(Magic);
  Put(out, IndexFormatVersion, 4);
  Put(out, slice.Run.Seed, 4);
  Put(out, static_cast<std::uint32_t>(slice.Run.Amount), 4);
  Put(out, static_cast<std::uint32_t>(slice.Run.Dimensions), 4);
  Put(out, std::bit_cast<std::uint32_t>(slice.Run.RangePercentage), 4);
  Put(out, static_cast<unsigned char>(slice.Run.Distribution), 4);
  for (const std::int64_t field :
       {static_cast<std::int64_t>(StrideDraws), slice.Slice, slice.SliceCount,
        slice.Stretches, slice.RangeStretches, slice.FirstStretch,
        static_cast<std::int64_t>(slice.Counts.size()),
        static_cast<std::int64_t>(slice.Close.size())}) {
    Put(out, static_cast<std::uint64_t>(field), 8);
  }
  for (const StretchCount& count : slice.Counts) {
    Put(out, count.Accepted, 4);
    Put(out, count.First, 4);
    Put(out, count.Last, 4);
  }
  for (const ClosePair& pair : slice.Close) {
    Put(out, static_cast<std::uint64_t>(pair.Place), 8);
    Put(out, std::bit_cast<std::uint64_t>(pair.X0), 8);
    Put(out, std::bit_cast<std::uint64_t>(pair.X1), 8);
  }
  Put(out, HashFnv1a(out), 8);
  return out;
}

std::string DecodeIndexSlice(std::string_view bytes, IndexSlice& slice) {
  if (bytes.substr(0, Magic.size()) != Magic) return "is not an index file";
  FieldReader in{bytes, Magic.size()};
  const std::uint64_t version = in.Take(4);
  if (in.Past) return "is truncated";
  if (version != IndexFormatVersion) {
    return "has format version " + std::to_string(version) + ", not " +
           std::to_string(IndexFormatVersion);
  }
  slice = IndexSlice{};
  slice.Run.Seed = static_cast<std::uint32_t>(in.Take(4));
  slice.Run.Amount = static_cast<std::int32_t>(in.Take(4));
  slice.Run.Dimensions = static_cast<std::int32_t>(in.Take(4));
  slice.Run.RangePercentage =
      std::bit_cast<float>(static_cast<std::uint32_t>(in.Take(4)));
  slice.Run.Distribution = static_cast<Distribution>(in.Take(4));
  SliceFields fields;
  fields.Stride = in.Take(8);
  for (std::uint64_t& field : fields.Values) field = in.Take(8);
  if (in.Past) return "is truncated";
  const std::string sizeReason = CheckSliceSize(bytes, fields);
  if (!sizeReason.empty()) return sizeReason;
  if (!FitSliceFields(fields, slice)) {
    return "is damaged (its fields do not fit together)";
  }
  std::int64_t accepted = 0;
  const std::string countReason =
      DecodeStretchCounts(in, fields.StretchCount(), slice, accepted);
  if (!countReason.empty()) return countReason;
  return DecodeClosePairs(in, fields.CloseCount(), accepted, slice);
}

namespace {

// A slice file is written whole or not at all, as every output file is.
AtomicFileOptions SliceFileOptions() {
  AtomicFileOptions options;
  options.Kind = "index slice file";
  return options;
}

}  // namespace

bool WriteIndexSlice(const std::string& folder, const IndexSlice& slice,
                     std::string& message) {
  const std::string bytes = EncodeIndexSlice(slice);
  AtomicFile file;
  const std::string path = (std::filesystem::path(folder) /
                            NameIndexSliceFile(slice.Slice, slice.SliceCount))
                               .string();
  if (!OpenAtomicFile(path, file, message, SliceFileOptions())) return false;
  if (!WriteAtomicFile(file, bytes.data(), bytes.size(), message) ||
      !CommitAtomicFile(file, message)) {
    AbandonAtomicFile(file);
    return false;
  }
  return true;
}

bool IsIndexSliceName(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".gsi" &&
         name.substr(0, 6) == "slice-";
}

bool LoadCandidateIndex(const std::string& folder, const IndexRun& run,
                        CandidateIndex& index, std::string& message) {
  const std::string quoted = QuoteForMessage(folder);
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    message = "Cannot read the index folder " + quoted + ": " +
              std::generic_category().message(error.value());
    return false;
  }
  std::vector<IndexSlice> slices;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!IsIndexSliceName(name)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      message = "Cannot read the index file " +
                QuoteForMessage(entry.path().string());
      return false;
    }
    IndexSlice slice;
    const std::string reason = DecodeIndexSlice(bytes, slice);
    if (!reason.empty()) {
      message = "The index file " + QuoteForMessage(entry.path().string()) +
                " " + reason;
      return false;
    }
    if (name != NameIndexSliceFile(slice.Slice, slice.SliceCount)) {
      message = "The index file " + QuoteForMessage(entry.path().string()) +
                " holds slice " + std::to_string(slice.Slice) + " of " +
                std::to_string(slice.SliceCount) + ": it was renamed";
      return false;
    }
    if (!(slice.Run == run)) {
      message = "The index file " + QuoteForMessage(entry.path().string()) +
                " is of another run (" + DescribeIndexRun(slice.Run) +
                "), not of this one (" + DescribeIndexRun(run) + ")";
      return false;
    }
    slices.push_back(std::move(slice));
  }
  return JoinIndexSlices(std::move(slices), run, folder, index, message);
}

namespace {

// Whether `slices`, sorted by their number, are the M slices of one index
// of `run`: else false with `message` set, naming `folder`.
bool CheckIndexSlices(const std::vector<IndexSlice>& slices,
                      const IndexRun& run, const std::string& folder,
                      std::string& message) {
  const std::string quoted = QuoteForMessage(folder);
  if (slices.empty()) {
    message = "The index folder " + quoted +
              " holds no index file (slice-K-of-M.gsi)";
    return false;
  }
  const IndexSlice& first = slices.front();
  for (const IndexSlice& slice : slices) {
    if (!(slice.Run == run)) {
      message = "An index slice in " + quoted + " is of another run (" +
                DescribeIndexRun(slice.Run) + "), not of this one (" +
                DescribeIndexRun(run) + ")";
      return false;
    }
    if (slice.SliceCount != first.SliceCount ||
        slice.Stretches != first.Stretches ||
        slice.RangeStretches != first.RangeStretches) {
      message = "The index folder " + quoted +
                " holds slices of two indexes (of " +
                std::to_string(first.SliceCount) + " and of " +
                std::to_string(slice.SliceCount) +
                " slices); keep one index per folder";
      return false;
    }
  }
  for (std::int64_t k = 1; k <= first.SliceCount; ++k) {
    const auto at = static_cast<std::size_t>(k - 1);
    if (at >= slices.size() || slices[at].Slice != k) {
      message = "The index folder " + quoted + " lacks slice " +
                std::to_string(k) + " of " + std::to_string(first.SliceCount) +
                " (" + NameIndexSliceFile(k, first.SliceCount) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

bool JoinIndexSlices(std::vector<IndexSlice> slices, const IndexRun& run,
                     const std::string& folder, CandidateIndex& index,
                     std::string& message) {
  std::sort(slices.begin(), slices.end(),
            [](const IndexSlice& a, const IndexSlice& b) {
              return a.Slice < b.Slice;
            });
  if (!CheckIndexSlices(slices, run, folder, message)) return false;
  const IndexSlice& first = slices.front();
  index = CandidateIndex{};
  index.Run = run;
  index.Stretches = first.Stretches;
  index.RangeStretches = first.RangeStretches;
  index.Counts.reserve(static_cast<std::size_t>(first.Stretches));
  index.RowsBefore.reserve(static_cast<std::size_t>(first.Stretches) + 1);
  index.RowsBefore.push_back(0);
  for (const IndexSlice& slice : slices) {
    const std::int64_t sliceRow = index.RowsBefore.back();
    for (const ClosePair& pair : slice.Close) {
      index.Close.push_back({sliceRow + pair.Place, pair.X0, pair.X1});
    }
    for (const StretchCount& count : slice.Counts) {
      index.Counts.push_back(count);
      index.RowsBefore.push_back(index.RowsBefore.back() + count.Accepted);
    }
  }
  return true;
}

std::int64_t FindStretchCandidate(const CandidateIndex& index, std::int64_t s) {
  const std::int64_t K =
      MeasureCandidateDraws(index.Run.Distribution, index.Run.Dimensions);
  return FindCandidateAtDraw(s * MeasureStretchDraws(K), K);
}

std::int64_t FindStretchOfRow(const CandidateIndex& index, std::int64_t row) {
  const auto after =
      std::upper_bound(index.RowsBefore.begin(), index.RowsBefore.end(), row);
  return static_cast<std::int64_t>(after - index.RowsBefore.begin()) - 1;
}

std::int64_t FindLastAcceptedBefore(const CandidateIndex& index,
                                    std::int64_t s) {
  for (std::int64_t t = s - 1; t >= 0; --t) {
    const StretchCount& count = index.Counts[static_cast<std::size_t>(t)];
    if (count.Accepted > 0) return FindStretchCandidate(index, t) + count.Last;
  }
  return -1;
}

// The narrowest candidate (A at Dimensions 2) takes 14 draws.
// (Wider candidates take longer stretches, of fewer than two candidates.)
static_assert(StrideDraws / 14 + 1 < MaxCandidatesPerRow,
              "a stretch must hold fewer candidates than a row may try");

std::int64_t FindIndexedFailure(const CandidateIndex& index) {
  const std::int64_t amount = index.Run.Amount;
  std::int64_t last = -1;  // the candidate of the row before `row`
  std::int64_t row = 0;
  for (std::int64_t s = 0; s < index.Stretches && row < amount; ++s) {
    const StretchCount& count = index.Counts[static_cast<std::size_t>(s)];
    if (count.Accepted == 0) continue;
    // Within a stretch the gaps are shorter than the limit: a stretch holds
    // fewer candidates.
    const std::int64_t first = FindStretchCandidate(index, s);
    if (first + count.First - last - 1 >= MaxCandidatesPerRow) return row;
    last = first + count.Last;
    row += count.Accepted;
  }
  if (row < amount && FindStretchCandidate(index, index.Stretches) - last - 1 >=
                          MaxCandidatesPerRow) {
    return row;
  }
  return -1;
}

}  // namespace groupsynth
