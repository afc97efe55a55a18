#pragma once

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
// nearest point of the first graph follows the mouse. The chart expands in layouts.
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

// Writes the chart at its current size as a PNG image or a vector PDF. A failure raises FileError
// naming the file and leaves an existing file at that path as it was.
void SaveChartPng(QCustomPlot& chart, const std::string& path);
void SaveChartPdf(QCustomPlot& chart, const std::string& path);
