/*
 * Builds the C-V page: two charts over the reverse bias, C in pF and 1/C^2 with the Mott-Schottky
 * line, plus the fit's two range fields and a label with the fit's text. ShowRun fills the
 * measured series, ShowFit then draws the line and sets the text, and ShowApproximations lays on
 * the closed-form overlays and ends in Rescale, which sets the whole range of both charts and
 * replots them. The overlays are made the first time they are shown and kept afterwards. Clear
 * empties every graph and takes the same path with nothing shown.
 */
#include "windows/CvPage.h"

#include <qcustomplot.h>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/Analytic.h"
#include "platform/NumberText.h"
#include "windows/ChartOverlays.h"
#include "windows/Charts.h"
#include "windows/WidgetHelpers.h"

namespace {

// 1/C^2 runs to 1E15 and beyond: three significant digits in scientific notation, the same in
// every locale.
class ScientificTicker : public QCPAxisTicker {
protected:
    // With precision 2 in scientific format the mantissa keeps two decimals, three significant
    // digits, and no locale is consulted; to_chars writes no terminator, so the length is taken
    // from result.ptr.
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        char text[32];
        const auto result =
            std::to_chars(std::begin(text), std::end(text), tick, std::chars_format::scientific, 2);
        return QString::fromLatin1(text, static_cast<int>(result.ptr - text));
    }
};

// The fit's description, then each of its doubts, each preceded by one space.
QString FitTextOf(const CvRun& run) {
    std::string text = DescribeFit(run.fit);
    for (const std::string& doubt : run.fit.doubts) {
        text += " " + doubt;
    }
    return QString::fromStdString(text);
}

}  // namespace

TCvPage::TCvPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CvPage"));
    ChartCapacitance =
        MakeChart(this, QStringLiteral("ChartCapacitance"), QStringLiteral("Reverse Bias  [V]"),
                  QStringLiteral("Capacitance  [pF]"), QStringLiteral("SeriesCapacitance"));
    // MakeChart creates the chart with one graph, so graph(0) is the measured series.
    SeriesCapacitance = ChartCapacitance->graph(0);
    SeriesCapacitance->setName(QStringLiteral("C"));
    SeriesCapacitance->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    ChartInverseSquareCapacitance = MakeChart(
        this, QStringLiteral("ChartInverseSquareCapacitance"), QStringLiteral("Reverse Bias  [V]"),
        QStringLiteral("1/C^2  [F^-2]"), QStringLiteral("SeriesInverseSquareCapacitance"));
    // Replaces the left axis's tick labels on this chart only; the capacitance chart keeps its
    // default format.
    ChartInverseSquareCapacitance->yAxis->setTicker(QSharedPointer<ScientificTicker>::create());
    SeriesInverseSquareCapacitance = ChartInverseSquareCapacitance->graph(0);
    SeriesInverseSquareCapacitance->setName(QStringLiteral("1/C^2"));
    SeriesInverseSquareCapacitance->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    // A second graph on the 1/C^2 chart, empty until a fit is made.
    SeriesMottSchottkyFit = ChartInverseSquareCapacitance->addGraph();
    SeriesMottSchottkyFit->setName(QStringLiteral("Mott-Schottky fit"));
    SeriesMottSchottkyFit->setPen(QPen(QColor(0, 130, 0), 1.5));
    // Each legend names every curve shown, in the corner where it covers the least of them.
    for (QCustomPlot* chart : {ChartCapacitance, ChartInverseSquareCapacitance}) {
        // Turning off the automatic entries and clearing those already made leaves the legend's
        // contents to ShowLegendOfEveryCurve alone.
        chart->setAutoAddPlottableToLegend(false);
        chart->legend->clearItems();
        ShowLegendOfEveryCurve(chart);
    }

    LabelMottSchottkyFit = new QLabel(this);
    LabelMottSchottkyFit->setObjectName(QStringLiteral("LabelMottSchottkyFit"));
    LabelMottSchottkyFit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelMottSchottkyFit->setWordWrap(true);

    // The fit's range: two fields under the charts, empty for the sweep's own ends.
    auto* range = new QWidget(this);
    LabelFitFrom = new QLabel(QStringLiteral("Fit from [V]"), range);
    LabelFitFrom->setObjectName(QStringLiteral("LabelFitFrom"));
    EditFitFrom = new QLineEdit(range);
    EditFitFrom->setObjectName(QStringLiteral("EditFitFrom"));
    LabelFitTo = new QLabel(QStringLiteral("to [V]"), range);
    LabelFitTo->setObjectName(QStringLiteral("LabelFitTo"));
    EditFitTo = new QLineEdit(range);
    EditFitTo->setObjectName(QStringLiteral("EditFitTo"));
    for (QLineEdit* edit : {EditFitFrom, EditFitTo}) {
        edit->setPlaceholderText(QStringLiteral("sweep's end"));
        edit->setFixedWidth(90);
        edit->setToolTip(QStringLiteral(
            "The reverse biases the Mott-Schottky fit takes; empty for the sweep's own end. "
            "Return fits again."));
    }
    auto* rangeRow = new QHBoxLayout(range);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->addWidget(LabelFitFrom);
    rangeRow->addWidget(EditFitFrom);
    rangeRow->addWidget(LabelFitTo);
    rangeRow->addWidget(EditFitTo);
    rangeRow->addStretch(1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 0, 2, 4);
    page->setSpacing(4);
    page->addWidget(ChartCapacitance, 1);
    page->addWidget(ChartInverseSquareCapacitance, 1);
    page->addWidget(range);
    page->addWidget(LabelMottSchottkyFit);
    // Called once both charts are in the column layout, which gives them one left edge and width.
    AlignPlotAreas({ChartCapacitance, ChartInverseSquareCapacitance});
}

