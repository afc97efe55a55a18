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
    overlay->removeFromLegend();
    return overlay;
}

void ShowOverlay(QCPGraph* overlay, bool shown) {
    overlay->setVisible(shown);
}

void ShowLegend(QCustomPlot* chart) {
    chart->legend->clearItems();
    chart->legend->setFont(chart->xAxis->labelFont());
    for (int i = 0; i < chart->graphCount(); ++i) {
        QCPGraph* graph = chart->graph(i);
        if (graph->visible() && !graph->data()->isEmpty() && !graph->name().isEmpty()) {
            chart->legend->addItem(new QCPPlottableLegendItem(chart->legend, graph));
        }
    }
    chart->legend->setVisible(chart->legend->itemCount() > 0);
}
