/*
 * Drives the main window in its full layout through the FormsTest fixture. The tests press buttons
 * and type into edits by object name, then check the model C, the chart series, the labels, the
 * progress window and the files written. Error messages, file dialogs, chosen file names and modal
 * windows are read from and set through the fixture's members, so no real dialog is shown. The
 * static run and the C-V sweep are exercised both to completion and cancelled part way through.
 * The last test starts the desktop program as a separate process to check its command-line
 * handling.
 */
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <qpa/qwindowsysteminterface.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "engine/ConvergedSolve.h"
#include "gui/FormsFixture.h"
#include "gui/Modal.h"
#include "platform/NumberText.h"
#include "results/CsvFiles.h"
#include "support/CsvText.h"
#include "windows/ChartExportDialog.h"
#include "windows/Charts.h"
#include "windows/CvPage.h"
#include "windows/HelpForm.h"
#include "windows/ParameterPanel.h"
#include "windows/ProfilesPage.h"

namespace {

class FullLayoutTest : public FormsTest {
public:
    // Set in the constructor, so it is already in place when gtest calls the fixture's SetUp.
    FullLayoutTest() { displayMode = kFullLayout; }
};

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void TypeSemiconductor() {
    // Zero maximum remanent polarization and zero coercive field give the ordinary semiconductor
    // the sweep tests use.
    FormsTest::SetText("EditMaxRemanentPolarization", "0");
    FormsTest::SetText("EditMaxCoerciveField", "0");
}

void ChooseNewton() {
    // Index 1 selects the converged solve; the relaxation is item 0 and the default.
    FormSimulationConditions->ComboBoxSolver->setCurrentIndex(1);
}

// Copies a graph's (key, value) pairs in the container's key order, so that whole curves can be
// compared with == before and after an action.
std::vector<std::pair<double, double>> Points(const QCPGraph* series) {
    std::vector<std::pair<double, double>> points;
    for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it) {
        points.emplace_back(it->key, it->value);
    }
    return points;
}

// The profiles are compared bit for bit with SameBits and the scalars with ==. Any trace that a
// cancelled run wrote into C fails the comparison.
bool SameModel(const Simulation& a, const Simulation& b) {
    return SameBits(a.Voltage, b.Voltage) &&
           SameBits(a.RemanentPolarization, b.RemanentPolarization) &&
           SameBits(a.CoerciveField, b.CoerciveField) && SameBits(a.Field, b.Field) &&
           SameBits(a.Distance, b.Distance) && a.Thickness == b.Thickness &&
           a.DensityOfDopants == b.DensityOfDopants && a.AppliedVoltage == b.AppliedVoltage &&
           a.MaxRemanentPolarization == b.MaxRemanentPolarization &&
           a.GetNumberOfPoints() == b.GetNumberOfPoints();
}

bool Shown(const QAction* action) {
    return action->isVisible();
}

TEST_F(FullLayoutTest, ShowsEveryItemUnderTheFullCaption) {
    EXPECT_EQ(MainForm->windowTitle(), "Simulation of Band Bending and C-V Characteritics");
    for (QMenu* menu : {MainForm->File, MainForm->Data, MainForm->Parameters, MainForm->View,
                        MainForm->PEhysteresisloop, MainForm->Help}) {
        EXPECT_TRUE(Shown(menu->menuAction())) << menu->objectName().toStdString();
    }
    for (QAction* item :
         {MainForm->MenuPrint, MainForm->AllClear, MainForm->ExportProfiles,
          MainForm->ExportCapacitanceVoltage, MainForm->Exit, MainForm->FileViewer,
          MainForm->SimulationConditions, MainForm->Figure, MainForm->Version, MainForm->Help1}) {
        EXPECT_TRUE(Shown(item)) << item->objectName().toStdString();
    }
    // The C-V page is looked up by its widget, not by a fixed tab index.
    const int page = MainForm->PageControl1->indexOf(MainForm->TabSheet2);
    EXPECT_TRUE(MainForm->PageControl1->isTabVisible(page));
    EXPECT_EQ(MainForm->PageControl1->tabText(page), "C-V Characteritics");
    for (QWidget* control : std::initializer_list<QWidget*>{
             MainForm->ButtonSaveBandBending, MainForm->LabelChangeTo, MainForm->EditChangeVoltage,
             MainForm->LabelV1, MainForm->ButtonChangeReverseBiasVoltage,
             MainForm->LabelCapacitance1, MainForm->LabelCapacitance,
             MainForm->LabelPresentReverseBias, MainForm->LabelReverseBias,
             MainForm->statusBar()}) {
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    }
    // The analytic overlays are off until asked for.
    EXPECT_FALSE(MainForm->AnalyticApproximations->isChecked());
    // The solver combo starts at the relaxation, and UseConvergedSolve agrees with it.
    EXPECT_EQ(FormSimulationConditions->ComboBoxSolver->currentIndex(), 0);
    EXPECT_FALSE(FormSimulationConditions->UseConvergedSolve());
}

