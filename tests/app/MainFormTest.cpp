/*
 * Tests the band-bending main window through the FormsTest fixture. They check its start-up
 * layout, menus, default texts and chart setup, then press the static-characteristics button and
 * check what the solve leaves in the conditions object C, in the two profile series and in the
 * progress window. Rejected input is tested by typing bad texts and comparing the caption and
 * message the fixture records in errors, while the curves from an earlier run must stay unchanged.
 * Further tests cover the conditions dialog's own pre-checks, printing through the fixture's
 * printerSetup hook, Exit, and the non-modal side windows.
 */
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gui/FormsFixture.h"
#include "platform/NumberText.h"

namespace {

QString Text(const QLabel* label) {
    return label->text();
}

// Narrows to double before FloatToStr, so values stored in C compare as the same text the dialog
// labels show for them.
std::string Shown(long double value) {
    return FloatToStr(static_cast<double>(value));
}

// Sends a real mouse click rather than calling the handler, so a disabled button would swallow it.
// The tests read results right after it returns, so the solve or its refusal is over by then.
void ClickRun() {
    QTest::mouseClick(MainForm->ButtonSimulationOfStaticCharacteristics, Qt::LeftButton);
}

// The texts of an ordinary semiconductor, which the solver settles in a few thousand sweeps.
void TypeSemiconductor() {
    FormsTest::SetText("EditMaxRemanentPolarization", "0");
    FormsTest::SetText("EditMaxCoerciveField", "0");
}

// Copies a graph's key/value pairs in key order into a vector, so whole curves can be compared
// with == before and after a refused run.
std::vector<std::pair<double, double>> Points(const QCPGraph* series) {
    std::vector<std::pair<double, double>> points;
    for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it) {
        points.emplace_back(it->key, it->value);
    }
    return points;
}

// A menu counts as shown only when it exists and its menu-bar action is visible. An unknown object
// name gives false instead of a crash, so a renamed menu fails the positive checks.
bool MenuShown(const char* name) {
    auto* menu = MainForm->findChild<QMenu*>(QString::fromLatin1(name));
    return menu != nullptr && menu->menuAction()->isVisible();
}

// Same rule for a single menu item: the action must exist and be visible.
bool ItemShown(const char* name) {
    auto* item = MainForm->findChild<QAction*>(QString::fromLatin1(name));
    return item != nullptr && item->isVisible();
}

