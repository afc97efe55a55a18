// The full layout's runs from end to end: how a run ends whatever ends it, what a sweep keeps,
// and what the window says about what it shows.

#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <qpa/qwindowsysteminterface.h>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "engine/ConvergedSolve.h"
#include "gui/FormsFixture.h"
#include "platform/NumberText.h"
#include "support/CsvText.h"
#include "windows/CvPage.h"
#include "windows/ParameterPanel.h"
#include "windows/ProfilesPage.h"

namespace {

class RunsTest : public FormsTest {
public:
    RunsTest() { displayMode = kFullLayout; }
};

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void TypeSemiconductor() {
    FormsTest::SetText("EditMaxRemanentPolarization", "0");
    FormsTest::SetText("EditMaxCoerciveField", "0");
}

// Applies a mesh through the conditions window, as the user does with "Change Conditions".
void ApplyMeshPoints(const char* points) {
    FormSimulationConditions->EditMeshPoints->setText(QString::fromLatin1(points));
    FormSimulationConditions->ButtonChangeConditinsClick();
}

std::vector<double> Values(const QCPGraph* series) {
    std::vector<double> values;
    for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it) {
        values.push_back(it->value);
    }
    return values;
}

// A close of the main window that arrives while the run computes the capacitance after its
// solve is heard there: the run stops at its next Newton iteration, and the window closes right
// after. Meanwhile the progress window stays up and says what is being done.
TEST_F(RunsTest, ACloseDuringTheCapacitanceStepIsHonouredRightAfter) {
    TypeSemiconductor();
    // A mesh of a million points makes the capacitance's converged solve take seconds.
    ApplyMeshPoints("1000001");
    const Simulation before = C;
    QString stage;
    bool visible = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString count = FormProgressReport->LabelProgressCount->text();
        if (count.startsWith("Capacitance") && stage.isEmpty()) {
            stage = count;
            visible = FormProgressReport->isVisible();
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                MainForm->windowHandle());
        }
    });
    poll.start();
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    poll.stop();
    ASSERT_FALSE(stage.isEmpty()) << "the run never reached its capacitance step";
    EXPECT_TRUE(visible);
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    // Cancelled: the model as it was.
    EXPECT_EQ(C.Voltage, before.Voltage);
    QCoreApplication::processEvents();
    EXPECT_FALSE(MainForm->isVisible());
}

// A close asked during one run ends with it: shown again and run again, the window stays open
// however that run ends, a cancel included.
TEST_F(RunsTest, ACloseRequestNeverOutlivesItsRun) {
    TypeSemiconductor();
    QTimer::singleShot(200, [] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            MainForm->windowHandle());
    });
    SetText("EditLeftBuiltInVoltage", "300");  // a relaxation of seconds
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    QCoreApplication::processEvents();
    ASSERT_FALSE(MainForm->isVisible());

    MainForm->show();
    QTimer::singleShot(200, [] {
        QTest::mouseClick(FormProgressReport->findChild<QPushButton*>("ButtonCancel"),
                          Qt::LeftButton);
    });
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->isVisible());
    SetText("EditLeftBuiltInVoltage", "1");
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
}

// A sweep whose fit cannot be made (a layer of 10 nm at 1e10 cm^-3: C is the geometric one and
// 1/C^2 does not rise) is kept: the page shows its points and says why there is no fit, and the
// model, both pages, the labels and the exported sweep are the same one sweep.
TEST_F(RunsTest, ASweepIsKeptWhateverItsFitDoes) {
    SetText("EditThickness", "10");
    SetText("EditDensityOfDopants", "1E10");
    SetText("EditChangeVoltage", "2");
    SetText("EditMaxRemanentPolarization", "0");
    SetText("EditMaxCoerciveField", "0");
    Click(MainForm->ButtonChangeReverseBiasVoltage);

    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    const std::vector<CvPoint>& sweep = MainForm->CapacitanceVoltageSweep();
    ASSERT_EQ(sweep.size(), 201u);
    EXPECT_EQ(Values(MainForm->SeriesCapacitance).size(), 201u);
    // Said, not hidden: the fit's doubt or why it was not made.
    const QString fit = MainForm->LabelMottSchottkyFit->text();
    EXPECT_TRUE(fit.contains("depleted through") || fit.startsWith("The Mott-Schottky fit needs"))
        << fit.toStdString();
    EXPECT_TRUE(MainForm->LabelSolveOutcome->text().contains("Warning:"));
    // One state: the model at the last bias, the profile chart and the labels with it.
    EXPECT_EQ(C.AppliedVoltage, 2);
    EXPECT_EQ(MainForm->LabelReverseBias->text(), "2 V");
    EXPECT_EQ(Values(MainForm->Series1).front(), static_cast<double>(C.Voltage.front()));
    EXPECT_TRUE(MainForm->ProfilesPage->LabelProfilesCaption->text().endsWith(", 2 V"));

    QTemporaryDir folder;
    chosenFile = folder.filePath("sweep");
    MainForm->ExportCapacitanceVoltage->trigger();
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    // The name took the filter's extension.
    std::string header;
    const auto rows = CsvRows(Contents(folder.filePath("sweep.csv")).toStdString(), &header);
    EXPECT_EQ(rows.size(), 201u);
}

