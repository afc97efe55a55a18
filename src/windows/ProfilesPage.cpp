/*
 * Builds the first page's two stacked charts and keeps them filled. The constructor makes one
 * graph per chart, stacks the charts in a vertical layout, lines up their plot areas and links
 * their distance axes. UseFullLayout shows the caption and the per-curve legends and sets full_,
 * which ShowSolved reads to decide whether to write the caption. ShowSolved goes through
 * ShowApproximation, which always ends in ShowWhole, so each new solution or toggle of the overlay
 * rescales and replots both charts. Clear empties the curves and caption without rescaling.
 */
#include "windows/ProfilesPage.h"

#include <qcustomplot.h>
#include <QBoxLayout>
#include <QLabel>

#include "engine/Analytic.h"
#include "platform/NumberText.h"
#include "windows/ChartOverlays.h"
#include "windows/Charts.h"
#include "windows/WidgetHelpers.h"

TProfilesPage::TProfilesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProfilesPage"));
    ChartVoltage = MakeChart(this, QStringLiteral("ChartVoltage"), QStringLiteral("Distance  [nm]"),
                             QStringLiteral("Voltage  [V]"), QStringLiteral("Series1"));
    // Each series is graph 0 of its chart, so it depends on MakeChart having added that graph.
    Series1 = ChartVoltage->graph(0);
    ChartRemanentPolarization = MakeChart(
        this, QStringLiteral("ChartRemanentPolarization"), QStringLiteral("Distance  [nm]"),
        QStringLiteral("Remanent Polarization  [microC/cm^2]"), QStringLiteral("Series2"));
    Series2 = ChartRemanentPolarization->graph(0);
    LabelProfilesCaption = new QLabel(this);
    LabelProfilesCaption->setObjectName(QStringLiteral("LabelProfilesCaption"));
    // Hidden until UseFullLayout, so the simple layout never shows the caption.
    LabelProfilesCaption->setVisible(false);

    // The charts stacked in the designed proportion of their heights, their plot areas lined up
    // so that the same depth sits at the same x.
    auto* charts = new QVBoxLayout(this);
    charts->setContentsMargins(0, 0, 0, 0);
    charts->setSpacing(0);
    charts->addWidget(LabelProfilesCaption);
    // The numbers are stretch factors: of 531 pixels of height to share, the voltage chart gets
    // 273 and the polarization chart 258.
    charts->addWidget(ChartVoltage, 273);
    charts->addWidget(ChartRemanentPolarization, 258);
    AlignPlotAreas({ChartVoltage, ChartRemanentPolarization});
    // Both show the same depths: zooming or panning one along the distance moves the other.
    LinkDistanceAxes({ChartVoltage, ChartRemanentPolarization});
    for (QCustomPlot* chart : {ChartVoltage, ChartRemanentPolarization}) {
        // Graphs added later, such as the overlay, get no legend entry of their own, and the
        // legend starts empty until UseFullLayout asks for one.
        chart->setAutoAddPlottableToLegend(false);
        chart->legend->clearItems();
    }
}

QCPGraph* TProfilesPage::Series(PlotChart chart) const {
    // Any chart other than Voltage maps to Series2.
    return chart == PlotChart::Voltage ? Series1 : Series2;
}

void TProfilesPage::UseFullLayout() {
    full_ = true;
    LabelProfilesCaption->setVisible(true);
    LabelProfilesCaption->setIndent(6);
    Series1->setName(QStringLiteral("Potential"));
    Series2->setName(QStringLiteral("Remanent polarization"));
    ShowLegendOfEveryCurve(ChartVoltage);
    ShowLegendOfEveryCurve(ChartRemanentPolarization);
}

void TProfilesPage::ShowSolved(const Simulation& model, const SolutionOrigin& origin,
                               bool approximation) {
    if (full_) {
        std::string caption =
            origin.converged
                ? "converged, " + std::string(DiscretizationName(origin.discretization)) + " model"
                : "relaxation";
        caption += ", " + ShownVolts(model.AppliedVoltage);
        LabelProfilesCaption->setText(QString::fromStdString("Profiles: " + caption));
    }
    ShowApproximation(model, approximation);
}

void TProfilesPage::ShowApproximation(const Simulation& model, bool shown) {
    // Made lazily the first time it is asked for, then kept; hiding it later only empties and
    // hides it.
    if (shown && SeriesDepletionApproximation == nullptr) {
        SeriesDepletionApproximation = AddOverlay(ChartVoltage, QString(), QColor(0, 90, 200));
    }
    if (SeriesDepletionApproximation != nullptr) {
        SeriesDepletionApproximation->data()->clear();
        // The name is set again on every call because the model may switch between ferroelectric
        // and not.
        SeriesDepletionApproximation->setName(
            model.IsFerroelectric() ? QStringLiteral("Depletion approximation, saturating "
                                                     "polarization")
                                    : QStringLiteral("Depletion approximation"));
        // With no distances, or distance and voltage of different lengths, the overlay stays empty
        // and the ShowOverlay call below hides it.
        if (shown && !model.Distance.empty() && model.Distance.size() == model.Voltage.size()) {
            const Profile depletion = DepletionApproximationProfile(model);
            const Profile distance = model.GetDistanceProfileInNm();
            for (std::size_t i = 0; i < depletion.size() && i < distance.size(); ++i) {
                // Points whose approximate potential is not finite are left out, so only finite
                // values reach the chart and its rescaling.
                if (std::isfinite(static_cast<double>(depletion[i]))) {
                    SeriesDepletionApproximation->addData(static_cast<double>(distance[i]),
                                                          static_cast<double>(depletion[i]));
                }
            }
        }
        ShowOverlay(SeriesDepletionApproximation,
                    shown && !SeriesDepletionApproximation->data()->isEmpty());
    }
    // Rescaled once every curve is in place, the approximation included.
    ShowWhole(model);
}

void TProfilesPage::ShowWhole(const Simulation& model) {
    // In nm, to the 15 digits the program shows, so that a typed 1000 ends the axis at 1000 and
    // not one rounding short of it, where its last tick would fall off the axis.
    const double thickness =
        static_cast<double>(StrToFloat(FloatToStr(static_cast<double>(model.Thickness * 1e9L))));
    for (QCustomPlot* chart : {ChartVoltage, ChartRemanentPolarization}) {
        // With a zero or negative thickness the distance range is left alone, and ShowWholeCurve
        // alone sets the scale.
        if (model.Thickness > 0) {
            SetWholeRange(chart, 0, thickness);
        }
        ShowWholeCurve(chart);
        chart->replot();
    }
}

void TProfilesPage::Clear() {
    // The overlay is still null if it was never shown, hence the check.
    for (QCPGraph* graph : {Series1, Series2, SeriesDepletionApproximation}) {
        if (graph != nullptr) {
            graph->data()->clear();
        }
    }
    if (SeriesDepletionApproximation != nullptr) {
        ShowOverlay(SeriesDepletionApproximation, false);
    }
    LabelProfilesCaption->clear();
    for (QCustomPlot* chart : {ChartVoltage, ChartRemanentPolarization}) {
        chart->replot();
    }
}
