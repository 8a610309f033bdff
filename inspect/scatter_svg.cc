/*
 * Turns rows into marks held in data values and, at the end, writes them out as one SVG string. A
 * plot is started with a fixed or a widening stride, rows are added in order, and
 * FinishScatterPlot then appends heading, grid, labels, marks and, if given, the skyline; later
 * elements paint over earlier ones. The plot's rows are thinned as they arrive, so finishing only
 * leaves out the marks that belong to the overlay and counts what is shown.
 */
#include "inspect/scatter_svg.h"

#include <algorithm>
#include <cstdio>

#include "inspect/group_summary.h"
#include "inspect/text_escape.h"

namespace groupsynth {

namespace {

// Page layout, in SVG user units. The plot area is a square of PlotSize
// whose top left corner is (PlotLeft, PlotTop); data value v lies
// v * PlotSize / 100 from the area's left or bottom edge.
constexpr double PageWidth = 640;
constexpr double PageHeight = 690;
constexpr double PlotLeft = 90;
constexpr double PlotTop = 100;
constexpr double PlotSize = 520;
constexpr double TickLength = 5;
// Marks a little outside the plot area (values between 100 and 100.05, say)
// are still drawn; the clip only keeps far-off values off the labels.
constexpr double ClipMargin = 6;
// With a skyline overlay, the page grows by a strip for the legend.
constexpr double LegendHeight = 30;
constexpr const char* SkylineColour = "#d7191c";

// One data unit is 5.2 page units: 0 lands at x = 90, 50 at 350 and 100 at 610.
double MapX(double v) { return PlotLeft + v * (PlotSize / 100.0); }
// SVG's y grows downwards, so the value is taken off the bottom edge: 0 lands at y = 620 and 100
// at y = 100.
double MapY(double v) { return PlotTop + PlotSize - v * (PlotSize / 100.0); }

// Appends printf-style text; every use here is short.
template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args) {
  char text[256];
  const int length = std::snprintf(text, sizeof text, format, args...);
  out.append(text, static_cast<std::size_t>(length));
}

// A line from (x1, y1) to (x2, y2), in page units.
void AppendLine(std::string& svg, double x1, double y1, double x2, double y2) {
  AppendFormat(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
               x1, y1, x2, y2);
}

// Doubles the stride and drops the marks that are off the new one.
void WidenStride(ScatterPlot& plot) {
  // Doubling means that the rows of the new stride are all among those of the old one: stride 2
  // keeps 1, 3, 5, 7, 9 and stride 4 needs 1, 5, 9. A factor that is not a whole number would ask
  // for rows already dropped.
  plot.Stride *= 2;
  const auto offStride = [&](const PlotMark& mark) {
    return (mark.Row - 1) % plot.Stride != 0;
  };
  std::erase_if(plot.PointMarks, offStride);
  std::erase_if(plot.RangeMarks, offStride);
}

// The facts line: rows and correlation.
std::string DescribeFacts(const ScatterPlot& plot, std::int64_t rows,
                          bool haveCorrelation, double correlation) {
  std::string facts = std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                      ", correlation of columns " +
                      std::to_string(plot.ColumnX) + " and " +
                      std::to_string(plot.ColumnY) + ": ";
  if (haveCorrelation) {
    AppendFormat(facts, "%.4f", correlation);
  } else if (std::max(plot.ColumnX, plot.ColumnY) > MaxCorrelationColumns) {
    facts +=
        "not worked out past column " + std::to_string(MaxCorrelationColumns);
  } else {
    facts += "not defined";
  }
  return facts;
}

// Whether the plot's own mark of a row gives way to the skyline's.
bool OnSkyline(const SkylineOverlay* skyline, const PlotMark& mark) {
  // Marks count rows from 1 and the skyline from 0, so the mark of row 5 is looked up as 4. The
  // binary search relies on Rows being ascending. Without an overlay no mark gives way.
  return skyline != nullptr &&
         std::binary_search(skyline->Rows->begin(), skyline->Rows->end(),
                            mark.Row - 1);
}

// How the rows were thinned; empty when every row is drawn.
std::string DescribeThinning(const ScatterPlot& plot, std::int64_t rows,
                             const SkylineOverlay* skyline) {
  if (plot.Stride == 1) return "";
  // Counts each drawn row once. A mark that gives way to the skyline is not counted here, and the
  // overlay's marks, thinned by their own stride, are added afterwards: 10 marks with 2 of them on
  // the skyline, and 5 overlay marks, give 8 + 5 = 13.
  std::size_t shown = 0;
  for (const auto* marks : {&plot.PointMarks, &plot.RangeMarks}) {
    for (const PlotMark& mark : *marks)
      shown += OnSkyline(skyline, mark) ? 0 : 1;
  }
  if (skyline != nullptr) {
    shown += skyline->PointMarks.size() + skyline->RangeMarks.size();
  }
  return "thinned to 1 row in " + std::to_string(plot.Stride) + ": " +
         std::to_string(shown) + " of " + std::to_string(rows) + " rows shown";
}

// The notes line: the thinning and what the segments are.
std::string DescribeNotes(const ScatterPlot& plot,
                          const std::string& thinning) {
  std::string notes = thinning;
  if (!plot.RangeMarks.empty()) {
    if (!notes.empty()) notes += "; ";
    // AddRowMark makes range marks only when column 1 is plotted, so if it is not on the x axis it
    // is on the y axis.
    notes += plot.ColumnX == 1 ? "horizontal" : "vertical";
    notes += " segments: column 1 ranges, low to high";
  }
  return notes;
}

// The document's start, its title, the white page and the heading: the file
// name, the facts and the notes.
void AppendHeading(std::string& svg, std::string_view fileName,
                   const std::string& facts, const std::string& thinning,
                   const std::string& notes, double pageHeight) {
  svg +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  AppendFormat(svg,
               " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
               PageWidth, pageHeight, PageWidth, pageHeight);
  svg += "<title>";
  // A file name may hold characters that XML reserves, so it is escaped here and in the heading
  // below. The facts and notes are built from numbers and fixed words and go in as they are.
  AppendXmlEscaped(svg, fileName);
  svg += ": " + facts;
  if (!thinning.empty()) svg += "; " + thinning;
  svg += "</title>\n";
  AppendFormat(svg, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n",
               PageWidth, pageHeight);
  svg +=
      "<g font-family=\"sans-serif\" text-anchor=\"middle\" fill=\"black\">\n";
  AppendFormat(svg,
               "<text x=\"%.0f\" y=\"30\" font-size=\"16\" "
               "font-weight=\"bold\">",
               PageWidth / 2);
  AppendXmlEscaped(svg, fileName);
  svg += "</text>\n";
  AppendFormat(svg, "<text x=\"%.0f\" y=\"54\" font-size=\"13\">",
               PageWidth / 2);
  svg += facts + "</text>\n";
  if (!notes.empty()) {
    AppendFormat(svg, "<text x=\"%.0f\" y=\"74\" font-size=\"12\">",
                 PageWidth / 2);
    svg += notes + "</text>\n";
  }
  svg += "</g>\n";
}

// The grid every 10, and the axes' frame with a tick every 10.
void AppendGridAndAxes(std::string& svg) {
  svg += "<g id=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  // Runs from 10 to 90 only, because the lines at 0 and 100 are the sides of the frame drawn
  // below.
  for (int v = 10; v < 100; v += 10) {
    AppendLine(svg, MapX(v), MapY(0), MapX(v), MapY(100));
    AppendLine(svg, MapX(0), MapY(v), MapX(100), MapY(v));
  }
  svg +=
      "</g>\n<g id=\"axes\" stroke=\"black\" stroke-width=\"1\" "
      "fill=\"none\">\n";
  AppendFormat(svg,
               "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
               "height=\"%.2f\"/>\n",
               PlotLeft, PlotTop, PlotSize, PlotSize);
  for (int v = 0; v <= 100; v += 10) {
    // Ticks point out of the frame: down from y = 620 to 625, and left from x = 90 to 85.
    AppendLine(svg, MapX(v), MapY(0), MapX(v), MapY(0) + TickLength);
    AppendLine(svg, MapX(0) - TickLength, MapY(v), MapX(0), MapY(v));
  }
  svg += "</g>\n";
}

// The ticks' numbers and the axes' titles.
void AppendLabels(std::string& svg, const ScatterPlot& plot) {
  svg +=
      "<g id=\"labels\" font-family=\"sans-serif\" "
      "font-size=\"12\" fill=\"black\">\n";
  for (int v = 0; v <= 100; v += 10) {
    AppendFormat(svg,
                 "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%d"
                 "</text>\n",
                 MapX(v), MapY(0) + TickLength + 14, v);
    // A text's y is its baseline, so the 4 units added lower the number until its digits are about
    // centred on the tick.
    AppendFormat(svg,
                 "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\">%d"
                 "</text>\n",
                 MapX(0) - TickLength - 3, MapY(v) + 4, v);
  }
  AppendFormat(svg,
               "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" "
               "font-size=\"13\">column %d</text>\n",
               PlotLeft + PlotSize / 2, MapY(0) + 48, plot.ColumnX);
  // The rotation is about the text's own anchor, (40, 360), so the title stays centred on the axis
  // and reads upwards. Moving the text means changing both pairs of coordinates.
  AppendFormat(svg,
               "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" "
               "font-size=\"13\" transform=\"rotate(-90 %.2f %.2f)\">"
               "column %d</text>\n",
               PlotLeft - 50, PlotTop + PlotSize / 2, PlotLeft - 50,
               PlotTop + PlotSize / 2, plot.ColumnY);
  svg += "</g>\n";
}

// The clip of the plot area, the segments, then the dots above them; the
// skyline's rows are left to the overlay.
void AppendMarks(std::string& svg, const ScatterPlot& plot,
                 const SkylineOverlay* skyline) {
  // The clip spans x from 84 to 616 and y from 94 to 626. The groups in AppendSkyline refer to it
  // by the same id, so the id has to change in both methods together.
  AppendFormat(svg,
               "<clipPath id=\"plot-area\"><rect x=\"%.2f\" y=\"%.2f\" "
               "width=\"%.2f\" height=\"%.2f\"/></clipPath>\n",
               PlotLeft - ClipMargin, PlotTop - ClipMargin,
               PlotSize + 2 * ClipMargin, PlotSize + 2 * ClipMargin);
  svg +=
      "<g id=\"ranges\" stroke=\"#d95f02\" stroke-width=\"1\" "
      "stroke-linecap=\"round\" stroke-opacity=\"0.55\" "
      "clip-path=\"url(#plot-area)\">\n";
  for (const PlotMark& mark : plot.RangeMarks) {
    if (OnSkyline(skyline, mark)) continue;
    AppendLine(svg, MapX(mark.X1), MapY(mark.Y1), MapX(mark.X2), MapY(mark.Y2));
  }
  svg +=
      "</g>\n<g id=\"points\" fill=\"#1b5e9e\" fill-opacity=\"0.6\" "
      "clip-path=\"url(#plot-area)\">\n";
  for (const PlotMark& mark : plot.PointMarks) {
    if (OnSkyline(skyline, mark)) continue;
    AppendFormat(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"1.6\"/>\n",
                 MapX(mark.X1), MapY(mark.Y1));
  }
  svg += "</g>\n";
}

// The skyline's marks on top of the others (the dots a little larger, to
// stand out of a dense cloud), and the legend below the plot.
void AppendSkyline(std::string& svg, const SkylineOverlay& skyline) {
  AppendFormat(svg,
               "<g id=\"skyline-ranges\" stroke=\"%s\" stroke-width=\"1.5\" "
               "stroke-linecap=\"round\" clip-path=\"url(#plot-area)\">\n",
               SkylineColour);
  for (const PlotMark& mark : skyline.RangeMarks) {
    AppendLine(svg, MapX(mark.X1), MapY(mark.Y1), MapX(mark.X2), MapY(mark.Y2));
  }
  AppendFormat(svg,
               "</g>\n<g id=\"skyline\" fill=\"%s\" "
               "clip-path=\"url(#plot-area)\">\n",
               SkylineColour);
  for (const PlotMark& mark : skyline.PointMarks) {
    AppendFormat(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2.4\"/>\n",
                 MapX(mark.X1), MapY(mark.Y1));
  }
  svg += "</g>\n";

  // The label gives the full number of skyline rows, including those thinned out: 45000 rows at
  // stride 3 read as "45000 rows", followed by "(1 in 3 drawn)".
  const auto count = static_cast<std::int64_t>(skyline.Rows->size());
  std::string label = "skyline of all columns: " + std::to_string(count) +
                      (count == 1 ? " row" : " rows") +
                      " no other row dominates";
  if (skyline.Stride > 1) {
    label += " (1 in " + std::to_string(skyline.Stride) + " drawn)";
  }
  // The text baseline, y = 705, is the middle of the strip that FinishScatterPlot adds to the
  // page. The colour squares are 8 high and start 8 above it, so they stand on the baseline.
  const double y = PageHeight + LegendHeight / 2;
  svg +=
      "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"12\" "
      "fill=\"black\">\n";
  AppendFormat(svg,
               "<rect x=\"%.2f\" y=\"%.2f\" width=\"8\" height=\"8\" "
               "fill=\"%s\"/>\n",
               PlotLeft, y - 8, SkylineColour);
  AppendFormat(svg, "<text x=\"%.2f\" y=\"%.2f\">", PlotLeft + 14, y);
  svg += label + "</text>\n";
  AppendFormat(svg,
               "<rect x=\"%.2f\" y=\"%.2f\" width=\"8\" height=\"8\" "
               "fill=\"#1b5e9e\" fill-opacity=\"0.6\"/>\n",
               PlotLeft + PlotSize - 90, y - 8);
  AppendFormat(svg, "<text x=\"%.2f\" y=\"%.2f\">other rows</text>\n",
               PlotLeft + PlotSize - 76, y);
  svg += "</g>\n";
}

}  // namespace

