#include "inspect/scatter_svg.h"

#include <cstdio>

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
// With the skyline marked, the page grows by a strip for the legend.
constexpr double LegendHeight = 30;
constexpr const char* SkylineColour = "#d7191c";

double MapX(double v) { return PlotLeft + v * (PlotSize / 100.0); }
double MapY(double v) { return PlotTop + PlotSize - v * (PlotSize / 100.0); }

// Appends printf-style text; every use here is short.
template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args) {
  char text[256];
  const int length = std::snprintf(text, sizeof text, format, args...);
  out.append(text, static_cast<std::size_t>(length));
}

// The skyline's marks on top of the others, and the legend below the plot.
void AppendSkylineMarks(std::string& svg, const ScatterPlot& plot) {
  AppendFormat(svg,
               "<g id=\"skyline-ranges\" stroke=\"%s\" stroke-width=\"1.5\" "
               "stroke-linecap=\"round\" clip-path=\"url(#plot-area)\">\n",
               SkylineColour);
  svg += plot.SkylineRangeMarks;
  AppendFormat(svg,
               "</g>\n<g id=\"skyline\" fill=\"%s\" "
               "clip-path=\"url(#plot-area)\">\n",
               SkylineColour);
  svg += plot.SkylineMarks;
  svg += "</g>\n";

  const auto skylineRows = static_cast<std::int64_t>(plot.Skyline->size());
  std::string label = "skyline of all columns: " + std::to_string(skylineRows) +
                      (skylineRows == 1 ? " row" : " rows") +
                      " no other row dominates";
  if (plot.SkylineStride > 1) {
    label += " (1 in " + std::to_string(plot.SkylineStride) + " drawn)";
  }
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
  if (rows <= MaxPlotRows) return 1;
  return (rows + MaxPlotRows - 1) / MaxPlotRows;
}

void StartScatterPlot(ScatterPlot& plot, std::int32_t columnX,
                      std::int32_t columnY, std::int64_t stride,
                      const std::vector<std::int64_t>* skyline) {
  plot = ScatterPlot{};
  plot.ColumnX = columnX;
  plot.ColumnY = columnY;
  plot.Stride = stride;
  plot.Skyline = skyline;
  if (skyline != nullptr) {
    plot.SkylineStride =
        ChooseStride(static_cast<std::int64_t>(skyline->size()));
  }
}