TEST_F(FormsTest, StartsInTheSimpleLayoutWithThePanelDefaults) {
    EXPECT_EQ(MainForm->windowTitle(), "Simulation of Band Bending");
    EXPECT_EQ(MainForm->VersionNumber, "1.1 (2003/7/1)");
    EXPECT_EQ(MainForm->DisplayMode, 1);

    EXPECT_TRUE(MenuShown("File") && ItemShown("MenuPrint") && ItemShown("Exit"));
    EXPECT_FALSE(ItemShown("AllClear"));
    EXPECT_FALSE(MenuShown("Data"));
    EXPECT_FALSE(MenuShown("Parameters"));
    EXPECT_TRUE(MenuShown("PEhysteresisloop") && ItemShown("Figure"));
    EXPECT_TRUE(MenuShown("Help") && ItemShown("Version"));
    EXPECT_FALSE(ItemShown("Help1"));
    QStringList menuTitles;
    // Collects visible titles in menu-bar order, so the comparison also catches a wrong order or
    // an extra visible menu.
    for (QAction* action : MainForm->menuBar()->actions()) {
        if (action->isVisible()) {
            menuTitles << action->text();
        }
    }
    EXPECT_EQ(menuTitles, QStringList({"File", "P-E hysteresis loop", "Help"}));

    QTabWidget* pages = MainForm->PageControl1;
    EXPECT_EQ(pages->currentWidget(), MainForm->TabSheet1);
    EXPECT_EQ(pages->tabText(0), "Voltage and Remanent Polarization Profiles");
    EXPECT_TRUE(pages->isTabVisible(0));
    // The second page exists but its tab is hidden in this layout; only the first tab is visible
    // and current.
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(MainForm->TabSheet2)));

    for (const char* hidden : {"ButtonSaveBandBending", "LabelChangeTo", "EditChangeVoltage",
                               "LabelV1", "ButtonChangeReverseBiasVoltage", "LabelCapacitance1",
                               "LabelCapacitance", "LabelPresentReverseBias", "LabelReverseBias"}) {
        auto* control = MainForm->findChild<QWidget*>(QString::fromLatin1(hidden));
        // Asserted, so a renamed control stops the loop instead of dereferencing null.
        ASSERT_NE(control, nullptr) << hidden;
        EXPECT_FALSE(control->isVisible()) << hidden;
    }

    // The panel's default texts. The thickness of 1000 with the distance step of 1 matches the
    // 1000 points, at depths 0 to 999, that the run tests expect.
    const std::pair<const char*, const char*> edits[] = {
        {"EditThickness", "1000"},
        {"EditDielectricConstant", "100"},
        {"EditMaxRemanentPolarization", "10"},
        {"EditMaxCoerciveField", "100"},
        {"EditDensityOfDopants", "5E18"},
        {"EditElectrodeArea", "1"},
        {"EditLeftBuiltInVoltage", "1"},
        {"EditAppliedVoltage", "0"},
    };
    for (const auto& [name, text] : edits) {
        auto* edit = MainForm->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_TRUE(edit->isVisible()) << name;
        EXPECT_EQ(edit->text(), text) << name;
    }
    EXPECT_EQ(MainForm->ComboBoxConductionType->currentText(), "p-type");
    EXPECT_TRUE(MainForm->ComboBoxConductionType->isEditable());
    EXPECT_EQ(MainForm->ComboBoxConductionType->count(), 2);
    EXPECT_EQ(MainForm->ComboBoxConductionType->itemText(1), "n-type");
    EXPECT_TRUE(MainForm->ButtonSimulationOfStaticCharacteristics->isVisible());
    EXPECT_EQ(MainForm->ButtonSimulationOfStaticCharacteristics->text(),
              "Simulation of Static Characteristics");

    // Both profile charts start with one empty red series, no legend and a distance axis; the runs
    // below fill graph 0.
    for (QCustomPlot* chart : {MainForm->ChartVoltage, MainForm->ChartRemanentPolarization}) {
        EXPECT_EQ(chart->graphCount(), 1);
        EXPECT_TRUE(chart->graph(0)->data()->isEmpty());
        EXPECT_FALSE(chart->legend->visible());
        EXPECT_EQ(chart->xAxis->label(), "Distance  [nm]");
        EXPECT_EQ(chart->graph(0)->pen().color(), QColor(Qt::red));
    }
    EXPECT_EQ(MainForm->ChartVoltage->yAxis->label(), "Voltage  [V]");
    EXPECT_EQ(MainForm->ChartRemanentPolarization->yAxis->label(),
              "Remanent Polarization  [microC/cm^2]");

    // Only the main window is shown at start.
    for (QWidget* window : std::initializer_list<QWidget*>{
             FormSimulationConditions, FormFigure, FormFileViewer, AboutBox, FormProgressReport}) {
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    }
}

// The two profiles share their depths: zooming or panning one chart along the distance moves the
// other with it, and a double click on either shows the whole depth on both.
TEST_F(FormsTest, TheProfileChartsMoveTogetherAlongTheDistance) {
    QCustomPlot* voltage = MainForm->ChartVoltage;
    QCustomPlot* polarization = MainForm->ChartRemanentPolarization;
    // Setting one chart's x range must update the other at once. The shift of 50 on the
    // polarization chart moves the voltage chart from 100..300 to 150..350.
    voltage->xAxis->setRange(100, 300);
    EXPECT_EQ(polarization->xAxis->range(), QCPRange(100, 300));
    polarization->xAxis->moveRange(50);
    EXPECT_EQ(voltage->xAxis->range(), QCPRange(150, 350));
    // The values stay each chart's own.
    voltage->yAxis->setRange(-1, 1);
    EXPECT_NE(polarization->yAxis->range(), QCPRange(-1, 1));
}

