/*
 * Compresses blocks of bytes into complete zstd frames or gzip members, and decompresses streams
 * of them piece by piece. A method comes either from the text of --compress, with its level, or
 * from the first bytes of the data. The compressor and the decompressor each keep their library
 * context in a State, create it on the first call and reuse it for later ones, so an object
 * carries state from call to call. Which libraries do the work is fixed when the program is built;
 * a method without its library returns a failure that names it.
 */
#include "base/compression.h"

#include <optional>

#include "base/decimal.h"
#include "base/message_quote.h"

#if GROUPSYNTH_HAVE_ZSTD
#include <zstd.h>
#endif
#if GROUPSYNTH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if GROUPSYNTH_HAVE_ZLIB
#include <zlib.h>
#endif

namespace groupsynth {

namespace {

// The macros need a numeric value in every build, 0 when a library is absent, since they are used
// here as expressions and not only in #if.
constexpr bool HaveZstd = GROUPSYNTH_HAVE_ZSTD != 0;
constexpr bool HaveLibdeflate = GROUPSYNTH_HAVE_LIBDEFLATE != 0;
constexpr bool HaveZlib = GROUPSYNTH_HAVE_ZLIB != 0;

// Reads the level after "NAME:" as decimal digits within [low, high].
bool ParseLevel(std::string_view text, int low, int high, int& level) {
  // Refuses text of three characters or more before it is parsed, so "007" is no level whatever
  // its value. On failure `level` keeps its old value.
  if (text.size() > 2) return false;
  const std::optional<int> value = ParseDecimal(text, low, high);
  if (!value) return false;
  level = *value;
  return true;
}

// A buffer that keeps the largest size asked of it.
struct GrowingBuffer {
  std::unique_ptr<char[]> Data;
  // The length of the array in Data, which the pointer itself does not know.
  std::size_t Capacity = 0;