// Two sweeps of the same panel give the same bits, whatever the model held between them.
TEST_F(RunsTest, TwoSweepsOfTheSamePanelAreBitIdentical) {
    SetText("EditChangeVoltage", "0.3");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    const std::vector<CvPoint> first = MainForm->CapacitanceVoltageSweep();
    const std::optional<MottSchottkyFit> firstFit = MainForm->MottSchottky();

    Click(MainForm->ButtonSimulationOfStaticCharacteristics);  // another profile in the model
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    const std::vector<CvPoint>& second = MainForm->CapacitanceVoltageSweep();
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(SameBits(second[i].capacitance, first[i].capacitance)) << i;
        EXPECT_EQ(second[i].iterations, first[i].iterations) << i;
    }
    ASSERT_TRUE(firstFit && MainForm->MottSchottky());
    EXPECT_TRUE(SameBits(MainForm->MottSchottky()->densityOfDopants, firstFit->densityOfDopants));
}

// The fit's range on the C-V page: Return fits again over the range typed, without a new sweep.
TEST_F(RunsTest, TheFitTakesTheRangeTypedOnThePage) {
    TypeSemiconductor();
    SetText("EditChangeVoltage", "1");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    MainForm->CvPage->EditFitFrom->setText("0.2");
    MainForm->CvPage->EditFitTo->setText("0.6");
    QTest::keyClick(MainForm->CvPage->EditFitTo, Qt::Key_Return);
    ASSERT_TRUE(MainForm->MottSchottky().has_value());
    EXPECT_EQ(MainForm->MottSchottky()->points, 41u);
    EXPECT_TRUE(MainForm->LabelMottSchottkyFit->text().startsWith(
        "Mott-Schottky fit over 41 points from 0.2 V to 0.6 V"))
        << MainForm->LabelMottSchottkyFit->text().toStdString();
    // The line is drawn over the range it fits.
    const std::vector<double> line = Values(MainForm->SeriesMottSchottkyFit);
    ASSERT_EQ(line.size(), 2u);

    MainForm->CvPage->EditFitFrom->setText("low");
    QTest::keyClick(MainForm->CvPage->EditFitFrom, Qt::Key_Return);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "'low' is not a valid floating point value.");
}

// The conditions window shows what the next run will use: a value typed but never applied is
// gone when the window is shown again, and the run uses the applied one.
TEST_F(RunsTest, TheConditionsWindowShowsWhatTheNextRunUses) {
    FormSimulationConditions->show();
    FormSimulationConditions->EditMeasurementTemperature->setText("77");
    FormSimulationConditions->EditMeshPoints->setText("401");
    FormSimulationConditions->close();
    FormSimulationConditions->show();
    EXPECT_EQ(FormSimulationConditions->EditMeasurementTemperature->text(), "300");
    EXPECT_EQ(FormSimulationConditions->EditMeshPoints->text(), "1001");
    EXPECT_EQ(C.MeasurementTemperature, 300);

    FormSimulationConditions->EditMeasurementTemperature->setText("77");
    FormSimulationConditions->ButtonChangeConditinsClick();
    FormSimulationConditions->close();
    FormSimulationConditions->show();
    EXPECT_EQ(FormSimulationConditions->EditMeasurementTemperature->text(), "77");
    EXPECT_EQ(C.MeasurementTemperature, 77);
    FormSimulationConditions->close();
}

