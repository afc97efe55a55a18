#pragma once

#include <QWidget>

#include "engine/Simulation.h"
#include "results/CsvFiles.h"
#include "service/StaticRun.h"

class QCPGraph;
class QCustomPlot;
class QLabel;

// The charts of the first page: the potential and the remanent polarization against the distance
// from the contact, stacked with their plot areas lined up. In the full layout a caption says what
// the curves are (which solve made them, at which bias), a legend names every curve, and the
// depletion approximation can be laid over the potential.
class TProfilesPage : public QWidget {
public:
    explicit TProfilesPage(QWidget* parent);

    QCustomPlot* ChartVoltage;
    QCustomPlot* ChartRemanentPolarization;
    QCPGraph* Series1;
    QCPGraph* Series2;
    // Dashed, made when first shown: the depletion approximation's potential for the same model.
    QCPGraph* SeriesDepletionApproximation = nullptr;
    // Full layout only: "relaxation, 0 V", "converged, accurate model, 2 V".
    QLabel* LabelProfilesCaption;

    QCPGraph* Series(PlotChart chart) const;

    void UseFullLayout();

    // After new profiles: the caption, the approximation (when shown) for the same model, then
    // both charts over the whole layer and every curve, replotted.
    void ShowSolved(const Simulation& model, const SolutionOrigin& origin, bool approximation);
    // The approximation laid over the potential, or taken away; the charts rescaled to what they
    // show.
    void ShowApproximation(const Simulation& model, bool shown);
    // Every curve, the approximation and the caption taken away.
    void Clear();

private:
    void ShowWhole(const Simulation& model);
    bool full_ = false;
};