  // Growing replaces the array without copying the old contents and invalidates pointers from
  // earlier calls. Requests for 100, 50 and 200 bytes allocate twice: the second fits in the 100
  // already there.
  char* Reserve(std::size_t size) {
    if (size > Capacity) {
      // The new array is allocated before the old one is freed, so if new throws, Data and
      // Capacity still agree.
      Data.reset(new char[size]);
      Capacity = size;
    }
    return Data.get();
  }
};

}  // namespace

std::string_view NameCompression(Compression method) {
  switch (method) {
    case Compression::Zstd:
      return "zstd";
    case Compression::Gzip:
      return "gzip";
    case Compression::None:
      break;
  }
  return "none";
}

std::string_view CompressionSuffix(Compression method) {
  switch (method) {
    case Compression::Zstd:
      return ".zst";
    case Compression::Gzip:
      return ".gz";
    case Compression::None:
      break;
  }
  return "";
}

// Splits "NAME" or "NAME:LEVEL" and reports whether the name was recognized apart from whether its
// level was valid. `choice` is written only on full success, so a caller's earlier value survives
// an unknown name or a bad level.
CompressionReading ParseCompression(std::string_view text,
                                    CompressionChoice& choice) {
  // Without a colon this is npos, so substr takes the whole text as the name and the method's
  // default level stays. A colon with nothing after it does not mean the default: the empty text
  // goes to ParseLevel.
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  CompressionChoice read;
  int low = 0;
  int high = 0;
  if (name == "zstd") {
    read = {Compression::Zstd, DefaultZstdLevel};
    low = MinZstdLevel;
    high = MaxZstdLevel;
  } else if (name == "gzip") {
    read = {Compression::Gzip, DefaultGzipLevel};
    low = MinGzipLevel;
    high = MaxGzipLevel;
  } else {
    return {};
  }
  if (colon != std::string_view::npos &&
      !ParseLevel(text.substr(colon + 1), low, high, read.Level)) {
    return {true,
            Status::Failure(StatusCode::InvalidArgument,
                            "--compress " + std::string(name) +
                                " takes a level from " + std::to_string(low) +
                                " to " + std::to_string(high) + ", not " +
                                QuoteForMessage(text.substr(colon + 1)))};
  }
  choice = read;
  return {true, Status::Success()};
}

bool CompressionBuiltIn(Compression method) {
  switch (method) {
    case Compression::Zstd:
      return HaveZstd;
    case Compression::Gzip:
      // Either library can write gzip; when both are built in, CompressGzip uses libdeflate.
      return HaveLibdeflate || HaveZlib;
    case Compression::None:
      break;
  }
  return true;
}

bool DecompressionBuiltIn(Compression method) {
  switch (method) {
    case Compression::Zstd:
      return HaveZstd;
    case Compression::Gzip:
      // Reading gzip takes zlib, because DecompressGzip is written for its streaming inflate
      // alone. A build with only libdeflate can therefore write gzip but not read it, which is why
      // this is a separate question from CompressionBuiltIn.
      return HaveZlib;
    case Compression::None:
      break;
  }
  return true;
}

std::string DescribeMissingCompression(Compression method) {
  const std::string library =
      method == Compression::Zstd ? "libzstd" : "zlib or libdeflate";
  return "--compress " + std::string(NameCompression(method)) +
         " is unavailable: this groupsynth was built without " + library;
}

Compression RecognizeCompression(const unsigned char* bytes, std::size_t size) {
  // Guards the reads of bytes[0] to bytes[3] below, so CompressionMagicBytes must not drop under
  // 4. Shorter input counts as uncompressed.
  if (size < CompressionMagicBytes) return Compression::None;
  // zstd frames start with 28 B5 2F FD, skippable frames with 5? 2A 4D 18.
  if (bytes[1] == 0xB5 && bytes[2] == 0x2F && bytes[3] == 0xFD &&
      bytes[0] == 0x28) {
    return Compression::Zstd;
  }
  // The mask drops the low four bits, since a skippable frame may start with any byte from 0x50 to
  // 0x5F: 0x53 & 0xF0 is 0x50.
  if ((bytes[0] & 0xF0) == 0x50 && bytes[1] == 0x2A && bytes[2] == 0x4D &&
      bytes[3] == 0x18) {
    return Compression::Zstd;
  }
  // gzip: 1F 8B, then the method, 8 (deflate).
  if (bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 0x08) {
    return Compression::Gzip;
  }
  return Compression::None;
}

// ---- writing ---------------------------------------------------------------

struct BlockCompressor::State {
  CompressionChoice Choice;
  // Holds the output of the latest call. The frame handed to the caller points into it, so the
  // next Compress on the same object overwrites or frees those bytes.
  GrowingBuffer Out;
#if GROUPSYNTH_HAVE_ZSTD
  ZSTD_CCtx* Zstd = nullptr;
#endif
#if GROUPSYNTH_HAVE_LIBDEFLATE
  libdeflate_compressor* Deflate = nullptr;
#elif GROUPSYNTH_HAVE_ZLIB
  z_stream Zlib{};
  // Set once deflateInit2 has succeeded, so that the destructor ends only a stream that was
  // started.
  bool ZlibReady = false;
#endif

  ~State() {
#if GROUPSYNTH_HAVE_ZSTD
    // ZSTD_freeCCtx accepts null, so a compressor that was never used needs no check here.
    ZSTD_freeCCtx(Zstd);
#endif
#if GROUPSYNTH_HAVE_LIBDEFLATE
    if (Deflate != nullptr) libdeflate_free_compressor(Deflate);
#elif GROUPSYNTH_HAVE_ZLIB
    if (ZlibReady) deflateEnd(&Zlib);
#endif
  }

