// What following the mouse costs on a profile chart: the read-out finds the nearest point and
// picks its corner (clear of the legend, over the least of the curves, which means looking at
// every point of every curve for each corner, once per layout and size of the read-out), then
// redraws its own layer only. A sweep of 20 moves across the layer is measured beside a full
// replot of the same chart in the same iterations, so that the machine's noise falls on both. The
// chart holds what the main window's voltage chart holds with the analytic overlay shown: a
// 1000-point profile, a 1000-point overlay and a legend. Runs on the offscreen platform unless a
// display is named.

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <vector>

#include "windows/Charts.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ReadOutFollowingTheMouseAgainstAReplot(benchmark::State& state) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QCustomPlot* chart =
        MakeChart(&window, QStringLiteral("ChartVoltage"), QStringLiteral("Distance  [nm]"),
                  QStringLiteral("Voltage  [V]"), QStringLiteral("Potential"));
    layout->addWidget(chart);
    QCPGraph* overlay = chart->addGraph();
    overlay->setName(QStringLiteral("Depletion approximation"));
    for (int i = 0; i < 1000; ++i) {
        const double x = i;
        chart->graph(0)->addData(x, std::exp(-x / 150));
        overlay->addData(x, x < 300 ? (1 - x / 300) * (1 - x / 300) : 0);
    }
    ShowLegendOfEveryCurve(chart);
    SetWholeRange(chart, 0, 1000);
    ShowWholeCurve(chart);
    window.resize(650, 320);
    window.show();
    QApplication::processEvents();
    chart->replot();

    // A sweep of the mouse across the layer, as between two replots (new data, a zoom).
    std::vector<QPoint> places;
    for (int i = 0; i < 20; ++i) {
        places.push_back(
            QPointF(chart->xAxis->coordToPixel(25 + 50 * i), chart->yAxis->coordToPixel(0.5))
                .toPoint());
    }
    double moveSeconds = 0;
    double replotSeconds = 0;
    long long moves = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const QPoint& place : places) {
            QMouseEvent move(QEvent::MouseMove, place, chart->mapToGlobal(place), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(chart, &move);
            ++moves;
        }
        moveSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        chart->replot();
        replotSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (ReadOutText(chart).isEmpty()) {
        state.SkipWithError("the read-out did not follow the mouse");
    }
    state.counters["move_us"] = moveSeconds / static_cast<double>(moves) * 1e6;
    state.counters["replot_us"] = replotSeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["move_per_replot"] = (moveSeconds / static_cast<double>(moves)) /
                                        (replotSeconds / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ReadOutFollowingTheMouseAgainstAReplot)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