// A field holding only spaces counts as empty; otherwise the trimmed-or-not text goes to
// StrToFloat, which may throw.
FitRange TCvPage::Range() const {
    FitRange range;
    if (!EditFitFrom->text().trimmed().isEmpty()) {
        range.from = StrToFloat(Text(EditFitFrom));
    }
    if (!EditFitTo->text().trimmed().isEmpty()) {
        range.to = StrToFloat(Text(EditFitTo));
    }
    return range;
}

// refit is copied into the first connection and moved into the second, so Return in either field
// calls the same function.
void TCvPage::OnRangeEntered(std::function<void()> refit) {
    connect(EditFitFrom, &QLineEdit::returnPressed, this, refit);
    connect(EditFitTo, &QLineEdit::returnPressed, this, std::move(refit));
}

void TCvPage::ShowRun(const CvRun& run, const Simulation& swept, bool approximations) {
    for (QCPGraph* graph : {SeriesCapacitance, SeriesInverseSquareCapacitance}) {
        graph->data()->clear();
    }
    for (const CvPoint& point : run.sweep) {
        const double bias = static_cast<double>(point.reverseBias);
        // The capacitance is scaled by 1e12 to match the axis's pF; 1/C^2 is plotted as it stands.
        SeriesCapacitance->addData(bias, static_cast<double>(point.capacitance * 1e12L));
        SeriesInverseSquareCapacitance->addData(bias, static_cast<double>(point.inverseSquare));
    }
    ShowFit(run);
    ShowApproximations(&run, &swept, approximations);
}

void TCvPage::ShowFit(const CvRun& run) {
    SeriesMottSchottkyFit->data()->clear();
    if (run.fit.made) {
        // The line over the fitted range, and on to where it crosses 1/C^2 = 0 when that lies
        // within half the range's width, so that the intercept can be read off the chart.
        const double from = static_cast<double>(run.fit.from);
        const double to = static_cast<double>(run.fit.to);
        const double slope = static_cast<double>(run.fit.slope);
        const double intercept = static_cast<double>(run.fit.intercept);
        // The intercept with 1/C^2 = 0. For example, with from 0, to 2, slope 1e15 and intercept
        // 0.5e15, the crossing is -0.5, which is no lower than 0 - 0.5*2 = -1, so the line starts
        // at -0.5; with intercept 2e15 the crossing is -2, too far, and the line starts at 0. A
        // zero slope gives an infinite or NaN crossing, which isfinite rejects; the 1e-3 floor
        // still allows some room when from equals to.
        const double crossing = -intercept / slope;
        const double lower = std::isfinite(crossing) && crossing < from &&
                                     crossing >= from - 0.5 * std::max(to - from, 1e-3)
                                 ? crossing
                                 : from;
        // A straight line needs only its two ends.
        for (const double bias : {lower, to}) {
            SeriesMottSchottkyFit->addData(bias, intercept + slope * bias);
        }
    }
    // Set whether or not a fit was made, so the label and FitText also carry the reason there is
    // none.
    fitText_ = FitTextOf(run).toStdString();
    LabelMottSchottkyFit->setText(QString::fromStdString(fitText_));
}