// Before any run C holds only the derived steps. Thickness and dopant density stay 0 and Voltage
// stays empty until a run reads the panel. The dialog labels show the same steps as C does.
TEST_F(FormsTest, StartUpStoresTheDefaultConditionsAndTheDialogDerivesItsSteps) {
    EXPECT_EQ(Shown(C.GetIncrementOfDistance()), "1");
    EXPECT_EQ(C.MeasurementTemperature, 300);
    EXPECT_EQ(C.GetRepeatOfCalculation(), 10000);
    EXPECT_EQ(Shown(C.IncrementOfAppliedVoltage), "0.01");
    EXPECT_EQ(Shown(C.GetMaxIncrementOfVoltage()), "0.001");
    EXPECT_EQ(Shown(C.GetMaxIncrementOfRemanentPolarization()), "0.01");
    EXPECT_EQ(C.Thickness, 0);
    EXPECT_EQ(C.DensityOfDopants, 0);
    EXPECT_TRUE(C.Voltage.empty());

    EXPECT_EQ(Text(FormSimulationConditions->LabelIncrementOfDistance), "1");
    EXPECT_EQ(Text(FormSimulationConditions->LabelMaxIncrementOfVoltage), "0.001");
    EXPECT_EQ(Text(FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization), "0.01");
    EXPECT_EQ(FormSimulationConditions->EditRepeatOfCalculation->text(), "10000");
    EXPECT_EQ(FormSimulationConditions->EditMeasurementTemperature->text(), "300");
    EXPECT_EQ(FormSimulationConditions->EditIncrementOfAppliedVoltage->text(), "0.01");
    EXPECT_EQ(FormSimulationConditions->windowTitle(), "Simulation Conditions");
}