std::int64_t ChooseStride(std::int64_t rows) {
  // Also covers 0 rows, for which the division below would give a stride of 0, and
  // AddToScatterPlot takes a remainder by the stride.
  if (rows <= MaxPlotRows) return 1;
  // Adding MaxPlotRows - 1 rounds the quotient up: 20001 rows give 40000 / 20000 = 2, and so 10001
  // drawn rows, while 40000 rows still give 2.
  return (rows + MaxPlotRows - 1) / MaxPlotRows;
}

void StartScatterPlot(ScatterPlot& plot, std::int32_t columnX,
                      std::int32_t columnY, std::int64_t stride) {
  plot = ScatterPlot{};
  plot.ColumnX = columnX;
  plot.ColumnY = columnY;
  plot.Stride = stride;
}

void StartWideningScatterPlot(ScatterPlot& plot, std::int32_t columnX,
                              std::int32_t columnY) {
  StartScatterPlot(plot, columnX, columnY, 1);
  // Set after the call above, which resets the whole plot, this flag included.
  plot.Widening = true;
}

void AddRowMark(const ScatterPlot& plot, std::int64_t number, bool isRange,
                double low, double high, double x, double y,
                std::vector<PlotMark>& points, std::vector<PlotMark>& ranges) {
  // The range's ends take the place of the column 1 value: with column 1 on x, a range of 20 to 35
  // and y = 50 give a segment from (20, 50) to (35, 50).
  if (isRange && plot.ColumnX == 1) {
    ranges.push_back({number, low, y, high, y});
  } else if (isRange && plot.ColumnY == 1) {
    ranges.push_back({number, x, low, x, high});
  } else {
    // A range row comes here too when column 1 is on neither axis, since its range then has no
    // extent in the plot.
    points.push_back({number, x, y, x, y});
  }
}