// Runs on the plain FormsTest, without the full-layout mode, so the export items, the View menu
// and the status bar stay hidden.
TEST_F(FormsTest, TheSimpleLayoutShowsNothingOfTheFullOne) {
    for (QAction* item : {MainForm->ExportProfiles, MainForm->ExportCapacitanceVoltage,
                          MainForm->ExportChart->menuAction(), MainForm->View->menuAction()}) {
        EXPECT_FALSE(item->isVisible()) << item->objectName().toStdString();
    }
    EXPECT_FALSE(MainForm->statusBar()->isVisible());
}

// The default ferroelectric run stops at its budget: the status line says so, with the
// thresholds and where the converged solve is chosen; the two labels show the panel's bias and the
// capacitance there from a converged solve. The distance axis spans the layer.
TEST_F(FullLayoutTest, TheDefaultRunTellsHowItEndedAndSetsBothLabels) {
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);

    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    const QString outcome = MainForm->LabelSolveOutcome->text();
    // The default ferroelectric model does not converge within the relaxation's budget, so the
    // outcome reports that budget.
    EXPECT_TRUE(outcome.startsWith("Relaxation stopped at its budget of 100000 sweeps"))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains("threshold 1E-7 V")) << outcome.toStdString();
    EXPECT_TRUE(outcome.endsWith("(Parameters > Simulation Conditions > Solver)."))
        << outcome.toStdString();
    EXPECT_EQ(MainForm->LabelReverseBias->text(), "0 V");

    // The expected capacitance at 0 V comes from a separate call on a copy of C and is scaled by
    // 1e12 before the label's text is compared with it.
    Simulation probe = C;
    SilentProgress silent;
    const long double capacitance = CapacitanceAt(probe, 0, silent).capacitance;
    EXPECT_EQ(MainForm->LabelCapacitance->text().toStdString(),
              ShownReal(static_cast<double>(capacitance * 1e12L)));

    for (QCustomPlot* chart : {MainForm->ChartVoltage, MainForm->ChartRemanentPolarization}) {
        EXPECT_EQ(chart->xAxis->range().lower, 0);
        // The distance axis runs from 0 to 1000, the default thickness.
        EXPECT_EQ(chart->xAxis->range().upper, 1000);
    }

    // The status line is as tall as its text needs, at the window's width and at a narrower one
    // (where the text takes three lines), so no line of it is cut off.
    QLabel* status = MainForm->LabelSolveOutcome;
    const int line = status->fontMetrics().lineSpacing();
    // At 560 px the outcome wraps to three lines. At each width the label must be at least as tall
    // as its text needs, and at most four lines plus 8 pixels.
    for (const int width : {MainForm->width(), 560}) {
        MainForm->resize(width, MainForm->height());
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        EXPECT_GE(status->height(), status->heightForWidth(status->width()));
        EXPECT_LE(status->height(), 4 * line + 8);
    }
    // Checked after the narrow width, where the three wrapped lines must all fit.
    EXPECT_GE(status->height(), 3 * status->fontMetrics().height());
}

