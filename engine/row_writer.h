// The writing pass: blocks of rows formatted with their jitter draws and
// written to the sink, with exactly the bytes of WriteGroupRow row by row.
// The only pass of E (engine/equal_rows.h) and the last pass of C and A.
//
// A block's jitter draws are one stretch of the sequence whose length is
// known before it is formatted (generate/jitter.h), so the producer hands
// each block its stretch and the blocks are formatted on any thread. Into a
// placeable sink (a regular file written through its temporary file) each
// worker writes the block it formatted at the offset the sizes of the
// earlier blocks give, several at once; into memory or a file that cannot
// seek, the calling thread writes the blocks in order.
#ifndef GROUPSYNTH_ENGINE_ROW_WRITER_H_
#define GROUPSYNTH_ENGINE_ROW_WRITER_H_

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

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
};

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
  bool WritePlaced(std::vector<RowSlot>& slots, Produce produce, Format format);
  template <class Produce, class Format>
  bool WriteInOrder(std::vector<RowSlot>& slots, Produce produce,
                    Format format);
  void CountRowsWritten(std::int64_t rows) const;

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
  std::vector<RowSlot> slots(CountPipelineSlots(request_.Threads));
  // Block k is rows [begin + k * rowsPerBlock_, ...), the last one shorter.
  const auto produce = [&](RowSlot& slot, std::int64_t k) {
    slot.First = begin + k * rowsPerBlock_;
    if (slot.First >= end) return false;
    slot.Count = std::min(rowsPerBlock_, end - slot.First);
    fill(slot);
    return true;
  };
  if (sink_.IsPlaceable()) return WritePlaced(slots, produce, format);
  return WriteInOrder(slots, produce, format);
}

template <class Produce, class Format>
bool RowWriter::WritePlaced(std::vector<RowSlot>& slots, Produce produce,
                            Format format) {
  // The file system takes such writes one at a time; at most two workers are
  // let in at once, one writing and one ready to follow, so that the rest
  // sleep instead of spinning in the kernel on the file's lock.
  std::counting_semaphore<2> writers(2);
  std::mutex failure;
  bool written = true;
  const auto measure = [&](RowSlot& slot) -> std::uint64_t {
    slot.Text.Size = 0;
    format(slot);
    return slot.Text.Size;
  };
  const std::uint64_t base = offset_;
  const auto place = [&](RowSlot& slot, std::int64_t,
                         std::uint64_t blockOffset) {
    std::string reason;
    writers.acquire();
    const bool ok = sink_.WriteAt(slot.Text, base + blockOffset, reason);
    writers.release();
    if (ok) {
      CountRowsWritten(slot.Count);
      return true;
    }
    std::lock_guard<std::mutex> lock(failure);
    if (written) error_ = reason;
    written = false;
    return false;
  };
  offset_ +=
      RunPlacedBlockPipeline(request_.Threads, slots, produce, measure, place);
  if (!written) sink_.Abandon();
  return written;
}

template <class Produce, class Format>
bool RowWriter::WriteInOrder(std::vector<RowSlot>& slots, Produce produce,
                             Format format) {
  bool written = true;
  const auto work = [&](RowSlot& slot) {
    slot.Text.Size = 0;
    format(slot);
  };
  const auto consume = [&](RowSlot& slot, std::int64_t) {
    written = sink_.Append(slot.Text, error_);
    if (written) {
      offset_ += slot.Text.Size;
      CountRowsWritten(slot.Count);
    }
    return written;
  };
  RunBlockPipeline(request_.Threads, slots, produce, work, consume);
  return written;
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_ENGINE_ROW_WRITER_H_
