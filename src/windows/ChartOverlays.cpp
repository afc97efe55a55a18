/*
 * Adds dashed comparison graphs to a chart, each hidden and kept out of the legend until
 * ShowOverlay shows it.
 */
#include "windows/ChartOverlays.h"

#include <qcustomplot.h>

QCPGraph* AddOverlay(QCustomPlot* chart, const QString& name, const QColor& colour) {
    QCPGraph* overlay = chart->addGraph();
    overlay->setName(name);
    QPen pen(colour);
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(1.5);
    overlay->setPen(pen);
    overlay->setVisible(false);
    // A legend of every curve still lists the overlay once it is shown with data.
    overlay->removeFromLegend();
    return overlay;
}

void ShowOverlay(QCPGraph* overlay, bool shown) {
    overlay->setVisible(shown);
}
