#pragma once

#include <QColor>
#include <QString>

class QCPGraph;
class QCustomPlot;

// Curves laid over a chart's own for comparison, and the legend that names what a chart shows.

// A graph drawn dashed in `colour` over the chart's series, hidden until shown.
QCPGraph* AddOverlay(QCustomPlot* chart, const QString& name, const QColor& colour);

// Shows or hides an overlay; the chart's legend follows with ShowLegend.
void ShowOverlay(QCPGraph* overlay, bool shown);

// The legend lists every visible graph that has data and a name, in the order they were added,
// and is shown only while it lists any. Does not replot.
void ShowLegend(QCustomPlot* chart);