void TCvPage::ShowApproximations(const CvRun* run, const Simulation* swept, bool shown) {
    // Both overlays are created together and share one colour, so checking one pointer stands for
    // both.
    if (shown && SeriesClosedFormCapacitance == nullptr) {
        const QColor second(0, 90, 200);
        SeriesClosedFormCapacitance = AddOverlay(ChartCapacitance, QString(), second);
        SeriesClosedFormInverseSquare =
            AddOverlay(ChartInverseSquareCapacitance, QString(), second);
    }
    if (SeriesClosedFormCapacitance != nullptr) {
        for (QCPGraph* overlay : {SeriesClosedFormCapacitance, SeriesClosedFormInverseSquare}) {
            overlay->data()->clear();
            // Without a Simulation the depletion name is used.
            overlay->setName(swept != nullptr && swept->IsFerroelectric()
                                 ? QStringLiteral("Closed form, saturating polarization")
                                 : QStringLiteral("Closed form (depletion approximation)"));
        }
        if (shown && run != nullptr && swept != nullptr) {
            for (const CvPoint& point : run->sweep) {
                const long double capacitance = ClosedFormCapacitance(*swept, point.reverseBias);
                // A bias without a closed form leaves a gap, not a point at 0 or infinity.
                if (!(capacitance > 0) || !std::isfinite(static_cast<double>(capacitance))) {
                    continue;
                }
                const double bias = static_cast<double>(point.reverseBias);
                SeriesClosedFormCapacitance->addData(bias,
                                                     static_cast<double>(capacitance * 1e12L));
                SeriesClosedFormInverseSquare->addData(
                    bias, static_cast<double>(1.0L / (capacitance * capacitance)));
            }
        }
        for (QCPGraph* overlay : {SeriesClosedFormCapacitance, SeriesClosedFormInverseSquare}) {
            // An overlay left without a point is hidden even when overlays are asked for.
            ShowOverlay(overlay, shown && !overlay->data()->isEmpty());
        }
    }
    // Runs in every case, so both charts are replotted after any change to the overlays.
    Rescale(run);
}

// With no run or an empty sweep, no new whole range is set and ShowWholeCurve falls back on what
// was stored before, or on the data.
void TCvPage::Rescale(const CvRun* run) {
    for (QCustomPlot* chart : {ChartCapacitance, ChartInverseSquareCapacitance}) {
        if (run != nullptr && !run->sweep.empty()) {
            double from = static_cast<double>(run->sweep.front().reverseBias);
            double to = static_cast<double>(run->sweep.back().reverseBias);
            // A sweep may run from high to low bias.
            if (from > to) {
                std::swap(from, to);
            }
            if (from == to) {
                // A single bias gets one volt of width, e.g. 2 V shows 1.5 to 2.5.
                from -= 0.5;
                to += 0.5;
            }
            // Both charts show the same biases, down to where the fit's line crosses 0.
            if (!SeriesMottSchottkyFit->data()->isEmpty()) {
                // The graph's data is kept sorted by key, so its first point is the fit line's
                // left end, which may lie left of the sweep.
                from = std::min(from, SeriesMottSchottkyFit->data()->begin()->key);
            }
            SetWholeRange(chart, from, to);
        }
        ShowWholeCurve(chart);
        chart->replot();
    }
}

void TCvPage::Clear() {
    for (QCPGraph* graph :
         {SeriesCapacitance, SeriesInverseSquareCapacitance, SeriesMottSchottkyFit,
          SeriesClosedFormCapacitance, SeriesClosedFormInverseSquare}) {
        // The closed-form overlays stay null until first shown.
        if (graph != nullptr) {
            graph->data()->clear();
        }
    }
    fitText_.clear();
    LabelMottSchottkyFit->clear();
    // Hides the emptied overlays and rescales and replots both charts with no run.
    ShowApproximations(nullptr, nullptr, false);
}