TEST_F(FullLayoutTest, TheConvergedSolveIsChosenInTheConditionsDialog) {
    TypeSemiconductor();
    SetText("EditAppliedVoltage", "0.5");
    ChooseNewton();
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);

    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    const QString outcome = MainForm->LabelSolveOutcome->text();
    // The default mesh of 1001 points appears in the outcome, in C and in the voltage series.
    EXPECT_TRUE(outcome.startsWith("Newton solve (accurate model, 1001 points) converged after"))
        << outcome.toStdString();
    // The model holds the converged solution of the accurate model, over the whole layer.
    EXPECT_EQ(C.NumberOfPoints, 1001);
    // The last point of the converged profile is exactly 0 V.
    EXPECT_EQ(C.Voltage.back(), 0.0L);
    EXPECT_EQ(MainForm->LabelReverseBias->text(), "0.5 V");
    EXPECT_EQ(Points(MainForm->Series1).size(), 1001u);
}

// The new user's path: an ordinary semiconductor swept from 0 V to 2 V in the default steps of
// 0.01 V. The Mott-Schottky fit gives back the typed density of dopants.
TEST_F(FullLayoutTest, AChangeOfReverseBiasFillsTheCvPageAndBothLabels) {
    TypeSemiconductor();
    SetText("EditChangeVoltage", "2");
    Click(MainForm->ButtonChangeReverseBiasVoltage);

    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    const std::vector<CvPoint>& sweep = MainForm->CapacitanceVoltageSweep();
    // From 0 V to 2 V in steps of 0.01 V there are 2 / 0.01 + 1 = 201 points, and each C-V series
    // holds one per point.
    ASSERT_EQ(sweep.size(), 201u);
    EXPECT_EQ(Points(MainForm->SeriesCapacitance).size(), 201u);
    EXPECT_EQ(Points(MainForm->SeriesInverseSquareCapacitance).size(), 201u);
    // The Mott-Schottky fit line is drawn as two end points only.
    EXPECT_EQ(Points(MainForm->SeriesMottSchottkyFit).size(), 2u);
    EXPECT_EQ(Points(MainForm->SeriesCapacitance).back().second,
              static_cast<double>(sweep.back().capacitance * 1e12L));
    ASSERT_TRUE(MainForm->MottSchottky().has_value());
    // The factor 1e-6 brings the fitted density to the scale of the typed 5E18, which it must
    // match within 1 %.
    const long double density = MainForm->MottSchottky()->densityOfDopants * 1e-6L;
    EXPECT_NEAR(static_cast<double>(density), 5e18, 0.01 * 5e18);
    const QString fit = MainForm->LabelMottSchottkyFit->text();
    EXPECT_TRUE(fit.contains("density of dopants " +
                             QString::fromStdString(ShownReal(static_cast<double>(density)))))
        << fit.toStdString();
    EXPECT_TRUE(fit.contains("apparent built-in potential")) << fit.toStdString();

    EXPECT_EQ(MainForm->LabelReverseBias->text(), "2 V");
    EXPECT_EQ(MainForm->LabelCapacitance->text().toStdString(),
              ShownReal(static_cast<double>(sweep.back().capacitance * 1e12L)));
    EXPECT_EQ(MainForm->PageControl1->currentWidget(), MainForm->TabSheet2);
    // The model and the profile charts are at the last bias.
    EXPECT_EQ(C.AppliedVoltage, 2);
    // The profile chart's first value equals C's first voltage, so the chart shows the model at
    // the final bias of 2 V.
    EXPECT_EQ(Points(MainForm->Series1).front().second, static_cast<double>(C.Voltage.front()));
    EXPECT_TRUE(MainForm->ButtonChangeReverseBiasVoltage->isEnabled());
    EXPECT_FALSE(FormProgressReport->isVisible());
    // The progress bar counts one step per sweep point, 201 in all.
    EXPECT_EQ(FormProgressReport->ProgressBar->Max(), 201);
}

