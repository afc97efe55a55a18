#pragma once

#include <QWidget>
#include <string>

#include "engine/Simulation.h"
#include "service/CvRun.h"

class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;

// The C-V page: C against the reverse bias, and 1/C^2 with the Mott-Schottky line through the
// fitted range, the fit's results or why there is none, and the range's two fields. The closed
// forms of the depletion approximation can be laid over both charts.
class TCvPage : public QWidget {
public:
    explicit TCvPage(QWidget* parent);

    QCustomPlot* ChartCapacitance;
    QCustomPlot* ChartInverseSquareCapacitance;
    QCPGraph* SeriesCapacitance;
    QCPGraph* SeriesInverseSquareCapacitance;
    QCPGraph* SeriesMottSchottkyFit;
    QCPGraph* SeriesClosedFormCapacitance = nullptr;
    QCPGraph* SeriesClosedFormInverseSquare = nullptr;
    QLabel* LabelMottSchottkyFit;
    QLabel* LabelFitFrom;
    QLineEdit* EditFitFrom;
    QLabel* LabelFitTo;
    QLineEdit* EditFitTo;

    // The fit's range as typed: an empty field is the sweep's own end. A text that is not a
    // number raises ConversionError.
    FitRange Range() const;
    // Return in either field asks for the fit again.
    void OnRangeEntered(std::function<void()> refit);

    // The sweep's points, the fit, and the closed forms when shown, both charts over the swept
    // biases and every curve.
    void ShowRun(const CvRun& run, const Simulation& swept, bool approximations);
    // The closed forms laid over both charts, or taken away.
    void ShowApproximations(const CvRun* run, const Simulation* swept, bool shown);
    // What the fit's line says (the fit, or why there is none, and its doubts).
    std::string FitText() const { return fitText_; }
    void Clear();

private:
    void ShowFit(const CvRun& run);
    void Rescale(const CvRun* run);
    std::string fitText_;
};
