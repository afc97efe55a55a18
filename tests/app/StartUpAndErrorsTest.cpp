#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "gui/FormsFixture.h"
#include "support/CommaLocale.h"

namespace {

// A fault while the windows are created ends the program with 1 after a box that says what it
// was, whatever was thrown, and leaves no window behind.
TEST(StartUp, AFaultWhileTheWindowsAreCreatedIsShownAndEndsTheProgram) {
    const ModalOutlets saved = Modal();
    std::vector<QString> shown;
    Modal().ShowError = [&shown](QWidget*, const QString&, const QString& message) {
        shown.push_back(message);
    };
    C = Simulation();
    EXPECT_EQ(RunWindows([] {
                  CreateForms();
                  throw std::runtime_error("Cannot load the figure");
              }),
              1);
    EXPECT_EQ(RunWindows([] { throw 42; }), 1);
    Modal() = saved;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Cannot load the figure.");
    EXPECT_EQ(shown[1], "An unexpected error occurred.");
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(FormProgressReport, nullptr);
}

// The desktop program itself, started under a locale whose decimal separator is a comma: it must
// come up and stay up (it used to crash while drawing the charts' first labels).
TEST(StartUp, TheDesktopProgramStartsInADecimalCommaLocale) {
    const std::string locale = CommaLocale();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromStdString(locale));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(BANDBENDING_DESKTOP), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool ended = program.waitForFinished(3000);
    EXPECT_FALSE(ended) << "the program ended with exit code " << program.exitCode()
                        << (program.exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
    program.kill();
    program.waitForFinished(5000);
}

// The same numbers in the windows under a comma locale: the condition labels, the charts' value
// labels and distances all with a point.
TEST_F(FormsTest, ANumberInAWindowReadsTheSameInADecimalCommaLocale) {
    const ScopedLocale german(CommaLocale());
    SetText("EditMaxRemanentPolarization", "0");
    SetText("EditMaxCoerciveField", "0");
    SetText("EditThickness", "1500");
    QTest::mouseClick(MainForm->ButtonSimulationOfStaticCharacteristics, Qt::LeftButton);
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    QApplication::processEvents();
    MainForm->grab();  // draws the axes with their labels
    EXPECT_EQ(FormSimulationConditions->LabelIncrementOfDistance->text(), "1.5");
    for (QCustomPlot* chart : {MainForm->ChartVoltage, MainForm->ChartRemanentPolarization}) {
        for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
            const QVector<QString> labels = axis->tickVectorLabels();
            ASSERT_FALSE(labels.isEmpty());
            for (const QString& label : labels) {
                EXPECT_FALSE(label.contains(QLatin1Char(',')) && !label.contains(QLatin1Char('.')))
                    << label.toStdString();
                EXPECT_FALSE(label.contains(QStringLiteral(".,")) ||
                             label.contains(QStringLiteral(",.")))
                    << label.toStdString();
            }
        }
    }
    EXPECT_TRUE(MainForm->ChartVoltage->xAxis->tickVectorLabels().contains(QStringLiteral("1000")));
}

// An error box opens over the window whose command failed, not over the main window.
TEST_F(FormsTest, TheErrorReportOpensOverTheWindowWhoseCommandFailed) {
    FormFileViewer->show();
    FormFileViewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormFileViewer));
    chosenFile = QStringLiteral("/no/such/folder/notes.rtf");
    FormFileViewer->SaveAsClick();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].parent, FormFileViewer);

    // A modal window, such as the conditions dialog, is the one the box belongs over.
    FormSimulationConditions->setWindowModality(Qt::ApplicationModal);
    FormSimulationConditions->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormSimulationConditions));
    FormSimulationConditions->EditMeasurementTemperature->setText(QStringLiteral("abc"));
    FormSimulationConditions->ButtonChangeConditinsClick();
    FormSimulationConditions->hide();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].message, "'abc' is not a valid floating point value.");
    EXPECT_EQ(errors[1].parent, FormSimulationConditions);
}

}  // namespace
