#pragma once

#include <QSize>
#include <QString>
#include <string>
#include <vector>

class QCustomPlot;
class QWidget;

// The profile charts of the main window: how they look, how a researcher moves around in them and
// reads values off them, and how they are written to files.

// A chart with one graph (red, named seriesName) over a distance-like x axis. The left axis's tick
// labels use FormatChartValue. Dragging pans; the wheel zooms the horizontal axis, or both axes
// while Ctrl or Shift is held; a double click shows the whole curve again. The value of the
// nearest point of the first graph follows the mouse, in a corner of the plot area that no legend
// covers and where it hides the least of the curves. The x axis puts its ticks on both ends of a range whose ends are round numbers (0 to
// 1000, -0.5 to 1) and keeps room to the right for the last tick's label. The chart expands in
// layouts.
QCustomPlot* MakeChart(QWidget* parent, const QString& objectName, const QString& xTitle,
                       const QString& yTitle, const QString& seriesName);

// The x range that the whole-curve view shows, e.g. 0 to the layer's thickness, which is wider
// than the data when the mesh does not reach the far side.
void SetWholeRange(QCustomPlot* chart, double xLower, double xUpper);

// x to the stored whole range (to the data when none is stored), y to every visible graph with 4 %
// of room above and below. Does not replot.
void ShowWholeCurve(QCustomPlot* chart);

// What the value read-out shows now, "x, y"; empty while it is hidden.
QString ReadOutText(QCustomPlot* chart);

// Keeps the plot areas of charts stacked in one column (same left edge and width) at the same left
// and right edges, whatever their tick labels, through later replots and resizes.
void AlignPlotAreas(const std::vector<QCustomPlot*>& charts);

// From now on, at every replot, the chart's legend lists every visible graph that has data and a
// name, in the order the graphs were added, and shows while it lists any. It stands in the corner
// of the plot area where it covers the least of the curves (top right, then top left, bottom right
// and bottom left when they cover as little); the value read-out keeps clear of it.
void ShowLegendOfEveryCurve(QCustomPlot* chart);

// Charts stacked along the same distance move together: zooming or panning one chart's x axis,
// or setting its range, gives the others' x axes the same range, and a double click on one shows
// the whole curve on all of them.
void LinkDistanceAxes(const std::vector<QCustomPlot*>& charts);

// Writes the chart at its current size as a PNG image or a vector PDF. A failure raises FileError
// naming the file and leaves an existing file at that path as it was.
void SaveChartPng(QCustomPlot& chart, const std::string& path);
void SaveChartPdf(QCustomPlot& chart, const std::string& path);

// The resolution a PNG export offers first, and the screen's (one image pixel per pixel on the
// screen). An image of twice the chart's size at twice the screen's resolution looks like the
// chart on the screen, only sharper.
constexpr int kDefaultExportDotsPerInch = 192;
constexpr int kScreenDotsPerInch = 96;

// The size a PNG export offers first: twice the chart's size on the screen.
QSize DefaultExportSize(const QCustomPlot& chart);

// Writes the chart as a PNG image of exactly `size` pixels that records `dotsPerInch` as its
// resolution. The chart is laid out as on a screen of that resolution: at 192 dpi its lines and
// letters are twice as many pixels wide as at 96. A caption, when given, is written in the
// chart's font under the chart, inside the image, wrapped to its width (the Mott-Schottky fit's
// results under the 1/C^2 chart, say). Failures as above; a size or resolution below 1 pixel is
// one of them.
void SaveChartPng(QCustomPlot& chart, const std::string& path, QSize size, int dotsPerInch,
                  const QString& caption = {});

// The PDF above with a caption under the chart: the page grows by the caption's height, so the
// chart keeps its size.
void SaveChartPdf(QCustomPlot& chart, const std::string& path, const QString& caption);