// What the window says about what it shows: empty labels before the first run, a caption over
// the profiles naming the solve and the bias, the progress window's count while a run goes on.
TEST_F(RunsTest, TheWindowSaysWhatItsCurvesAre) {
    EXPECT_TRUE(MainForm->LabelCapacitance->text().isEmpty());
    EXPECT_TRUE(MainForm->LabelReverseBias->text().isEmpty());

    QString count;
    QTimer::singleShot(300, [&] { count = FormProgressReport->LabelProgressCount->text(); });
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    EXPECT_TRUE(count.startsWith("Relaxation: sweep ")) << count.toStdString();
    EXPECT_TRUE(count.endsWith(" of 100000")) << count.toStdString();
    EXPECT_EQ(MainForm->ProfilesPage->LabelProfilesCaption->text(), "Profiles: relaxation, 0 V");

    FormSimulationConditions->ComboBoxSolver->setCurrentIndex(1);
    SetText("EditAppliedVoltage", "2");
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    EXPECT_EQ(MainForm->ProfilesPage->LabelProfilesCaption->text(),
              "Profiles: converged, accurate model, 2 V");
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
}

// Return in a parameter field runs, in the sweep's field sweeps; the menus have mnemonics and the
// usual shortcuts.
TEST_F(RunsTest, ReturnRunsAndTheMenusHaveTheirShortcuts) {
    TypeSemiconductor();
    QTest::keyClick(MainForm->EditThickness, Qt::Key_Return);
    EXPECT_FALSE(Values(MainForm->Series1).empty());
    SetText("EditChangeVoltage", "0.05");
    QTest::keyClick(MainForm->EditChangeVoltage, Qt::Key_Return);
    EXPECT_EQ(MainForm->CapacitanceVoltageSweep().size(), 6u);

    EXPECT_EQ(MainForm->File->title(), "&File");
    EXPECT_EQ(MainForm->Help->title(), "&Help");
    EXPECT_EQ(MainForm->SaveBandBending->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(MainForm->MenuPrint->shortcut(), QKeySequence(QKeySequence::Print));
    EXPECT_EQ(MainForm->Help1->shortcut(), QKeySequence(QKeySequence::HelpContents));
    EXPECT_EQ(MainForm->Exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
}

// Nothing solved: the save says so before it asks for a name.
TEST_F(RunsTest, NothingToSaveIsSaidBeforeTheFileDialog) {
    MainForm->SaveBandBending->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message,
              "There is no solved band bending to save; run the simulation first.");
    EXPECT_TRUE(fileDialogs.empty());
}

// With the approximations shown, a new run's curves still fill the chart: after a built-in
// potential of 30 V, a run at 1 V rescales the voltage axis to its own curve.
TEST_F(RunsTest, TheChartsRescaleToNewCurvesWithTheApproximationsShown) {
    TypeSemiconductor();
    FormSimulationConditions->ComboBoxSolver->setCurrentIndex(1);
    MainForm->AnalyticApproximations->trigger();
    SetText("EditLeftBuiltInVoltage", "30");
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    EXPECT_GT(MainForm->ChartVoltage->yAxis->range().upper, 25);
    SetText("EditLeftBuiltInVoltage", "1");
    Click(MainForm->ButtonSimulationOfStaticCharacteristics);
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_LT(MainForm->ChartVoltage->yAxis->range().upper, 1.2);
    EXPECT_TRUE(MainForm->ProfilesPage->SeriesDepletionApproximation->visible());
}

// A ferroelectric layer's overlays are its own closed forms, with the saturating polarization,
// and say so; they lie on the computed C within a percent.
TEST_F(RunsTest, AFerroelectricLayerGetsItsOwnClosedForms) {
    MainForm->AnalyticApproximations->trigger();
    SetText("EditChangeVoltage", "1");
    Click(MainForm->ButtonChangeReverseBiasVoltage);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    QCPGraph* closed = MainForm->CvPage->SeriesClosedFormCapacitance;
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->name(), "Closed form, saturating polarization");
    EXPECT_EQ(MainForm->ProfilesPage->SeriesDepletionApproximation->name(),
              "Depletion approximation, saturating polarization");
    const std::vector<double> computed = Values(MainForm->SeriesCapacitance);
    const std::vector<double> closedForm = Values(closed);
    ASSERT_EQ(closedForm.size(), computed.size());
    for (std::size_t i = 0; i < computed.size(); ++i) {
        EXPECT_NEAR(closedForm[i] / computed[i], 1.0, 0.01) << i;
    }
}

}  // namespace