TEST_F(FullLayoutTest, TheSweepChecksItsTextsAsTheRunDoes) {
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
    };
    // Each case restores valid thickness, density and target voltage before spoiling one edit, so
    // the expected message comes from that edit alone.
    const Case cases[] = {
        {"EditThickness", "0", "The thickness should be positive."},
        {"EditDensityOfDopants", "-1", "The density of dopants should be positive."},
        {"EditChangeVoltage", "-1", "Applied voltage must be higher."},
        {"EditChangeVoltage", "-2", "Applied voltage must be higher."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        SetText("EditThickness", "1000");
        SetText("EditDensityOfDopants", "5E18");
        SetText("EditChangeVoltage", "1");
        SetText(c.edit, c.text);
        Click(MainForm->ButtonChangeReverseBiasVoltage);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, c.message);
        EXPECT_TRUE(MainForm->CapacitanceVoltageSweep().empty());
    }

    errors.clear();
    SetText("EditChangeVoltage", "1");
    // A step of 0 is set on the model directly and caught before the sweep starts.
    C.SetIncrementOfAppliedVoltage(0);
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "The voltage step of the C-V sweep should not be 0.");

    errors.clear();
    SetText("EditChangeVoltage", "two");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_EQ(errors.size(), 1u);
    // Text that does not parse is reported in the conversion's own words.
    EXPECT_EQ(errors[0].message, "'two' is not a valid floating point value.");
}

// Cancel, pressed while the default relaxation runs, leaves everything as the last solve left it:
// the model bit for bit, the curves, the labels, and no message.
TEST_F(FullLayoutTest, ACancelledRunLeavesTheModelCurvesAndLabels) {
    TypeSemiconductor();
    ChooseNewton();
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    const Simulation before = C;
    const auto voltage = Points(MainForm->Series1);
    const auto polarization = Points(MainForm->Series2);
    const QString capacitance = MainForm->LabelCapacitance->text();
    const QString outcome = MainForm->LabelSolveOutcome->text();
    const QString distanceStep = FormSimulationConditions->LabelIncrementOfDistance->text();

    // Switches back to the relaxation and sets a ferroelectric layer 800 nm thick. That run lasts
    // well past the 300 ms timer, so Cancel lands while it is still going.
    FormSimulationConditions->ComboBoxSolver->setCurrentIndex(0);
    SetText("EditMaxRemanentPolarization", "10");
    SetText("EditMaxCoerciveField", "100");
    SetText("EditThickness", "800");
    bool cancelled = false;
    // The timer fires inside the run's event processing. It records that the progress window is
    // still running, then presses its Cancel button.
    QTimer::singleShot(300, [&] {
        cancelled = FormProgressReport->Running();
        Click(FormProgressReport->findChild<QPushButton*>("ButtonCancel"));
    });
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);

    ASSERT_TRUE(cancelled) << "the solve ended before it could be cancelled";
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_TRUE(SameModel(C, before));
    EXPECT_EQ(Points(MainForm->Series1), voltage);
    EXPECT_EQ(Points(MainForm->Series2), polarization);
    EXPECT_EQ(MainForm->LabelCapacitance->text(), capacitance);
    EXPECT_EQ(MainForm->LabelSolveOutcome->text(), outcome);
    // The step-size labels the cancelled run had changed are put back as well.
    EXPECT_EQ(FormSimulationConditions->LabelIncrementOfDistance->text(), distanceStep);
    EXPECT_TRUE(MainForm->ButtonSimulationOfStaticCharacteristics->isEnabled());
    EXPECT_FALSE(FormProgressReport->isVisible());

    // A cancelled sweep too.
    SetText("EditThickness", "1000");
    TypeSemiconductor();
    SetText("EditChangeVoltage", "2");
    // A step of 0.0001 V gives 2 / 0.0001 + 1 = 20001 points, enough to keep the sweep going when
    // Cancel is pressed.
    C.SetIncrementOfAppliedVoltage(0.0001L);
    QTimer::singleShot(300,
                       [&] { Click(FormProgressReport->findChild<QPushButton*>("ButtonCancel")); });
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_TRUE(SameBits(C.Voltage, before.Voltage));
    EXPECT_TRUE(MainForm->CapacitanceVoltageSweep().empty());
    // A cancelled sweep stays on the profiles page rather than switching to the C-V page.
    EXPECT_EQ(MainForm->PageControl1->currentWidget(), MainForm->TabSheet1);
}

