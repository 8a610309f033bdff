#include "engine/index_slice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>

#include "base/atomic_file.h"
#include "base/message_quote.h"
#include "base/system_error.h"
#include "generate/candidate_block.h"

namespace groupsynth {

namespace {

constexpr std::string_view Magic = "gsindex\n";
constexpr std::size_t HeaderBytes = IndexSliceHeaderBytes;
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
bool IsPossibleRun(const GroupRun& run) {
  return run.Amount > 0 && run.ValuesPerRow >= 2 &&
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
  std::uint64_t MarkBytes = 0;  // per stretch, from the run
  // Where the marks begin in a file of `size` bytes.
  std::uint64_t MarksAt(std::uint64_t size) const {
    return size - StretchCount() * MarkBytes;
  }
  std::uint64_t StretchCount() const { return Values[5]; }
  std::uint64_t CloseCount() const { return Values[6]; }
};

// The marks' bytes per stretch of a slice of `run`, 0 for a run that no
// slice can be of (FitSliceFields refuses it).
std::uint64_t MeasureRunMarkBytes(const GroupRun& run) {
  if (!IsPossibleRun(run)) return 0;
  return static_cast<std::uint64_t>(MeasureMarkBytes(
      MeasureCandidateDraws(run.Distribution, run.ValuesPerRow)));
}

// Why a file of `size` bytes cannot hold the counts `fields` gives, or ""
// when it can.
std::string CheckSliceSize(std::uint64_t size, const SliceFields& fields) {
  // Sizes that no file can hold are damage, not a reason to allocate.
  if (fields.StretchCount() > size / StretchBytes ||
      fields.CloseCount() > size / CloseBytes) {
    return "is damaged (its counts do not fit its size)";
  }
  const std::uint64_t expected =
      HeaderBytes + fields.StretchCount() * (StretchBytes + fields.MarkBytes) +
      fields.CloseCount() * CloseBytes + CheckBytes;
  if (size < expected) return "is truncated";
  if (size > expected) return "is damaged (bytes past its end)";
  return "";
}

// Reads the fixed part of a slice file into the slice's run and `fields`,
// from `in` standing just past the magic. Returns "" or the reason.
std::string DecodeSliceHead(FieldReader& in, IndexSlice& slice,
                            SliceFields& fields) {
  const std::uint64_t version = in.Take(4);
  if (in.Past) return "is truncated";
  if (version >= 1 && version < IndexFormatVersion) {
    return "has the format of an older groupsynth (version " +
           std::to_string(version) +
           (version == 1 ? ", Amount in 32 bits" : ", without marks") +
           "; this build reads version " + std::to_string(IndexFormatVersion) +
           "): make the index again with groupsynth index";
  }
  if (version != IndexFormatVersion) {
    return "has format version " + std::to_string(version) + ", not " +
           std::to_string(IndexFormatVersion);
  }
  slice = IndexSlice{};
  slice.Run.Seed = static_cast<std::uint32_t>(in.Take(4));
  slice.Run.Amount = static_cast<std::int64_t>(in.Take(8));
  slice.Run.ValuesPerRow = static_cast<std::int32_t>(in.Take(4));
  slice.Run.RangePercentage =
      std::bit_cast<float>(static_cast<std::uint32_t>(in.Take(4)));
  slice.Run.Distribution = static_cast<Distribution>(in.Take(4));
  fields.Stride = in.Take(8);
  for (std::uint64_t& field : fields.Values) field = in.Take(8);
  fields.MarkBytes = MeasureRunMarkBytes(slice.Run);
  return in.Past ? "is truncated" : "";
}

// Judges the file's fixed part and size: "" or the reason.
std::string JudgeSliceHead(std::string_view bytes, std::uint64_t size,
                           IndexSlice& slice, SliceFields& fields) {
  if (bytes.substr(0, Magic.size()) != Magic) return "is not an index file";
  FieldReader in{bytes, Magic.size()};
  const std::string reason = DecodeSliceHead(in, slice, fields);
  return reason.empty() ? CheckSliceSize(size, fields) : reason;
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
         f[1] < (std::uint64_t{1} << 63) && slice.SliceCount >= 1 &&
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
      MeasureCandidateDraws(slice.Run.Distribution, slice.Run.ValuesPerRow);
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

// Takes the marks, the last `markBytes` bytes of each of the slice's
// stretches, from `bytes`, and checks them against the counts.
std::string DecodeMarks(std::string_view bytes, std::uint64_t markBytes,
                        IndexSlice& slice) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
  slice.Marks.assign(from, from + bytes.size());
  const std::int64_t K =
      MeasureCandidateDraws(slice.Run.Distribution, slice.Run.ValuesPerRow);
  const auto width = static_cast<std::int64_t>(markBytes);
  for (std::size_t i = 0; i < slice.Counts.size(); ++i) {
    const std::int64_t candidates = CountStretchCandidates(
        slice.FirstStretch + static_cast<std::int64_t>(i), K);
    if (!MarksFitCount(slice.Marks.data() + i * markBytes, candidates, width,
                       slice.Counts[i])) {
      return "is damaged (its marks do not match its counts)";
    }
  }
  return "";
}

// Decodes a slice whose file has `size` bytes from `bytes`: all of them, or
// with LeftInFile those before its marks.
std::string DecodeSliceBytes(std::string_view bytes, std::uint64_t size,
                             IndexSlice& slice, SliceMarks marks) {
  SliceFields fields;
  const std::string headReason = JudgeSliceHead(bytes, size, slice, fields);
  if (!headReason.empty()) return headReason;
  const std::uint64_t marksAt = fields.MarksAt(size);
  const std::size_t checkAt = marksAt - CheckBytes;
  FieldReader check{bytes, checkAt};
  if (check.Take(8) != HashFnv1a(bytes.substr(0, checkAt))) {
    return "is damaged (its check value does not match)";
  }
  if (!FitSliceFields(fields, slice)) {
    return "is damaged (its fields do not fit together)";
  }
  FieldReader in{bytes, HeaderBytes};
  std::int64_t accepted = 0;
  std::string reason =
      DecodeStretchCounts(in, fields.StretchCount(), slice, accepted);
  if (reason.empty()) {
    reason = DecodeClosePairs(in, fields.CloseCount(), accepted, slice);
  }
  if (!reason.empty() || marks == SliceMarks::LeftInFile) return reason;
  return DecodeMarks(bytes.substr(marksAt), fields.MarkBytes, slice);
}

}  // namespace

std::int64_t MeasureMarkBytes(std::int64_t K) {
  const std::int64_t most = FindCandidateAtDraw(MeasureStretchDraws(K), K);
  return (most + 7) / 8;
}

bool MarksFitCount(const std::uint8_t* marks, std::int64_t candidates,
                   std::int64_t markBytes, const StretchCount& count) {
  std::int64_t marked = 0;
  std::int64_t first = -1;
  std::int64_t last = -1;
  for (std::int64_t w = 0; 8 * w < markBytes; ++w) {
    std::uint64_t bits = 0;  // marks 64w to 64w + 63, whatever the byte order
    for (std::int64_t b = 8 * w; b < std::min(markBytes, 8 * w + 8); ++b) {
      bits |= std::uint64_t{marks[b]} << (8 * (b - 8 * w));
    }
    if (bits == 0) continue;
    marked += std::popcount(bits);
    if (first < 0) first = 64 * w + std::countr_zero(bits);
    last = 64 * w + 63 - std::countl_zero(bits);
  }
  if (marked != count.Accepted) return false;
  return marked == 0 ||
         (first == count.First && last == count.Last && last < candidates);
}

std::string DescribeIndexRun(const GroupRun& run) {
  // The share in the fewest digits that read back as the same float.
  char share[32];
  const auto written =
      std::to_chars(share, share + sizeof share, run.RangePercentage);
  return "seed " + std::to_string(run.Seed) + ", " +
         std::to_string(run.ValuesPerRow - 1) + " " +
         std::to_string(run.Amount) + " " + std::string(share, written.ptr) +
         " " + static_cast<char>(run.Distribution);
}

std::string NameIndexSliceFile(std::int64_t slice, std::int64_t count) {
  return "slice-" + std::to_string(slice) + "-of-" + std::to_string(count) +
         ".gsi";
}

bool IsIndexSliceName(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".gsi" &&
         name.substr(0, 6) == "slice-";
}

std::string EncodeIndexSlice(const IndexSlice& slice) {
  std::string out;
  out.reserve(HeaderBytes + slice.Counts.size() * StretchBytes +
              slice.Close.size() * CloseBytes + CheckBytes);
  out.append(Magic);
  Put(out, IndexFormatVersion, 4);
  Put(out, slice.Run.Seed, 4);
  Put(out, static_cast<std::uint64_t>(slice.Run.Amount), 8);
  Put(out, static_cast<std::uint32_t>(slice.Run.ValuesPerRow), 4);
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
  const auto markBytes = static_cast<std::size_t>(
      slice.Counts.size() * MeasureRunMarkBytes(slice.Run));
  out.append(reinterpret_cast<const char*>(slice.Marks.data()),
             std::min(markBytes, slice.Marks.size()));
  out.resize(out.size() + markBytes - std::min(markBytes, slice.Marks.size()));
  return out;
}

std::string CheckIndexSliceHead(std::string_view head, std::uint64_t size) {
  IndexSlice slice;
  SliceFields fields;
  return JudgeSliceHead(head, size, slice, fields);
}

std::string DecodeIndexSlice(std::string_view bytes, IndexSlice& slice) {
  return DecodeSliceBytes(bytes, bytes.size(), slice, SliceMarks::Read);
}

namespace {

// Reads up to `count` bytes at `into`; the bytes read, or -1 with errno set.
std::int64_t ReadUpTo(int fd, char* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = read(fd, into + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// The descriptor of a slice file being read, closed when it goes.
class SliceDescriptor {
 public:
  explicit SliceDescriptor(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
  ~SliceDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  SliceDescriptor(const SliceDescriptor&) = delete;
  SliceDescriptor& operator=(const SliceDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads the file's bytes past its fixed part into `bytes` (which holds that
// part), `size` in all, or the first `size` of them with `past` false: ""
// or the reason, "" with `error` set when the system could not read it. A
// file that changed size meanwhile is judged as it now is.
std::string ReadSliceRest(int fd, std::uint64_t size, bool past,
                          std::string& bytes, int& error) {
  const std::size_t head = bytes.size();
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return "";
  }
  const std::int64_t got = ReadUpTo(fd, bytes.data() + head, size - head);
  char after = 0;
  const std::int64_t more = got < 0 || !past ? 0 : ReadUpTo(fd, &after, 1);
  if (got < 0 || more < 0) {
    error = errno;
    return "";
  }
  if (static_cast<std::uint64_t>(got) < size - head) return "is truncated";
  if (more > 0) return "is damaged (bytes past its end)";
  return "";
}

}  // namespace

Status ReadIndexSliceFile(int fd, const std::string& name, IndexSlice& slice,
                          SliceMarks marks) {
  const std::string object = "the index file " + QuoteForMessage(name);
  const auto cannot = [&](int errorNumber) {
    return SystemError("read", object, errorNumber);
  };
  const auto refuse = [&](const std::string& reason) {
    return Status::Failure(
        StatusCode::InvalidData,
        "The index file " + QuoteForMessage(name) + " " + reason);
  };
  struct stat status {};
  if (fstat(fd, &status) != 0) return cannot(errno);
  if (S_ISDIR(status.st_mode)) return cannot(EISDIR);
  if (!S_ISREG(status.st_mode)) {
    return Status::Failure(StatusCode::IoError,
                           "Cannot read " + object + ": not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  std::string bytes(std::min<std::uint64_t>(size, HeaderBytes), '\0');
  const std::int64_t got = ReadUpTo(fd, bytes.data(), bytes.size());
  if (got < 0) return cannot(errno);
  bytes.resize(static_cast<std::size_t>(got));
  SliceFields fields;
  std::string reason = JudgeSliceHead(bytes, size, slice, fields);
  if (!reason.empty()) return refuse(reason);
  const bool all = marks == SliceMarks::Read;
  const std::uint64_t upTo = all ? size : fields.MarksAt(size);
  int error = 0;
  reason = ReadSliceRest(fd, upTo, all, bytes, error);
  if (error != 0) return cannot(error);
  if (reason.empty()) reason = DecodeSliceBytes(bytes, size, slice, marks);
  if (!reason.empty()) return refuse(reason);
  if (!all) {
    slice.File = name;
    slice.MarksAt = upTo;
  }
  return Status::Success();
}

Status ReadIndexSliceBytes(const std::string& path, std::uint64_t offset,
                           std::size_t count, std::uint8_t* out) {
  const SliceDescriptor file(path);
  int error = file.Get() < 0 ? errno : 0;
  std::size_t done = 0;
  while (error == 0 && done < count) {
    const ssize_t got = pread(file.Get(), out + done, count - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done == count) return Status::Success();
  const std::string object = "the index file " + QuoteForMessage(path);
  if (error != 0) return SystemError("read", object, error);
  return Status::Failure(
      StatusCode::InvalidData,
      "The index file " + QuoteForMessage(path) + " is truncated");
}

Status LoadIndexSliceFile(const std::string& path, IndexSlice& slice,
                          SliceMarks marks) {
  const SliceDescriptor file(path);
  if (file.Get() < 0) {
    return SystemError("read", "the index file " + QuoteForMessage(path),
                       errno);
  }
  return ReadIndexSliceFile(file.Get(), path, slice, marks);
}

namespace {

// A slice file is written whole or not at all, as every output file is.
AtomicFileOptions SliceFileOptions() {
  AtomicFileOptions options;
  options.Kind = "index slice file";
  return options;
}

}  // namespace

Status WriteIndexSlice(const std::string& folder, const IndexSlice& slice) {
  const std::string bytes = EncodeIndexSlice(slice);
  AtomicFile file;
  const std::string path = (std::filesystem::path(folder) /
                            NameIndexSliceFile(slice.Slice, slice.SliceCount))
                               .string();
  Status status = OpenAtomicFile(path, file, SliceFileOptions());
  if (status.IsOk()) status = WriteAtomicFile(file, bytes.data(), bytes.size());
  if (status.IsOk()) status = CommitAtomicFile(file);
  return status;
}

}  // namespace groupsynth
