// The writing pass: blocks of rows formatted with their jitter draws and
// written to the sink, with exactly the bytes of WriteGroupRow row by row.
// The only pass of E (engine/equal_rows.h) and the last pass of C and A.
//
// A block's jitter draws are one stretch of the sequence whose length is
// known before it is formatted (generate/jitter.h), so the producer hands
// each block its stretch and the blocks are formatted on any thread. The
// calling thread writes the blocks in order, each as soon as it is
// formatted, while the workers format the next ones: it waits only on the
// next block's slot and the workers on a free one, so that no hand-over
// wakes a thread that cannot act on it. One writer appending in order is
// also the fastest way into a file: workers that each wrote their own block
// at its offset (pwrite) took turns at the file's lock (the measurement is in
// docs/performance.md).
#ifndef GROUPSYNTH_ENGINE_ROW_WRITER_H_
#define GROUPSYNTH_ENGINE_ROW_WRITER_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/compression.h"
#include "engine/block_pipeline.h"
#include "engine/group_pipeline.h"
#include "engine/group_sink.h"
#include "generate/distributions.h"
#include "output/text_buffer.h"
#include "random/draw_producer.h"

namespace groupsynth {

// One block of rows on its way to the sink.
struct RowSlot {
  std::int64_t First = 0;  // first row of the block
  std::int64_t Count = 0;
  const double* Values = nullptr;          // C, A: the block's rows
  std::vector<std::uint16_t> RowDraws;     // E: the rows' own draws
  std::vector<std::uint16_t> JitterDraws;  // the block's jitter stretch
  std::vector<double> Rows;                // E: the block's rows
  TextBuffer Text;
  // With Request().Compress: the slot's compressor, made on first use, and
  // Text compressed as one frame (or why that failed).
  std::unique_ptr<BlockCompressor> Compressor;
  std::string_view Frame;
  std::string Fault;
};

// Compresses slot.Text into slot.Frame with the slot's compressor (made on
// first use); on failure sets slot.Fault.
void CompressSlotText(CompressionChoice choice, RowSlot& slot);

// Writes the rows of one run to one sink, pass after pass: the bytes of each
// pass follow those of the one before.
class RowWriter {
 public:
  RowWriter(const GroupRequest& request, GroupSink& sink);

  const GroupRequest& Request() const { return request_; }
  // The number of range rows of the run.
  std::int64_t RangeRows() const { return rangeRows_; }
  // Why the last write failed.
  const std::string& Error() const { return error_; }

  // Writes what stands before the rows, the header of the request's format
  // (output/row_format.h) for rows [FirstRow, EndRow), and moves on past it.
  // Called once, before the first block, when the rows are sure to follow,
  // so that a run that fails before writing leaves standard output empty.
  bool WriteFileStart();

  // Writes rows [begin, end) in blocks. fill(slot) is called in order on one
  // thread with slot.First and slot.Count set; it puts the block's rows and
  // its jitter draws in the slot. format(slot) formats them into slot.Text,
  // on any thread. Returns false when a write failed (the file is then
  // abandoned, Error says why).
  template <class Fill, class Format>
  bool WriteBlocks(std::int64_t begin, std::int64_t end, Fill fill,
                   Format format);

  // C and A: rows [begin, end), held in `table` whose row 0 is row
  // `tableFirst`. `jitter` stands where row begin's jitter draws begin, and
  // is moved past row end - 1's.
  bool WriteTableRows(const GroupTable& table, std::int64_t tableFirst,
                      DrawProducer& jitter, std::int64_t begin,
                      std::int64_t end);

 private:
  template <class Produce, class Format>
  bool WriteInOrder(std::vector<RowSlot>& slots, Produce produce,
                    Format format);
  // Adds to the request's RowsWritten; stops the run when it is cancelled.
  void CountRowsWritten(std::int64_t rows) const;
  // Appends the bytes to the sink; on failure keeps the reason in error_.
  bool Appended(std::string_view bytes);

  const GroupRequest& request_;
  GroupSink& sink_;
  const std::int64_t rangeRows_;
  const std::int64_t rowsPerBlock_;
  std::uint64_t offset_ = 0;  // bytes written to the sink so far
  std::string error_;
};

template <class Fill, class Format>
bool RowWriter::WriteBlocks(std::int64_t begin, std::int64_t end, Fill fill,
                            Format format) {
  std::vector<RowSlot> slots(CountPipelineSlots(request_.Tuning.Threads));
  // Block k is rows [begin + k * rowsPerBlock_, ...), the last one shorter.
  const auto produce = [&](RowSlot& slot, std::int64_t k) {
    slot.First = begin + k * rowsPerBlock_;
    if (slot.First >= end) return false;
    slot.Count = std::min(rowsPerBlock_, end - slot.First);
    fill(slot);
    return true;
  };
  return WriteInOrder(slots, produce, format);
}

template <class Produce, class Format>
bool RowWriter::WriteInOrder(std::vector<RowSlot>& slots, Produce produce,
                             Format format) {
  bool written = true;
  const bool compress = request_.Compress.Method != Compression::None;
  // The worker that formats a block compresses it, while its text is still
  // in that core's cache; the frames are written in order like the text.
  const auto work = [&](RowSlot& slot) {
    slot.Text.Size = 0;
    format(slot);
    if (compress) CompressSlotText(request_.Compress, slot);
  };
  const auto consume = [&](RowSlot& slot, std::int64_t) {
    if (!slot.Fault.empty()) {
      error_ = slot.Fault;
      return written = false;
    }
    const std::string_view bytes =
        compress ? slot.Frame
                 : std::string_view(slot.Text.Data.get(), slot.Text.Size);
    written = Appended(bytes);
    if (written) {
      offset_ += bytes.size();
      CountRowsWritten(slot.Count);
    }
    return written;
  };
  RunBlockPipeline(request_.Tuning.Threads, slots, produce, work, consume);
  return written;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_ROW_WRITER_H_
