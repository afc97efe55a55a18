#pragma once

#include <QColor>
#include <QString>

class QCPGraph;
class QCustomPlot;

// Curves laid over a chart's own for comparison (a legend that lists them: ShowLegendOfEveryCurve
// in Charts.h).

// A graph drawn dashed in `colour` over the chart's series, hidden until shown.
QCPGraph* AddOverlay(QCustomPlot* chart, const QString& name, const QColor& colour);

// Shows or hides an overlay; a legend of every curve follows at the next replot.
void ShowOverlay(QCPGraph* overlay, bool shown);