TEST_F(FormsTest, TheDefaultRunFillsBothChartsAndTheConditionLabels) {
    ClickRun();

    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_EQ(Text(FormSimulationConditions->LabelIncrementOfDistance), "1");
    EXPECT_EQ(Text(FormSimulationConditions->LabelMaxIncrementOfVoltage), "0.001");
    EXPECT_EQ(Text(FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization), "0.01");
    // With p-type selected the density is stored negative, though the text reads 5E18.
    EXPECT_LT(C.DensityOfDopants, 0);

    ASSERT_EQ(C.GetNumberOfPoints(), 1000);
    const auto voltage = Points(MainForm->Series1);
    const auto polarization = Points(MainForm->Series2);
    ASSERT_EQ(voltage.size(), 1000u);
    ASSERT_EQ(polarization.size(), 1000u);
    // Keys are the depth index, 0 to 999 in steps of 1, and both series share them. The voltage
    // values are C.Voltage narrowed to double. The polarization values are multiplied by 100 in
    // long double before narrowing, so the comparison can be exact.
    for (std::size_t i = 0; i < voltage.size(); ++i) {
        EXPECT_NEAR(voltage[i].first, static_cast<double>(i), 1e-9);
        EXPECT_EQ(voltage[i].first, polarization[i].first);
        EXPECT_EQ(voltage[i].second, static_cast<double>(C.Voltage[i]));
        EXPECT_EQ(polarization[i].second, static_cast<double>(C.RemanentPolarization[i] * 100.0L));
    }
    // The axes show the whole curve, the values labelled as "#,##0.00#".
    QCustomPlot* chart = MainForm->ChartVoltage;
    EXPECT_LE(chart->xAxis->range().lower, 0);
    EXPECT_GE(chart->xAxis->range().upper, 999);
    const QVector<QString> labels = chart->yAxis->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    // Matches an optional minus, one to three digits, groups of three after commas, then two or
    // three decimals, for example "1,234.50" or "-0.125".
    const QRegularExpression valueFormat(QStringLiteral("^-?\\d{1,3}(,\\d{3})*\\.\\d{2,3}$"));
    for (const QString& label : labels) {
        EXPECT_TRUE(valueFormat.match(label).hasMatch()) << label.toStdString();
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("1.00")));

    // Zoomed in on the first 20 nm, a double click shows the whole curve again.
    chart->xAxis->setRange(0, 20);
    chart->replot();
    // The double click lands on the plot's center and must restore the full 0..999 range after the
    // zoom.
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, chart->rect().center());
    EXPECT_LE(chart->xAxis->range().lower, 0);
    EXPECT_GE(chart->xAxis->range().upper, 999);

    // The busy state is over and the progress window is gone, one step short of full.
    EXPECT_TRUE(MainForm->ButtonSimulationOfStaticCharacteristics->isEnabled());
    // The run button is enabled again and its cursor is back to the arrow, so the busy state was
    // fully undone.
    EXPECT_EQ(MainForm->ButtonSimulationOfStaticCharacteristics->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_EQ(FormProgressReport->ProgressBar->Max(), 100001);
    EXPECT_EQ(FormProgressReport->ProgressBar->Position(), 100000);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Counts every Paint event. The filter returns false, so the chart still paints as usual.
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The default run takes seconds. Meanwhile the windows repaint what is asked of them, and input
// sent to the main window through the window system (a click on the run button, a key typed into
// the thickness) is refused, neither taken nor kept for after the solve.
TEST_F(FormsTest, DuringASolveTheWindowsRepaintAndTakeNoInput) {
    // Counts clicked signals. Only ClickRun's own click may count; the click sent mid-solve must
    // be refused.
    int runClicks = 0;
    QObject::connect(MainForm->ButtonSimulationOfStaticCharacteristics, &QPushButton::clicked,
                     [&runClicks] { ++runClicks; });
    PaintCounter counter;
    MainForm->ChartVoltage->installEventFilter(&counter);
    bool solving = false;
    bool stillSolving = false;
    int paintsBefore = -1;
    int paintsAfter = -1;
    QImage picture;
    // Fires 300 ms into the solve, from the event processing the solve performs. It records
    // whether progress is running, asks the chart to repaint, grabs the window, and sends a click
    // and a key through the window handle. A second timer then samples the paint count and whether
    // the solve is still running 200 ms later.
    QTimer::singleShot(300, [&] {
        solving = FormProgressReport->isVisible() && FormProgressReport->Running();
        paintsBefore = counter.paints;
        MainForm->ChartVoltage->update();
        // Renders the whole window mid-solve; a picture the size of the window shows the grab
        // succeeded.
        picture = MainForm->grab().toImage();
        QWindow* window = MainForm->windowHandle();
        QPushButton* run = MainForm->ButtonSimulationOfStaticCharacteristics;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          run->mapTo(MainForm, run->rect().center()));
        // Focuses the thickness edit so an accepted key would land there. The text staying "1000"
        // shows the key was refused.
        MainForm->EditThickness->setFocus();
        QTest::keyClick(window, Qt::Key_5);
        QTimer::singleShot(200, [&] {
            paintsAfter = counter.paints;
            stillSolving = FormProgressReport->Running();
        });
    });
    ClickRun();
    // Delivers anything still queued, so a click or key held back until after the solve would show
    // up in the checks below.
    QApplication::processEvents();
    MainForm->ChartVoltage->removeEventFilter(&counter);

    // Without these two guards a solve shorter than 300 ms would make the remaining checks
    // meaningless.
    ASSERT_TRUE(solving) << "the timer did not fire during the solve";
    ASSERT_TRUE(stillSolving) << "the solve ended too early to tell";
    EXPECT_GT(paintsAfter, paintsBefore);
    EXPECT_EQ(picture.size(), MainForm->size());
    EXPECT_EQ(runClicks, 1);
    EXPECT_EQ(MainForm->EditThickness->text(), "1000");
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_EQ(C.GetNumberOfPoints(), 1000);
    EXPECT_EQ(Points(MainForm->Series1).size(), 1000u);
}

