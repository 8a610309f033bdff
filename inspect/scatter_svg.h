// A scatter plot of two value columns of a group file as a self-contained
// SVG document: both axes from 0 to 100 with a tick and a label every 10, a
// dot for each plain row, and for a range row a segment from the range's low
// to its high end (horizontal when column 1 is on the x axis, vertical when
// it is on the y axis). The title gives the file name, the row count and the
// correlation of the two columns.
//
// Large files are thinned by a stride s: the rows 1, 1 + s, 1 + 2s ... are
// drawn, at most MaxPlotRows of them, the same rows every time. The title
// then says how many rows are shown. When the row count is known before the
// first row (a file read twice), s = ChooseStride(rows). When it is not (a
// pipe, read once), the plot starts with s = 1 and doubles s each time more
// than MaxPlotRows marks are kept, dropping the marks off the new stride; s
// ends as the smallest power of two that draws at most MaxPlotRows rows, so
// the same input always gives the same picture.
//
// The document holds the marks in two groups that a reader can count:
//   <g id="points"> one <circle> per plain row drawn </g>
//   <g id="ranges"> one <line> per range row drawn </g>
// and nothing else uses <circle>. Its size is bounded by MaxPlotRows marks,
// whatever the size of the file.
//
// With a skyline overlay (--skyline), the skyline rows are drawn in a colour
// of their own, on top, in two more groups:
//   <g id="skyline"> one <circle> per plain skyline row drawn </g>
//   <g id="skyline-ranges"> one <line> per skyline range row drawn </g>
// and left out of "points" and "ranges"; a legend below the plot names the
// colours. The skyline rows are thinned on their own, every s-th skyline
// row with s = ChooseStride(skyline rows), so that a small skyline is drawn
// whole however large the file: at most 2 x MaxPlotRows marks in all.
#ifndef GROUPSYNTH_INSPECT_SCATTER_SVG_H_
#define GROUPSYNTH_INSPECT_SCATTER_SVG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "read/group_line.h"

namespace groupsynth {

inline constexpr std::int64_t MaxPlotRows = 20000;

// A mark of a drawn row, in data values: a dot at (X1, Y1), or a segment
// from (X1, Y1) to (X2, Y2).
struct PlotMark {
  std::int64_t Row = 0;
  double X1 = 0.0;
  double Y1 = 0.0;
  double X2 = 0.0;
  double Y2 = 0.0;
};

struct ScatterPlot {
  std::int32_t ColumnX = 1;  // value columns, counted from 1
  std::int32_t ColumnY = 2;
  std::int64_t Stride = 1;
  bool Widening = false;             // Stride doubles past MaxPlotRows marks
  std::vector<PlotMark> PointMarks;  // one per plain row drawn
  std::vector<PlotMark> RangeMarks;  // one per range row drawn
};

// The skyline drawn over a plot.
struct SkylineOverlay {
  // The skyline rows, zero-based and ascending; their marks in the plot
  // itself are left out. Not owned.
  const std::vector<std::int64_t>* Rows = nullptr;
  std::int64_t Stride = 1;           // every Stride-th skyline row is drawn
  std::vector<PlotMark> PointMarks;  // the skyline rows drawn
  std::vector<PlotMark> RangeMarks;
};

// Adds the mark of row `number` to `points` or, for a range row (`isRange`,
// with its ends `low` and `high`) with column 1 on an axis, to `ranges`;
// `x` and `y` are the row's values in the plotted columns.
void AddRowMark(const ScatterPlot& plot, std::int64_t number, bool isRange,
                double low, double high, double x, double y,
                std::vector<PlotMark>& points, std::vector<PlotMark>& ranges);

// The smallest stride that draws at most MaxPlotRows of `rows` rows:
// ceil(rows / MaxPlotRows), at least 1.
std::int64_t ChooseStride(std::int64_t rows);

// Starts a plot with a fixed stride, for a file whose row count is known.
// REQUIRES: columnX != columnY, both >= 1, stride >= 1
void StartScatterPlot(ScatterPlot& plot, std::int32_t columnX,
                      std::int32_t columnY, std::int64_t stride);

// Starts a plot whose stride widens as rows come, for a file read once.
// REQUIRES: columnX != columnY, both >= 1
void StartWideningScatterPlot(ScatterPlot& plot, std::int32_t columnX,
                              std::int32_t columnY);

// Draws `line` when its row is on the stride.
// REQUIRES: the line has both plotted columns; lines in order of their rows
void AddToScatterPlot(ScatterPlot& plot, const GroupLine& line);

// The whole document. `rows` is the file's row count; `haveCorrelation`
// tells whether `correlation` is defined; `skyline`, when set, is drawn
// over the plot.
std::string FinishScatterPlot(const ScatterPlot& plot,
                              std::string_view fileName, std::int64_t rows,
                              bool haveCorrelation, double correlation,
                              const SkylineOverlay* skyline = nullptr);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_SCATTER_SVG_H_