TEST_F(FullLayoutTest, ClosingTheMainWindowDuringASolveCancelsItAndThenCloses) {
    const Simulation before = C;
    bool running = false;
    QTimer::singleShot(300, [&] {
        running = FormProgressReport->Running();
        // As the window frame's close button sends it.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            MainForm->windowHandle());
        // The window stays until the solve has stopped.
        EXPECT_TRUE(MainForm->isVisible());
    });
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    ASSERT_TRUE(running);
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    // The close cancels the solve, and the model is left as it was before the run.
    EXPECT_TRUE(SameModel(C, before));
    QCoreApplication::processEvents();
    // The close takes effect only once events are processed after the solve has returned.
    EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(FullLayoutTest, ExportsWriteTheFilesAndAFailedExportSaysWhichFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Nothing solved yet: nothing to export, and no dialog is asked.
    MainForm->ExportCapacitanceVoltage->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].message.startsWith("There is no C-V sweep to export"));
    EXPECT_TRUE(fileDialogs.empty());
    errors.clear();

    TypeSemiconductor();
    SetText("EditChangeVoltage", "0.1");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();

    const QString profiles = folder.filePath("profiles.csv");
    chosenFile = profiles;
    MainForm->ExportProfiles->trigger();
    // The expected file text is built from the same model and the accurate discretization at C's
    // point count.
    const SolutionOrigin origin{true, Discretization::Accurate, C.NumberOfPoints};
    EXPECT_EQ(Contents(profiles).toStdString(), ProfileCsvText(C, origin));

    const QString cv = folder.filePath("cv.csv");
    chosenFile = cv;
    MainForm->ExportCapacitanceVoltage->trigger();
    // The file carries the fit's line among its comments.
    ASSERT_TRUE(MainForm->MottSchottky().has_value());
    EXPECT_EQ(Contents(cv).toStdString(), CvCsvText(MainForm->CapacitanceVoltageSweep(), C, origin,
                                                    {DescribeFit(*MainForm->MottSchottky())}));

    chosenFile = folder.filePath("fit.pdf");
    MainForm->ExportChartInverseSquareCapacitance->trigger();
    EXPECT_TRUE(Contents(folder.filePath("fit.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(modalWindows.empty()) << "a PDF asks no image size";

    // A PNG asks its size and resolution after the name; it offers twice the chart's size on the
    // screen. A name without an extension takes the chosen filter's.
    QSize offered;
    // The Modal hook stands in for the dialog's exec. It records the size offered, then sets
    // 640×480 at 144 dpi with proportions unlocked and accepts.
    Modal().ShowModal = [&](QDialog& dialog) {
        modalWindows.push_back(dialog.objectName());
        auto* sizes = static_cast<TChartExportDialog*>(&dialog);
        offered = QSize(sizes->EditWidth->value(), sizes->EditHeight->value());
        sizes->CheckBoxKeepProportions->setChecked(false);
        sizes->EditWidth->setValue(640);
        sizes->EditHeight->setValue(480);
        sizes->EditResolution->setValue(144);
        return static_cast<int>(QDialog::Accepted);
    };
    // Filter 1 is the PNG filter, so the name "voltage" gets the .png extension.
    MainForm->ExportDialogChart.FilterIndex = 1;
    chosenFile = folder.filePath("voltage");
    MainForm->ExportChartVoltage->trigger();
    EXPECT_EQ(modalWindows, std::vector<QString>{"ChartExportDialog"});
    EXPECT_EQ(offered, 2 * MainForm->ChartVoltage->size());
    const QImage voltage(folder.filePath("voltage.png"));
    EXPECT_EQ(voltage.size(), QSize(640, 480));
    // dotsPerMeter × 0.0254 gives dots per inch, and the result must round to the 144 dpi entered.
    EXPECT_EQ(std::lround(voltage.dotsPerMeterX() * 0.0254), 144);

    // The C-V charts carry the fit's line under the chart: the image is the chart with that
    // caption, and not the chart alone.
    chosenFile = folder.filePath("inverse.png");
    MainForm->ExportChartInverseSquareCapacitance->trigger();
    ASSERT_FALSE(MainForm->CvPage->FitText().empty());
    const QString captioned = folder.filePath("captioned.png");
    const QString bare = folder.filePath("bare.png");
    // The same chart is saved once with the fit caption and once without it, to show that the
    // export matches the captioned image.
    SaveChartPng(*MainForm->ChartInverseSquareCapacitance, captioned.toStdString(), QSize(640, 480),
                 144, QString::fromStdString(MainForm->CvPage->FitText()));
    SaveChartPng(*MainForm->ChartInverseSquareCapacitance, bare.toStdString(), QSize(640, 480),
                 144);
    const QImage exported(folder.filePath("inverse.png"));
    EXPECT_EQ(exported, QImage(captioned));
    EXPECT_NE(exported, QImage(bare));

    // Cancelled, the size dialog writes nothing.
    Modal().ShowModal = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    chosenFile = folder.filePath("cancelled.png");
    MainForm->ExportChartCapacitance->trigger();
    EXPECT_FALSE(QFile::exists(folder.filePath("cancelled.png")));
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();

    // A file where a folder should be: each export fails, names the file and writes nothing.
    Write(folder.filePath("plain"), "kept");
    const QString impossible = folder.filePath("plain/out.csv");
    chosenFile = impossible;
    MainForm->ExportProfiles->trigger();
    MainForm->ExportCapacitanceVoltage->trigger();
    chosenFile = folder.filePath("plain/out.pdf");
    MainForm->ExportChartCapacitance->trigger();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[0].message.contains(impossible)) << errors[0].message.toStdString();
    EXPECT_TRUE(errors[1].message.contains(impossible)) << errors[1].message.toStdString();
    EXPECT_TRUE(errors[2].message.contains(folder.filePath("plain/out.pdf")))
        << errors[2].message.toStdString();
    EXPECT_EQ(Contents(folder.filePath("plain")), "kept");
}

TEST_F(FullLayoutTest, AllClearEmptiesTheChartsThePageAndTheLabels) {
    TypeSemiconductor();
    SetText("EditChangeVoltage", "0.1");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    MainForm->AllClear->trigger();

    for (QCPGraph* graph :
         {MainForm->Series1, MainForm->Series2, MainForm->SeriesCapacitance,
          MainForm->SeriesInverseSquareCapacitance, MainForm->SeriesMottSchottkyFit}) {
        // All five graphs, the sweep, the fit caption and both value labels are emptied by a
        // single action.
        EXPECT_TRUE(graph->data()->isEmpty()) << graph->name().toStdString();
    }
    EXPECT_TRUE(MainForm->CapacitanceVoltageSweep().empty());
    EXPECT_TRUE(MainForm->LabelMottSchottkyFit->text().isEmpty());
    EXPECT_TRUE(MainForm->LabelCapacitance->text().isEmpty());
    EXPECT_TRUE(MainForm->LabelReverseBias->text().isEmpty());
}

// The overlays are off by default; shown, they are dashed, listed in the legend, and follow the
// closed forms; hidden again, the legend goes with them.
TEST_F(FullLayoutTest, AnalyticApproximationsAreAnOptionalDashedView) {
    TypeSemiconductor();
    SetText("EditChangeVoltage", "1");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_EQ(MainForm->ChartVoltage->graphCount(), 1);
    // The legend names the computed curve alone.
    EXPECT_TRUE(MainForm->ChartVoltage->legend->visible());
    EXPECT_EQ(MainForm->ChartVoltage->legend->itemCount(), 1);

    // The action is checkable, so each trigger toggles the overlays.
    MainForm->AnalyticApproximations->trigger();
    for (QCPGraph* overlay : {MainForm->ProfilesPage->SeriesDepletionApproximation,
                              MainForm->CvPage->SeriesClosedFormCapacitance,
                              MainForm->CvPage->SeriesClosedFormInverseSquare}) {
        EXPECT_TRUE(overlay->visible());
        EXPECT_EQ(overlay->pen().style(), Qt::DashLine);
        EXPECT_NE(overlay->pen().color(), QColor(Qt::red));
        EXPECT_TRUE(overlay->parentPlot()->legend->hasItemWithPlottable(overlay));
        EXPECT_TRUE(overlay->parentPlot()->legend->visible());
    }
    // The depletion overlay is drawn on the same 1001-point mesh as the profile.
    EXPECT_EQ(Points(MainForm->ProfilesPage->SeriesDepletionApproximation).size(), 1001u);
    // The closed-form C lies close to the converged one in a thick semiconductor layer.
    const auto closedForm = Points(MainForm->CvPage->SeriesClosedFormCapacitance);
    const auto converged = Points(MainForm->SeriesCapacitance);
    ASSERT_EQ(closedForm.size(), converged.size());
    for (std::size_t i = 0; i < converged.size(); ++i) {
        // Each closed-form capacitance must lie within 5 % of the converged value at the same
        // bias.
        EXPECT_NEAR(closedForm[i].second, converged[i].second, 0.05 * converged[i].second);
    }

    MainForm->AnalyticApproximations->trigger();
    EXPECT_FALSE(MainForm->ProfilesPage->SeriesDepletionApproximation->visible());
    // Hidden again, the overlays leave the legend with only the computed curve.
    EXPECT_EQ(MainForm->ChartVoltage->legend->itemCount(), 1);
}

// The charts take the room the window gives them, and stacked charts keep their plot areas lined
// up, on both pages.
TEST_F(FullLayoutTest, TheChartsFollowTheWindowAndStayAligned) {
    TypeSemiconductor();
    SetText("EditChangeVoltage", "0.2");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    MainForm->PageControl1->setCurrentWidget(MainForm->TabSheet1);
    QCoreApplication::processEvents();
    const QSize before = MainForm->ChartVoltage->size();

    // The window grows by 300 by 200 pixels. The voltage chart must take at least 250 of the extra
    // width and more than 80 of the extra height.
    MainForm->resize(MainForm->width() + 300, MainForm->height() + 200);
    QCoreApplication::processEvents();
    EXPECT_GE(MainForm->ChartVoltage->width(), before.width() + 250);
    EXPECT_GT(MainForm->ChartVoltage->height(), before.height() + 80);
    // The status line keeps its two lines whatever the outcome's length.
    EXPECT_LT(MainForm->statusBar()->height(), 60);
    // The designed panel, with room for the save button's right border (at 265).
    EXPECT_EQ(MainForm->PanelParameters->size(), QSize(267, 533));

    // Replots first so the axis rects are laid out, then compares them in global coordinates.
    // Stacked charts must share their left and right edges, with the upper chart's plot area
    // ending above the lower one's.
    const auto aligned = [](QCustomPlot* top, QCustomPlot* bottom) {
        top->replot();
        bottom->replot();
        const QRect a = top->axisRect()->rect().translated(top->mapToGlobal(QPoint(0, 0)));
        const QRect b = bottom->axisRect()->rect().translated(bottom->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(a.left(), b.left());
        EXPECT_EQ(a.right(), b.right());
        EXPECT_LT(a.bottom(), b.top());
    };
    aligned(MainForm->ChartVoltage, MainForm->ChartRemanentPolarization);
    MainForm->PageControl1->setCurrentWidget(MainForm->TabSheet2);
    QCoreApplication::processEvents();
    aligned(MainForm->ChartCapacitance, MainForm->ChartInverseSquareCapacitance);
}

TEST_F(FullLayoutTest, HelpOpensTheHelpWindow) {
    MainForm->Help1->trigger();
    EXPECT_TRUE(FormHelp->isVisible());
    EXPECT_FALSE(MainForm->isHidden());
}

// Runs the desktop program on the offscreen platform and checks its exit code and combined output.
// Help exits with 0, while an unknown layout value or argument exits with 1 and names it.
TEST(DesktopCommandLine, TheLayoutOptionIsCheckedBeforeAnyWindow) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--layout simple"},
        {{"--layout", "wide"}, 1, "--layout takes simple or full, not 'wide'"},
        {{"--layout=tall"}, 1, "not 'tall'"},
        {{"--colour"}, 1, "unknown argument '--colour'"},
    };
    for (const Case& c : cases) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BANDBENDING_DESKTOP), c.arguments);
        // Each run is given up to 20 seconds to finish.
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput() +
                                                      program.readAllStandardError());
        EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
    }
}

}  // namespace