TEST_F(FormsTest, ARejectedInputShowsItsMessageAndLeavesTheCurves) {
    // Texts to type into named edits, and the one message the refused run must report.
    struct Case {
        std::vector<std::pair<const char*, const char*>> texts;
        const char* message;
    };
    // The case with dielectric -5 and built-in voltage 0 expects the dielectric message, so the
    // dielectric constant is checked before the built-in voltage.
    const Case cases[] = {
        {{{"EditThickness", "0"}}, "The thickness should be positive."},
        {{{"EditThickness", "-1"}}, "The thickness should be positive."},
        {{{"EditMaxRemanentPolarization", "-1"}},
         "The Maximum of the remanent polarization should be positive or 0."},
        {{{"EditDielectricConstant", "0"}}, "The dielectric constant should be positive."},
        {{{"EditDielectricConstant", "-5"}, {"EditLeftBuiltInVoltage", "0"}},
         "The dielectric constant should be positive."},
        {{{"EditMaxCoerciveField", "-1"}},
         "The Maximum of the coercive field should be positive or 0."},
        {{{"EditDensityOfDopants", "0"}}, "The density of dopants should be positive."},
        {{{"EditElectrodeArea", "0"}}, "The electrode area should be positive."},
        {{{"EditLeftBuiltInVoltage", "0"}}, "Built-in voltage at left side must be positive."},
        {{{"EditAppliedVoltage", "-1"}}, "Applied voltage must be higher."},
    };
    // A fast baseline run with zero polarization; every refused case must leave exactly these
    // curves.
    TypeSemiconductor();
    ClickRun();
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    const auto voltage = Points(MainForm->Series1);
    const auto polarization = Points(MainForm->Series2);
    ASSERT_EQ(voltage.size(), 1000u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const auto& [name, text] : c.texts) {
            SetText(name, text);
        }
        // Cleared first, so each case counts only its own report.
        errors.clear();
        ClickRun();
        // Panel range checks report under the caption "Error". Errors that reach the top-level
        // report use "bandbending", as the later checks show.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, "Error");
        EXPECT_EQ(errors[0].message, c.message);
        EXPECT_EQ(Points(MainForm->Series1), voltage);
        EXPECT_EQ(Points(MainForm->Series2), polarization);
        EXPECT_TRUE(MainForm->ButtonSimulationOfStaticCharacteristics->isEnabled());
        // Back to the semiconductor's texts for the next case.
        for (const auto& [name, text] : c.texts) {
            SetText(name, QString());
        }
        // Restores all eight texts to the semiconductor values, so the next case differs from a
        // valid panel only by its own texts.
        for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"EditThickness", "1000"},
                 {"EditDielectricConstant", "100"},
                 {"EditMaxRemanentPolarization", "0"},
                 {"EditMaxCoerciveField", "0"},
                 {"EditDensityOfDopants", "5E18"},
                 {"EditElectrodeArea", "1"},
                 {"EditLeftBuiltInVoltage", "1"},
                 {"EditAppliedVoltage", "0"}}) {
            SetText(name, text);
        }
    }

    // A ferroelectric layer without coercive field passes the checks; the solver refuses it before
    // the mesh is laid, and the refusal reaches the top-level report.
    SetText("EditMaxRemanentPolarization", "10");
    errors.clear();
    ClickRun();
    ASSERT_EQ(errors.size(), 1u);
    // The solver's refusal travels as an error to the top-level report, not as a panel check,
    // hence the other caption.
    EXPECT_EQ(errors[0].caption, "bandbending");
    EXPECT_EQ(errors[0].message,
              "The Maximum of the coercive field should be positive when the maximum remanent "
              "polarization is above 0.");
    EXPECT_EQ(Points(MainForm->Series1), voltage);
    // The point count is still the baseline run's 1000, since the refused run laid no new mesh.
    EXPECT_EQ(C.GetNumberOfPoints(), 1000);
    EXPECT_TRUE(MainForm->ButtonSimulationOfStaticCharacteristics->isEnabled());
    EXPECT_FALSE(FormProgressReport->isVisible());
}

TEST_F(FormsTest, AConversionErrorReachesTheTopLevelReportWithAFullStop) {
    SetText("EditThickness", "abc");
    ClickRun();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "bandbending");
    EXPECT_EQ(errors[0].message, "'abc' is not a valid floating point value.");
    // Nothing is stored and no series is filled when a text fails to parse before any successful
    // run.
    EXPECT_EQ(C.Thickness, 0);
    EXPECT_TRUE(MainForm->Series1->data()->isEmpty());

    // The program goes on: the next run with a number works.
    SetText("EditThickness", "1000");
    // The polarization and coercive field go to 0 so the recovery run finishes quickly.
    TypeSemiconductor();
    errors.clear();
    ClickRun();
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_EQ(MainForm->Series1->data()->size(), 1000);
}