  Status CompressZstd(std::string_view bytes, std::string_view& frame);
  Status CompressGzip(std::string_view bytes, std::string_view& frame);
};

Status BlockCompressor::State::CompressZstd(std::string_view bytes,
                                            std::string_view& frame) {
#if GROUPSYNTH_HAVE_ZSTD
  if (Zstd == nullptr) {
    Zstd = ZSTD_createCCtx();
    // Parameters stay with the context from one ZSTD_compress2 call to the next, so they are set
    // only when it is created. The checksum flag appends a checksum of the content to each frame,
    // which lets decompression detect damaged data.
    if (Zstd == nullptr ||
        ZSTD_isError(ZSTD_CCtx_setParameter(Zstd, ZSTD_c_compressionLevel,
                                            Choice.Level)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(Zstd, ZSTD_c_checksumFlag, 1))) {
      return Status::Failure(StatusCode::OutOfMemory,
                             "Cannot start the zstd compressor: out of memory");
    }
  }
  // The worst-case size, which is larger than the input because incompressible data grows a
  // little. With this much room the call below cannot run out of output space.
  const std::size_t bound = ZSTD_compressBound(bytes.size());
  char* out = Out.Reserve(bound);
  const std::size_t size =
      ZSTD_compress2(Zstd, out, bound, bytes.data(), bytes.size());
  if (ZSTD_isError(size)) {
    return Status::Failure(
        StatusCode::IoError,
        std::string("zstd compression failed: ") + ZSTD_getErrorName(size));
  }
  frame = std::string_view(out, size);
  return Status::Success();
#else
  (void)bytes;
  (void)frame;
  return Status::Failure(StatusCode::InvalidArgument,
                         DescribeMissingCompression(Compression::Zstd));
#endif
}

Status BlockCompressor::State::CompressGzip(std::string_view bytes,
                                            std::string_view& frame) {
#if GROUPSYNTH_HAVE_LIBDEFLATE
  if (Deflate == nullptr) {
    Deflate = libdeflate_alloc_compressor(Choice.Level);
    if (Deflate == nullptr) {
      return Status::Failure(StatusCode::OutOfMemory,
                             "Cannot start the gzip compressor: out of memory");
    }
  }
  const std::size_t bound =
      libdeflate_gzip_compress_bound(Deflate, bytes.size());
  char* out = Out.Reserve(bound);
  const std::size_t size =
      libdeflate_gzip_compress(Deflate, bytes.data(), bytes.size(), out, bound);
  // libdeflate reports failure as size 0; a real gzip member is never empty, even for empty input,
  // because it has a header and a trailer.
  if (size == 0) {
    return Status::Failure(StatusCode::IoError, "gzip compression failed");
  }
  frame = std::string_view(out, size);
  return Status::Success();
#elif GROUPSYNTH_HAVE_ZLIB
  if (!ZlibReady) {
    // 15 + 16: a window of 2^15 bytes and a gzip header and trailer.
    if (deflateInit2(&Zlib, Choice.Level, Z_DEFLATED, 15 + 16, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      return Status::Failure(StatusCode::OutOfMemory,
                             "Cannot start the gzip compressor: out of memory");
    }
    ZlibReady = true;
  }
  // Starts a new member while keeping the level and the memory zlib has allocated, so each call
  // yields a gzip member that stands on its own.
  deflateReset(&Zlib);
  const uLong bound = deflateBound(&Zlib, static_cast<uLong>(bytes.size()));
  char* out = Out.Reserve(bound);
  // zlib's next_in may be declared without const, hence the cast; deflate only reads from it.
  Zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  Zlib.avail_in = static_cast<uInt>(bytes.size());
  Zlib.next_out = reinterpret_cast<Bytef*>(out);
  Zlib.avail_out = static_cast<uInt>(bound);
  // Z_FINISH with deflateBound's room completes the member in a single call, so any result but
  // Z_STREAM_END is a failure.
  if (deflate(&Zlib, Z_FINISH) != Z_STREAM_END) {
    return Status::Failure(StatusCode::IoError, "gzip compression failed");
  }
  // What is left of the room gives the size: a bound of 1000 with 400 bytes still available means
  // a member of 600 bytes.
  frame = std::string_view(out, bound - Zlib.avail_out);
  return Status::Success();
#else
  (void)bytes;
  (void)frame;
  return Status::Failure(StatusCode::InvalidArgument,
                         DescribeMissingCompression(Compression::Gzip));
#endif
}

// Starts no library context, so a level or memory problem there surfaces as the Status of the
// first Compress.
BlockCompressor::BlockCompressor(CompressionChoice choice) : state_(new State) {
  state_->Choice = choice;
}

BlockCompressor::~BlockCompressor() = default;

Status BlockCompressor::Compress(std::string_view bytes,
                                 std::string_view& frame) {
  // Every method other than Zstd takes the gzip path, None included, so callers must not create a
  // compressor for uncompressed output.
  return state_->Choice.Method == Compression::Zstd
             ? state_->CompressZstd(bytes, frame)
             : state_->CompressGzip(bytes, frame);
}

// ---- reading ---------------------------------------------------------------

struct StreamDecompressor::State {
  Compression Method = Compression::None;
  // Starts true, so input with no bytes at all counts as complete. If it is false once the input
  // has run out, the data was cut off inside a frame or member.
  bool Boundary = true;  // between frames or members
#if GROUPSYNTH_HAVE_ZSTD
  ZSTD_DCtx* Zstd = nullptr;
#endif
#if GROUPSYNTH_HAVE_ZLIB
  z_stream Zlib{};
  bool ZlibReady = false;
#endif

  ~State() {
#if GROUPSYNTH_HAVE_ZSTD
    ZSTD_freeDCtx(Zstd);
#endif
#if GROUPSYNTH_HAVE_ZLIB
    if (ZlibReady) inflateEnd(&Zlib);
#endif
  }

  Status DecompressZstd(const char* input, std::size_t inputSize, char* out,
                        std::size_t outCapacity, std::size_t& used,
                        std::size_t& produced);
  Status DecompressGzip(const char* input, std::size_t inputSize, char* out,
                        std::size_t outCapacity, std::size_t& used,
                        std::size_t& produced);
};

Status StreamDecompressor::State::DecompressZstd(
    const char* input, std::size_t inputSize, char* out,
    std::size_t outCapacity, std::size_t& used, std::size_t& produced) {
#if GROUPSYNTH_HAVE_ZSTD
  if (Zstd == nullptr) {
    Zstd = ZSTD_createDCtx();
    if (Zstd == nullptr) {
      return Status::Failure(StatusCode::OutOfMemory, "out of memory");
    }
  }
  ZSTD_inBuffer in{input, inputSize, 0};
  ZSTD_outBuffer to{out, outCapacity, 0};
  // Frames follow each other: at the end of one the next call starts the
  // next. A return of 0 means a frame is complete and flushed.
  while (in.pos < in.size && to.pos < to.size) {
    // The result is 0 at the end of a frame and otherwise a hint for the next input size, of which
    // only "not 0" is used. The loop stops when the input is used up or the output is full,
    // whichever comes first.
    const std::size_t hint = ZSTD_decompressStream(Zstd, &to, &in);
    if (ZSTD_isError(hint)) {
      return Status::Failure(StatusCode::InvalidData, ZSTD_getErrorName(hint));
    }
    Boundary = hint == 0;
  }
  // The decoder can take in its last input and still hold decoded bytes because `out` was full. A
  // call with inputSize 0 and fresh room fetches them. At a boundary this is skipped, since
  // another call would begin a new frame and turn Boundary false.
  if (in.size == 0 && !Boundary) {
    // Output the frame still holds from an earlier call.
    const std::size_t hint = ZSTD_decompressStream(Zstd, &to, &in);
    if (ZSTD_isError(hint)) {
      return Status::Failure(StatusCode::InvalidData, ZSTD_getErrorName(hint));
    }
    Boundary = hint == 0;
  }
  used = in.pos;
  produced = to.pos;
  return Status::Success();
#else
  (void)input;
  (void)inputSize;
  (void)out;
  (void)outCapacity;
  (void)used;
  (void)produced;
  return Status::Failure(StatusCode::InvalidArgument,
                         DescribeMissingCompression(Compression::Zstd));
#endif
}

Status StreamDecompressor::State::DecompressGzip(
    const char* input, std::size_t inputSize, char* out,
    std::size_t outCapacity, std::size_t& used, std::size_t& produced) {
#if GROUPSYNTH_HAVE_ZLIB
  if (!ZlibReady) {
    // 15 + 16: gzip members only, with any window up to 2^15 bytes.
    if (inflateInit2(&Zlib, 15 + 16) != Z_OK) {
      return Status::Failure(StatusCode::OutOfMemory, "out of memory");
    }
    ZlibReady = true;
  }
  // The pointers are set anew on each call, so the caller may reuse its buffers in between;
  // inflate keeps the history it needs in its own window.
  Zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
  Zlib.avail_in = static_cast<uInt>(inputSize);
  Zlib.next_out = reinterpret_cast<Bytef*>(out);
  Zlib.avail_out = static_cast<uInt>(outCapacity);
  // Handles several members in one call. With members of 30 and 20 bytes in a 50-byte input, the
  // first Z_STREAM_END leaves avail_in at 20, so the stream is reset and the second member
  // decoded; then avail_in is 0 and the loop ends with Boundary true and used = 50.
  for (;;) {
    if (Boundary) {
      // A member ended; the next byte, if any, begins the next one.
      if (Zlib.avail_in == 0) break;
      // Done only once a further byte is present. Resetting right at Z_STREAM_END would leave
      // Boundary false after the last member, and complete data would look cut off.
      inflateReset(&Zlib);
      Boundary = false;
    }
    const int status = inflate(&Zlib, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      Boundary = true;
      continue;
    }
    if (status == Z_OK) {
      // An exhausted input or a full output ends the call without an error, and the next call
      // resumes inside the same member.
      if (Zlib.avail_in == 0 || Zlib.avail_out == 0) break;
      continue;
    }
    if (status == Z_BUF_ERROR) break;  // needs more input or room
    // zlib's own message is preferred; the fixed texts serve the cases where it sets none.
    return Status::Failure(status == Z_MEM_ERROR ? StatusCode::OutOfMemory
                                                 : StatusCode::InvalidData,
                           Zlib.msg != nullptr     ? Zlib.msg
                           : status == Z_MEM_ERROR ? "out of memory"
                                                   : "not gzip data");
  }
  used = inputSize - Zlib.avail_in;
  produced = outCapacity - Zlib.avail_out;
  return Status::Success();
#else
  (void)input;
  (void)inputSize;
  (void)out;
  (void)outCapacity;
  (void)used;
  (void)produced;
  return Status::Failure(StatusCode::InvalidArgument,
                         DescribeMissingCompression(Compression::Gzip));
#endif
}

StreamDecompressor::StreamDecompressor(Compression method) : state_(new State) {
  state_->Method = method;
}

StreamDecompressor::~StreamDecompressor() = default;

Status StreamDecompressor::Decompress(const char* input, std::size_t inputSize,
                                      char* out, std::size_t outCapacity,
                                      std::size_t& used,
                                      std::size_t& produced) {
  // Set before the work, and changed by the two methods only on success, so a failed call reports
  // 0 for both even if some bytes already reached `out`.
  used = produced = 0;
  return state_->Method == Compression::Zstd
             ? state_->DecompressZstd(input, inputSize, out, outCapacity, used,
                                      produced)
             : state_->DecompressGzip(input, inputSize, out, outCapacity, used,
                                      produced);
}

// Meaningful for detecting cut-off data only after all input has been passed in and all output
// fetched; in the middle of a stream false is normal.
bool StreamDecompressor::AtBoundary() const { return state_->Boundary; }

}  // namespace groupsynth