void AddToScatterPlot(ScatterPlot& plot, const GroupLine& line) {
  // Row numbers start at 1, so row 1 is on any stride; stride 3 draws 1, 4, 7 and so on.
  if ((line.Number - 1) % plot.Stride != 0) return;
  AddRowMark(plot, line.Number, line.IsRange, line.Low, line.High,
             line.Values[static_cast<std::size_t>(plot.ColumnX - 1)],
             line.Values[static_cast<std::size_t>(plot.ColumnY - 1)],
             plot.PointMarks, plot.RangeMarks);
  const std::size_t kept = plot.PointMarks.size() + plot.RangeMarks.size();
  // A call adds one mark at most, so the limit is passed by one and a single widening is enough:
  // rows 1 to 20001 at stride 1 become 10001 marks at stride 2.
  if (plot.Widening && kept > static_cast<std::size_t>(MaxPlotRows)) {
    WidenStride(plot);
  }
}

std::string FinishScatterPlot(const ScatterPlot& plot,
                              std::string_view fileName, std::int64_t rows,
                              bool haveCorrelation, double correlation,
                              const SkylineOverlay* skyline) {
  const std::string facts =
      DescribeFacts(plot, rows, haveCorrelation, correlation);
  const std::string thinning = DescribeThinning(plot, rows, skyline);
  std::string svg;
  // The page height is written at the very start of the document, so the legend's strip has to be
  // allowed for here: 690 units without an overlay, 720 with one.
  AppendHeading(svg, fileName, facts, thinning, DescribeNotes(plot, thinning),
                skyline != nullptr ? PageHeight + LegendHeight : PageHeight);
  AppendGridAndAxes(svg);
  AppendLabels(svg, plot);
  AppendMarks(svg, plot, skyline);
  if (skyline != nullptr) AppendSkyline(svg, *skyline);
  svg += "</svg>\n";
  return svg;
}

}  // namespace groupsynth