TEST_F(FormsTest, ASolverErrorLeavesTheProgramUsable) {
    TypeSemiconductor();
    ClickRun();
    const auto voltage = Points(MainForm->Series1);
    ASSERT_EQ(voltage.size(), 1000u);

    // A dielectric constant this small makes a permittivity of zero.
    SetText("EditDielectricConstant", "1e-4950");
    ClickRun();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "bandbending");
    // Only the caption and the trailing full stop are checked, not the wording of the solver's
    // message.
    EXPECT_TRUE(errors[0].message.endsWith('.'));
    EXPECT_TRUE(MainForm->ButtonSimulationOfStaticCharacteristics->isEnabled());
    EXPECT_EQ(MainForm->ButtonSimulationOfStaticCharacteristics->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_EQ(Points(MainForm->Series1), voltage);
}

// The conditions command checks only thickness and maximum polarization. Range failures use the
// caption "Error" and parse failures use "bandbending"; an empty text is a parse failure and is
// quoted as ''.
TEST_F(FormsTest, TheConditionsCommandChecksTwoTextsBeforeOpeningTheDialog) {
    struct Case {
        const char* thickness;
        const char* polarization;
        const char* caption;
        const char* message;
    };
    const Case cases[] = {
        {"0", "10", "Error", "The thickness should be positive."},
        {"1000", "-1", "Error", "The maximum remanent polarization should be positive or 0."},
        {"thin", "10", "bandbending", "'thin' is not a valid floating point value."},
        {"1000", "", "bandbending", "'' is not a valid floating point value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetText("EditThickness", c.thickness);
        SetText("EditMaxRemanentPolarization", c.polarization);
        errors.clear();
        MainForm->SimulationConditionsClick();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, c.caption);
        EXPECT_EQ(errors[0].message, c.message);
        // A failed check must open no modal window.
        EXPECT_TRUE(modalWindows.empty());
    }
    SetText("EditThickness", "1000");
    SetText("EditMaxRemanentPolarization", "0");
    errors.clear();
    MainForm->SimulationConditionsClick();
    EXPECT_TRUE(errors.empty());
    // A valid pair opens the conditions dialog modally, and the fixture records it by object name.
    EXPECT_EQ(modalWindows, std::vector<QString>{"FormSimulationConditions"});
    // It stores nothing and changes no label.
    EXPECT_EQ(C.Thickness, 0);
    EXPECT_EQ(Text(FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization), "0.01");
}

TEST_F(FormsTest, PrintingIsCancelledOrProducesAPageWithTheWindow) {
    QTemporaryDir directory;
    const QString pdf = directory.filePath(QStringLiteral("window.pdf"));
    // A hook that returns false acts as a cancelled print dialog, so no file may appear at the
    // path.
    printerSetup = [&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return false;
    };
    MainForm->MenuPrint->trigger();
    EXPECT_FALSE(QFile::exists(pdf));

    // The same path with a hook that returns true must yield a PDF file.
    printerSetup = [&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    MainForm->MenuPrint->trigger();
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("%PDF"));
    // The window's image is in it, not an empty page.
    EXPECT_TRUE(content.contains("/Image"));
}

TEST_F(FormsTest, ExitClosesTheMainWindow) {
    ASSERT_TRUE(MainForm->isVisible());
    MainForm->Exit->trigger();
    // Exit hides the main window; the fixture still holds it afterwards.
    EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(FormsTest, SideWindowsOpenWithoutBlockingAndHideWhenClosed) {
    // Opens without blocking: no modal window is recorded and the main window stays enabled.
    MainForm->FileViewerClick();
    EXPECT_TRUE(FormFileViewer->isVisible());
    EXPECT_EQ(FormFileViewer->windowTitle(), "File Viewer");
    EXPECT_TRUE(MainForm->isEnabled());
    FormFileViewer->close();
    EXPECT_FALSE(FormFileViewer->isVisible());
    // Closing only hides the viewer; the global pointer is still set afterwards.
    ASSERT_NE(FormFileViewer, nullptr);
    EXPECT_TRUE(modalWindows.empty());
}

}  // namespace
