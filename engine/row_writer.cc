#include "engine/row_writer.h"

#include "generate/jitter.h"
#include "output/group_row.h"
#include "output/npy_row.h"
#include "output/row_block.h"
#include "output/row_format.h"
#include "random/draw_cursor.h"

namespace groupsynth {

namespace {

// Output of about this many bytes per block of rows: large enough that a
// write and the hand-over between threads cost little, small enough that a
// block's draws, rows and text stay in a core's cache (1 MiB of L2 here)
// beside the 256 KiB table of draw fractions. Twice as large costs half as
// much again in formatting.
constexpr std::int64_t BlockBytes = std::int64_t{1} << 18;

std::int64_t CountRowsPerBlock(const GroupRequest& request) {
  if (request.Tuning.RowsPerBlock > 0) return request.Tuning.RowsPerBlock;
  // A row of npy is its doubles, shorter than a line of text.
  const std::int64_t row =
      request.Format == RowFormat::Npy
          ? static_cast<std::int64_t>(MeasureNpyRow(request.Run.ValuesPerRow))
          : MeasureTypicalLine(request.Run.ValuesPerRow);
  return std::clamp<std::int64_t>(BlockBytes / row, 1, 65536);
}

}  // namespace

RowWriter::RowWriter(const GroupRequest& request, GroupSink& sink)
    : request_(request),
      sink_(sink),
      rangeRows_(
          CountRangeRows(request.Run.Amount, request.Run.RangePercentage)),
      rowsPerBlock_(CountRowsPerBlock(request)) {}

void CompressSlotText(CompressionChoice choice, RowSlot& slot) {
  if (slot.Compressor == nullptr) {
    slot.Compressor = std::make_unique<BlockCompressor>(choice);
  }
  const Status compressed = slot.Compressor->Compress(
      std::string_view(slot.Text.Data.get(), slot.Text.Size), slot.Frame);
  if (!compressed.IsOk()) {
    slot.Fault = compressed.Message();
    slot.Frame = {};
  }
}

void RowWriter::CountRowsWritten(std::int64_t rows) const {
  StopIfCancelled(request_.Observer);
  if (request_.Observer.RowsWritten != nullptr) {
    request_.Observer.RowsWritten->fetch_add(rows, std::memory_order_relaxed);
  }
}

bool RowWriter::WriteFileStart() {
  const std::int64_t begin = request_.Part.FirstRow;
  const std::int64_t end =
      request_.Part.EndRow < 0 ? request_.Run.Amount : request_.Part.EndRow;
  const std::string start =
      FormatFileStart(request_.Format, end - begin, request_.Part.FirstPart,
                      request_.Run.ValuesPerRow);
  std::string_view bytes = start;
  // Compressed, what stands before the rows is a frame of its own; a part
  // of no rows and no header gets an empty frame, so that every compressed
  // output is a valid stream.
  std::unique_ptr<BlockCompressor> compressor;
  if (request_.Compress.Method != Compression::None &&
      (!start.empty() || end == begin)) {
    compressor = std::make_unique<BlockCompressor>(request_.Compress);
    const Status compressed = compressor->Compress(start, bytes);
    if (!compressed.IsOk()) {
      error_ = compressed.Message();
      return false;
    }
  }
  if (!Appended(bytes)) return false;
  offset_ += bytes.size();
  return true;
}

bool RowWriter::Appended(std::string_view bytes) {
  Status status = sink_.Append(bytes);
  if (status.IsOk()) return true;
  error_ = status.Message();
  return false;
}

bool RowWriter::WriteTableRows(const GroupTable& table, std::int64_t tableFirst,
                               DrawProducer& jitter, std::int64_t begin,
                               std::int64_t end) {
  const std::int32_t D = request_.Run.ValuesPerRow;
  const auto fill = [&](RowSlot& slot) {
    slot.Values = RowOf(table, slot.First - tableFirst);
    FillJitterDraws(
        jitter, slot.First, slot.Count, rangeRows_, D,
        [&](std::int64_t i, double* x) {
          const double* row = RowOf(table, i - tableFirst);
          x[0] = row[0];
          x[1] = row[1];
        },
        slot.JitterDraws);
  };
  const auto format = [&](RowSlot& slot) {
    DrawCursor cursor{slot.JitterDraws.data()};
    FormatGroupRows(request_.Format, {slot.First, slot.Count, rangeRows_, D},
                    slot.Values, cursor, slot.Text);
  };
  return WriteBlocks(begin, end, fill, format);
}

}  // namespace groupsynth
