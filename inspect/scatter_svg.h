// A scatter plot of two value columns of a group file as a self-contained
// SVG document: both axes from 0 to 100 with a tick and a label every 10, a
// dot for each plain row, and for a range row a segment from the range's low
// to its high end (horizontal when column 1 is on the x axis, vertical when
// it is on the y axis). The title gives the file name, the row count and the
// correlation of the two columns.
//
// Large files are thinned by a fixed stride: with s = ChooseStride(rows),
// the rows 1, 1 + s, 1 + 2s ... are drawn, at most MaxPlotRows of them, the
// same rows every time. The title then says how many rows are shown.
//
// The document holds the marks in two groups that a reader can count:
//   <g id="points"> one <circle> per plain row drawn </g>
//   <g id="ranges"> one <line> per range row drawn </g>
// and nothing else uses <circle>. Its size is bounded by MaxPlotRows marks,
// whatever the size of the file.
//
// With the skyline given (sorted zero-based row indices), the skyline rows
// are drawn in a colour of their own, on top, in two more groups:
//   <g id="skyline"> one <circle> per plain skyline row drawn </g>
//   <g id="skyline-ranges"> one <line> per skyline range row drawn </g>
// and not in "points" or "ranges"; a legend below the plot names the
// colours. The skyline rows are thinned on their own: every s-th skyline
// row, s = ChooseStride(skyline rows), so that a small skyline is drawn
// whole however large the file; at most 2 x MaxPlotRows marks in all.
#ifndef GROUPSYNTH_INSPECT_SCATTER_SVG_H_
#define GROUPSYNTH_INSPECT_SCATTER_SVG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/group_line.h"

namespace groupsynth {

inline constexpr std::int64_t MaxPlotRows = 20000;

struct ScatterPlot {
  std::int32_t ColumnX = 1;  // value columns, counted from 1
  std::int32_t ColumnY = 2;
  std::int64_t Stride = 1;
  std::int64_t Points = 0;  // marks drawn so far
  std::int64_t Segments = 0;
  std::string PointMarks;  // the <circle> elements
  std::string RangeMarks;  // the <line> elements
  // The skyline's rows, when marked; not owned.
  const std::vector<std::int64_t>* Skyline = nullptr;
  std::int64_t SkylineStride = 1;
  std::size_t NextSkyline = 0;  // the first skyline row not yet passed
  std::int64_t SkylineDrawn = 0;
  std::string SkylineMarks;       // <circle> elements
  std::string SkylineRangeMarks;  // <line> elements
};

// The smallest stride that draws at most MaxPlotRows of `rows` rows:
// ceil(rows / MaxPlotRows), at least 1.
std::int64_t ChooseStride(std::int64_t rows);

// REQUIRES: columnX != columnY, both >= 1, stride >= 1; `skyline`, when
//           set, sorted and alive until the plot is finished
void StartScatterPlot(ScatterPlot& plot, std::int32_t columnX,
                      std::int32_t columnY, std::int64_t stride,
                      const std::vector<std::int64_t>* skyline = nullptr);

// Draws `line` when its row is on the stride (or on the skyline's).
// REQUIRES: lines added in file order
// REQUIRES: the line has both plotted columns
void AddToScatterPlot(ScatterPlot& plot, const GroupLine& line);

// The whole document. `rows` is the file's row count; `haveCorrelation`
// tells whether `correlation` is defined.
std::string FinishScatterPlot(const ScatterPlot& plot,
                              std::string_view fileName, std::int64_t rows,
                              bool haveCorrelation, double correlation);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_SCATTER_SVG_H_