void AddToScatterPlot(ScatterPlot& plot, const GroupLine& line) {
  bool onSkyline = false;
  bool drawn = (line.Number - 1) % plot.Stride == 0;
  if (plot.Skyline != nullptr) {
    const std::vector<std::int64_t>& skyline = *plot.Skyline;
    const std::int64_t row = line.Number - 1;
    while (plot.NextSkyline < skyline.size() &&
           skyline[plot.NextSkyline] < row) {
      ++plot.NextSkyline;
    }
    onSkyline =
        plot.NextSkyline < skyline.size() && skyline[plot.NextSkyline] == row;
    if (onSkyline) {
      drawn =
          static_cast<std::int64_t>(plot.NextSkyline) % plot.SkylineStride == 0;
    }
  }
  if (!drawn) return;
  const double x = line.Values[static_cast<std::size_t>(plot.ColumnX - 1)];
  const double y = line.Values[static_cast<std::size_t>(plot.ColumnY - 1)];
  if (onSkyline) ++plot.SkylineDrawn;
  std::string& rangeMarks =
      onSkyline ? plot.SkylineRangeMarks : plot.RangeMarks;
  std::string& pointMarks = onSkyline ? plot.SkylineMarks : plot.PointMarks;
  if (line.IsRange && plot.ColumnX == 1) {
    AppendFormat(rangeMarks,
                 "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                 MapX(line.Low), MapY(y), MapX(line.High), MapY(y));
    ++plot.Segments;
  } else if (line.IsRange && plot.ColumnY == 1) {
    AppendFormat(rangeMarks,
                 "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                 MapX(x), MapY(line.Low), MapX(x), MapY(line.High));
    ++plot.Segments;
  } else {
    // Skyline rows a little larger, to stand out of a dense cloud.
    AppendFormat(pointMarks, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%s\"/>\n",
                 MapX(x), MapY(y), onSkyline ? "2.4" : "1.6");
    ++plot.Points;
  }
}

std::string FinishScatterPlot(const ScatterPlot& plot,
                              std::string_view fileName, std::int64_t rows,
                              bool haveCorrelation, double correlation) {
  std::string facts = std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                      ", correlation of columns " +
                      std::to_string(plot.ColumnX) + " and " +
                      std::to_string(plot.ColumnY) + ": ";
  if (haveCorrelation) {
    AppendFormat(facts, "%.4f", correlation);
  } else {
    facts += "not defined";
  }
  std::string thinning;
  if (plot.Stride > 1) {
    thinning = "thinned to 1 row in " + std::to_string(plot.Stride) + ": " +
               std::to_string(plot.Points + plot.Segments) + " of " +
               std::to_string(rows) + " rows shown";
  }
  std::string notes = thinning;
  if (plot.Segments > 0) {
    if (!notes.empty()) notes += "; ";
    notes += plot.ColumnX == 1 ? "horizontal" : "vertical";
    notes += " segments: column 1 ranges, low to high";
  }

  const double pageHeight =
      plot.Skyline != nullptr ? PageHeight + LegendHeight : PageHeight;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  AppendFormat(svg,
               " width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
               PageWidth, pageHeight, PageWidth, pageHeight);
  svg += "<title>";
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

  // Grid, axes and ticks.
  svg += "<g id=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  for (int v = 10; v < 100; v += 10) {
    AppendFormat(svg,
                 "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                 MapX(v), MapY(0), MapX(v), MapY(100));
    AppendFormat(svg,
                 "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                 MapX(0), MapY(v), MapX(100), MapY(v));
  }
  svg +=
      "</g>\n<g id=\"axes\" stroke=\"black\" stroke-width=\"1\" "
      "fill=\"none\">\n";
  AppendFormat(svg,
               "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
               "height=\"%.2f\"/>\n",
               PlotLeft, PlotTop, PlotSize, PlotSize);
  for (int v = 0; v <= 100; v += 10) {
    AppendFormat(svg,
                 "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                 MapX(v), MapY(0), MapX(v), MapY(0) + TickLength);
    AppendFormat(svg,
                 "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                 MapX(0) - TickLength, MapY(v), MapX(0), MapY(v));
  }
  svg +=
      "</g>\n<g id=\"labels\" font-family=\"sans-serif\" "
      "font-size=\"12\" fill=\"black\">\n";
  for (int v = 0; v <= 100; v += 10) {
    AppendFormat(svg,
                 "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%d"
                 "</text>\n",
                 MapX(v), MapY(0) + TickLength + 14, v);
    AppendFormat(svg,
                 "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\">%d"
                 "</text>\n",
                 MapX(0) - TickLength - 3, MapY(v) + 4, v);
  }
  AppendFormat(svg,
               "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" "
               "font-size=\"13\">column %d</text>\n",
               PlotLeft + PlotSize / 2, MapY(0) + 48, plot.ColumnX);
  AppendFormat(svg,
               "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" "
               "font-size=\"13\" transform=\"rotate(-90 %.2f %.2f)\">"
               "column %d</text>\n",
               PlotLeft - 50, PlotTop + PlotSize / 2, PlotLeft - 50,
               PlotTop + PlotSize / 2, plot.ColumnY);
  svg += "</g>\n";

  AppendFormat(svg,
               "<clipPath id=\"plot-area\"><rect x=\"%.2f\" y=\"%.2f\" "
               "width=\"%.2f\" height=\"%.2f\"/></clipPath>\n",
               PlotLeft - ClipMargin, PlotTop - ClipMargin,
               PlotSize + 2 * ClipMargin, PlotSize + 2 * ClipMargin);
  svg +=
      "<g id=\"ranges\" stroke=\"#d95f02\" stroke-width=\"1\" "
      "stroke-linecap=\"round\" stroke-opacity=\"0.55\" "
      "clip-path=\"url(#plot-area)\">\n";
  svg += plot.RangeMarks;
  svg +=
      "</g>\n<g id=\"points\" fill=\"#1b5e9e\" fill-opacity=\"0.6\" "
      "clip-path=\"url(#plot-area)\">\n";
  svg += plot.PointMarks;
  svg += "</g>\n";
  if (plot.Skyline != nullptr) AppendSkylineMarks(svg, plot);
  svg += "</svg>\n";
  return svg;
}

}  // namespace groupsynth
