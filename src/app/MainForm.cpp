#include "app/MainForm.h"

#include <qcustomplot.h>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/Application.h"
#include "service/StaticRun.h"
#include "results/Version.h"
#include "engine/Analytic.h"
#include "engine/ConvergedSolve.h"
#include "engine/Simulation.h"
#include "gui/ErrorReport.h"
#include "platform/FileReplace.h"
#include "gui/Modal.h"
#include "platform/NumberText.h"
#include "service/Conditions.h"
#include "results/CsvFiles.h"
#include "windows/AboutBox.h"
#include "windows/Charts.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/FormStyle.h"
#include "windows/HelpForm.h"
#include "windows/Placement.h"
#include "windows/ProgressReportForm.h"
#include "windows/SimulationConditionsForm.h"

TMainForm* MainForm = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* MakeHeading(QWidget* parent, const char* name, const char* caption, int left, int top) {
    QLabel* label = MakeLabel(parent, name, caption, left, top);
    ApplyHeadingFont(*label);
    label->adjustSize();
    return label;
}

QLabel* MakeNote(QWidget* parent, const char* name, const char* caption, int left, int top,
                 Qt::GlobalColor colour) {
    QLabel* label = MakeLabel(parent, name, caption, left, top);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

constexpr int kChartLeft = 264;
constexpr int kPanelHeight = 533;

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// 1/C^2 runs to 1E15 and beyond: three significant digits in scientific notation, the same in
// every locale.
class ScientificTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        char text[32];
        const auto result =
            std::to_chars(std::begin(text), std::end(text), tick, std::chars_format::scientific, 2);
        return QString::fromLatin1(text, static_cast<int>(result.ptr - text));
    }
};

// A second curve drawn over a chart's series for comparison: dashed, in another colour, listed
// in the legend while it is shown.
QCPGraph* AddOverlay(QCustomPlot* chart, const QString& name, const QColor& colour) {
    QCPGraph* overlay = chart->addGraph();
    overlay->setName(name);
    QPen pen(colour);
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(1.5);
    overlay->setPen(pen);
    overlay->setVisible(false);
    overlay->removeFromLegend();
    chart->legend->setFont(chart->xAxis->labelFont());
    return overlay;
}

void ShowOverlay(QCPGraph* overlay, bool shown) {
    overlay->setVisible(shown);
    if (shown) {
        overlay->addToLegend();
    } else {
        overlay->removeFromLegend();
    }
    QCustomPlot* chart = overlay->parentPlot();
    chart->legend->setVisible(chart->legend->itemCount() > 0);
}

std::string CapacitanceText(long double farad) {
    return FloatToStr(static_cast<double>(farad * 1e12L));
}

// The text of the three condition labels, kept so that a cancelled run can put them back.
struct ConditionLabelTexts {
    QString incrementOfDistance;
    QString maxIncrementOfVoltage;
    QString maxIncrementOfRemanentPolarization;
};

ConditionLabelTexts ConditionLabelsNow() {
    return {FormSimulationConditions->LabelIncrementOfDistance->text(),
            FormSimulationConditions->LabelMaxIncrementOfVoltage->text(),
            FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization->text()};
}

void ShowConditionLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

void RestoreConditionLabels(const ConditionLabelTexts& texts) {
    ShowConditionLabel(FormSimulationConditions->LabelIncrementOfDistance,
                       texts.incrementOfDistance);
    ShowConditionLabel(FormSimulationConditions->LabelMaxIncrementOfVoltage,
                       texts.maxIncrementOfVoltage);
    ShowConditionLabel(FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization,
                       texts.maxIncrementOfRemanentPolarization);
}

// How the solve on the worker ended, for the status line and the two labels.
struct SolveReport {
    bool newton = false;
    RelaxationOutcome relaxation;
    NewtonOutcome converged;
    // The capacitance at the solved bias, from converged solves (full layout only).
    bool capacitanceWanted = false;
    std::optional<long double> capacitance;
    std::string capacitanceFailure;
};

std::string Describe(const SolveReport& report) {
    if (report.newton) {
        return DescribeNewtonOutcome(report.converged) + ".";
    }
    std::string text = DescribeRelaxationOutcome(report.relaxation);
    if (!report.relaxation.converged) {
        // The description ends on the converged solve; say where the user chooses it.
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        text += " (Parameters > Simulation Conditions > Solver).";
    }
    return text;
}

// The static run's outlets, bound to this window, the conditions dialog and the charts.
class MainFormOutlets final : public StaticRunOutlets {
public:
    MainFormOutlets(TMainForm& form, SolveReport& report) : form_(form), report_(report) {}

    void ReportError(const std::string& message) override {
        ShowErrorBox(&form_, ToQString(message));
    }
    void SetConditionLabels(const std::string& incrementOfDistance,
                            const std::string& maxIncrementOfVoltage,
                            const std::string& maxIncrementOfRemanentPolarization) override {
        ShowConditionLabel(FormSimulationConditions->LabelIncrementOfDistance,
                           ToQString(incrementOfDistance));
        ShowConditionLabel(FormSimulationConditions->LabelMaxIncrementOfVoltage,
                           ToQString(maxIncrementOfVoltage));
        ShowConditionLabel(FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization,
                           ToQString(maxIncrementOfRemanentPolarization));
    }
    void EnterBusy() override {
        for (QPushButton* button : {form_.ButtonSimulationOfStaticCharacteristics,
                                    form_.ButtonChangeReverseBiasVoltage}) {
            button->setCursor(Qt::WaitCursor);
            button->setEnabled(false);
        }
    }
    void LeaveBusy() override {
        for (QPushButton* button : {form_.ButtonSimulationOfStaticCharacteristics,
                                    form_.ButtonChangeReverseBiasVoltage}) {
            button->unsetCursor();
            button->setEnabled(true);
        }
    }
    void ClearPlot(PlotChart chart) override { Series(chart)->data()->clear(); }
    void AddPoint(PlotChart chart, double x, double y) override { Series(chart)->addData(x, y); }
    // The solve runs off the GUI thread, so that every window keeps repainting, on a copy of the
    // model that replaces it only once solved; while the progress window is up no other window
    // of the program takes input, and its Cancel ends the solve with SolveCancelled.
    void Solve(Simulation& model, ProgressReport&) override {
        Simulation work = model;
        SolveReport& report = report_;
        FormProgressReport->RunOnWorker([&work, &report](ProgressReport& progress) {
            if (report.newton) {
                report.converged = SolveConverged(work, progress);
            } else {
                report.relaxation = work.Relax(progress);
            }
            if (report.capacitanceWanted) {
                try {
                    Simulation probe = work;
                    report.capacitance =
                        CapacitanceAt(probe, probe.AppliedVoltage, progress).capacitance;
                } catch (const NewtonError& error) {
                    report.capacitanceFailure = error.what();
                }
            }
        });
        model = std::move(work);
    }

private:
    QCPGraph* Series(PlotChart chart) const {
        return chart == PlotChart::Voltage ? form_.Series1 : form_.Series2;
    }

    TMainForm& form_;
    SolveReport& report_;
};

// Runs a solve that works on `trial`. A cancel puts the condition labels back and leaves the
// model as it was (returns false); any other failure stores the trial, which holds what the checks
// stored before it, in the model, as a refused run always has, and goes on to the error report.
template <typename Solve>
bool UnlessCancelled(const ConditionLabelTexts& labels, Simulation& trial, Solve&& solve) {
    try {
        std::forward<Solve>(solve)();
        return true;
    } catch (const SolveCancelled&) {
        RestoreConditionLabels(labels);
        return false;
    } catch (...) {
        C = std::move(trial);
        throw;
    }
}

ParameterTexts PanelTexts(const TMainForm& form) {
    return ParameterTexts{
        .Thickness = Text(form.EditThickness),
        .DielectricConstant = Text(form.EditDielectricConstant),
        .MaxRemanentPolarization = Text(form.EditMaxRemanentPolarization),
        .MaxCoerciveField = Text(form.EditMaxCoerciveField),
        .ConductionType = form.ComboBoxConductionType->currentText().toStdString(),
        .DensityOfDopants = Text(form.EditDensityOfDopants),
        .ElectrodeArea = Text(form.EditElectrodeArea),
        .LeftBuiltInVoltage = Text(form.EditLeftBuiltInVoltage),
        .AppliedVoltage = Text(form.EditAppliedVoltage),
    };
}

// The profile charts' distance axis covers the whole layer, from the contact at 0 to the
// thickness, whatever the mesh's last point.
void ShowWholeProfiles(TMainForm& form, const Simulation& model) {
    // In nm, to the 15 digits the program shows, so that a typed 1000 ends the axis at 1000 and
    // not one rounding short of it, where its last tick would fall off the axis.
    const double thickness =
        static_cast<double>(StrToFloat(FloatToStr(static_cast<double>(model.Thickness * 1e9L))));
    for (QCustomPlot* chart : {form.ChartVoltage, form.ChartRemanentPolarization}) {
        SetWholeRange(chart, 0, thickness);
        ShowWholeCurve(chart);
        chart->replot();
    }
}

}  // namespace

TMainForm::TMainForm(std::int8_t displayMode) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Simulation of Band Bending and C-V Characteritics"));
    ApplyFormStyle(*this);
    BuildPanel();
    BuildCharts();
    BuildCapacitanceVoltagePage();
    BuildMenus();
    LabelSolveOutcome = new QLabel(this);
    LabelSolveOutcome->setObjectName(QStringLiteral("LabelSolveOutcome"));
    LabelSolveOutcome->setWordWrap(true);
    LabelSolveOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long outcome wraps onto a second line; it never widens the window nor takes more than two
    // lines of its height (the whole text is the label's tool tip).
    LabelSolveOutcome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    LabelSolveOutcome->setFixedHeight(2 * LabelSolveOutcome->fontMetrics().lineSpacing() + 2);
    statusBar()->addWidget(LabelSolveOutcome, 1);
    // On a screen smaller than the window the window is made smaller, and the panel scrolls.
    LetContentsScroll(*this);
    resize(819, menuBar()->sizeHint().height() + 565);
    move(393, 197);

    SaveDialogMain.Filter = QStringLiteral("Band Bending (*.BB)|*.BB");
    SaveDialogMain.OverwritePrompt = true;
    ExportDialogCsv.Filter = QStringLiteral("Comma-separated values (*.csv)|*.csv");
    ExportDialogCsv.OverwritePrompt = true;
    ExportDialogChart.Filter =
        QStringLiteral("PNG image (*.png)|*.png|PDF document, vector (*.pdf)|*.pdf");
    ExportDialogChart.OverwritePrompt = true;

    VersionNumber = ::VersionNumber;
    StoreStartupConditions(C);
    DisplayMode = displayMode;
    if (DisplayMode == 1) {
        ApplySimpleLayout();
    } else {
        resize(width(), height() + statusBar()->sizeHint().height());
    }
}

void TMainForm::BuildPanel() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Voltage and Remanent Polarization Profiles"));
    PageControl1->addTab(TabSheet2, QStringLiteral("C-V Characteritics"));
    PageControl1->setCurrentIndex(0);

    // The panel's controls sit where they were designed, in a panel of the designed size; the
    // charts beside it take whatever room the window gives.
    PanelParameters = new QWidget(TabSheet1);
    PanelParameters->setObjectName(QStringLiteral("PanelParameters"));
    PanelParameters->setFixedSize(kChartLeft, kPanelHeight);

    QWidget* page = PanelParameters;
    Label1 = MakeHeading(page, "Label1", "Ferroelectrics Conditions", 0, 0);
    Label2 = MakeLabel(page, "Label2", "Thickness [nm]", 16, 24);
    EditThickness = MakeEdit(page, "EditThickness", "1000", {184, 24, 73, 23});
    Label3 = MakeLabel(page, "Label3", "Dielectric Constant", 16, 56);
    EditDielectricConstant = MakeEdit(page, "EditDielectricConstant", "100", {184, 56, 73, 23});
    Label4 = MakeLabel(page, "Label4", "Maximum Remanent Polarization [microC/cm^2]", 16, 80);
    EditMaxRemanentPolarization =
        MakeEdit(page, "EditMaxRemanentPolarization", "10", {184, 96, 73, 23});
    Label5 = MakeLabel(page, "Label5", "Maximum Coercive Field [kV/cm]", 16, 128);
    EditMaxCoerciveField = MakeEdit(page, "EditMaxCoerciveField", "100", {184, 128, 73, 23});
    Label11 = MakeNote(page, "Label11", "In the case of normal semiconductor,", 24, 152, Qt::blue);
    Label12 =
        MakeNote(page, "Label12", "two values of Prmax and Ecmax are zero.", 72, 168, Qt::blue);
    // The panel would cut off the end of the note where the font runs wider than designed.
    Label12->move(std::min(Label12->x(), kChartLeft - 2 - Label12->width()), Label12->y());
    Label8 = MakeLabel(page, "Label8", "Conduction Type", 16, 192);
    ComboBoxConductionType = new QComboBox(page);
    ComboBoxConductionType->setObjectName(QStringLiteral("ComboBoxConductionType"));
    ComboBoxConductionType->setEditable(true);
    ComboBoxConductionType->addItems({QStringLiteral("p-type"), QStringLiteral("n-type")});
    ComboBoxConductionType->setCurrentText(QStringLiteral("p-type"));
    ComboBoxConductionType->setGeometry(160, 192, 97, 23);
    Label6 = MakeLabel(page, "Label6", "Density of Dopants [cm^-3]", 16, 216);
    EditDensityOfDopants = MakeEdit(page, "EditDensityOfDopants", "5E18", {160, 216, 97, 23});
    Label7 =
        MakeNote(page, "Label7", "(Assume that all the dopants are ionized.)", 40, 240, Qt::red);
    Label21 = MakeHeading(page, "Label21", "Schottky Barrier Diode Conditions", 0, 256);
    Label20 = MakeLabel(page, "Label20", "Electrode Area [mm^2]", 16, 280);
    EditElectrodeArea = MakeEdit(page, "EditElectrodeArea", "1", {160, 280, 49, 23});
    Label10 = MakeLabel(page, "Label10", "Built-in Potential [V]", 16, 312);
    EditLeftBuiltInVoltage = MakeEdit(page, "EditLeftBuiltInVoltage", "1", {160, 312, 49, 23});
    Label18 = MakeLabel(page, "Label18", "Reverse Bias Voltage [V]", 16, 344);
    EditAppliedVoltage = MakeEdit(page, "EditAppliedVoltage", "0", {160, 344, 49, 23});
    ButtonSimulationOfStaticCharacteristics =
        MakeButton(page, "ButtonSimulationOfStaticCharacteristics",
                   "Simulation of Static Characteristics", {0, 376, 185, 25});
    ButtonSaveBandBending =
        MakeButton(page, "ButtonSaveBandBending", "Save (*.BB)", {192, 376, 73, 25});
    LabelChangeTo = MakeHeading(page, "LabelChangeTo", "Change to ", 0, 408);
    EditChangeVoltage = MakeEdit(page, "EditChangeVoltage", "0", {80, 408, 57, 23});
    LabelV1 = MakeHeading(page, "LabelV1", "V", 144, 408);
    ButtonChangeReverseBiasVoltage = MakeButton(page, "ButtonChangeReverseBiasVoltage",
                                                "Change Reverse Bise Voltage", {16, 440, 225, 25});
    LabelCapacitance1 = MakeHeading(page, "LabelCapacitance1", "Capacitance  [pF]", 8, 480);
    LabelCapacitance = MakeLabel(page, "LabelCapacitance", "LabelCapacitance", 160, 480);
    LabelPresentReverseBias =
        MakeLabel(page, "LabelPresentReverseBias", "Present Reverse Bias", 16, 504);
    LabelReverseBias = MakeLabel(page, "LabelReverseBias", "LabelReverseBias", 160, 504);

    QObject::connect(ButtonSimulationOfStaticCharacteristics, &QPushButton::clicked, this,
                     [this] { ButtonSimulationOfStaticCharacteristicsClick(); });
    QObject::connect(ButtonSaveBandBending, &QPushButton::clicked, this,
                     [this] { ButtonSaveBandBendingClick(); });
    QObject::connect(ButtonChangeReverseBiasVoltage, &QPushButton::clicked, this,
                     [this] { ButtonChangeReverseBiasVoltageClick(); });
}

void TMainForm::BuildCharts() {
    ChartVoltage =
        MakeChart(TabSheet1, QStringLiteral("ChartVoltage"), QStringLiteral("Distance  [nm]"),
                  QStringLiteral("Voltage  [V]"), QStringLiteral("Series1"));
    Series1 = ChartVoltage->graph(0);
    ChartRemanentPolarization = MakeChart(
        TabSheet1, QStringLiteral("ChartRemanentPolarization"), QStringLiteral("Distance  [nm]"),
        QStringLiteral("Remanent Polarization  [microC/cm^2]"), QStringLiteral("Series2"));
    Series2 = ChartRemanentPolarization->graph(0);

    // The panel at the left, at its designed size; the charts stacked at the right, in the
    // designed proportion of their heights, with their plot areas lined up so that the same
    // depth sits at the same x.
    auto* charts = new QVBoxLayout();
    charts->setContentsMargins(0, 0, 0, 0);
    charts->setSpacing(0);
    charts->addWidget(ChartVoltage, 273);
    charts->addWidget(ChartRemanentPolarization, 258);
    auto* page = new QHBoxLayout(TabSheet1);
    page->setContentsMargins(0, 0, 2, 2);
    page->setSpacing(0);
    page->addWidget(PanelParameters, 0, Qt::AlignLeft | Qt::AlignTop);
    page->addLayout(charts, 1);
    AlignPlotAreas({ChartVoltage, ChartRemanentPolarization});

    QWidget* order[] = {EditThickness,
                        EditDielectricConstant,
                        EditMaxRemanentPolarization,
                        EditMaxCoerciveField,
                        ComboBoxConductionType,
                        EditDensityOfDopants,
                        EditElectrodeArea,
                        EditLeftBuiltInVoltage,
                        EditAppliedVoltage,
                        ButtonSimulationOfStaticCharacteristics,
                        EditChangeVoltage,
                        ButtonChangeReverseBiasVoltage,
                        ChartVoltage,
                        ChartRemanentPolarization,
                        ButtonSaveBandBending};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void TMainForm::BuildCapacitanceVoltagePage() {
    ChartCapacitance = MakeChart(
        TabSheet2, QStringLiteral("ChartCapacitance"), QStringLiteral("Reverse Bias  [V]"),
        QStringLiteral("Capacitance  [pF]"), QStringLiteral("SeriesCapacitance"));
    SeriesCapacitance = ChartCapacitance->graph(0);
    SeriesCapacitance->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    ChartInverseSquareCapacitance =
        MakeChart(TabSheet2, QStringLiteral("ChartInverseSquareCapacitance"),
                  QStringLiteral("Reverse Bias  [V]"), QStringLiteral("1/C^2  [F^-2]"),
                  QStringLiteral("SeriesInverseSquareCapacitance"));
    ChartInverseSquareCapacitance->yAxis->setTicker(QSharedPointer<ScientificTicker>::create());
    SeriesInverseSquareCapacitance = ChartInverseSquareCapacitance->graph(0);
    SeriesInverseSquareCapacitance->setName(QStringLiteral("1/C^2"));
    SeriesInverseSquareCapacitance->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    SeriesMottSchottkyFit = ChartInverseSquareCapacitance->addGraph();
    SeriesMottSchottkyFit->setName(QStringLiteral("Mott-Schottky fit"));
    SeriesMottSchottkyFit->setPen(QPen(QColor(0, 130, 0), 1.5));
    // A legend lists what is put into it, nothing by itself: the overlays while they are shown,
    // and on the 1/C^2 chart its points and the fit line.
    for (QCustomPlot* chart : {ChartVoltage, ChartRemanentPolarization, ChartCapacitance,
                               ChartInverseSquareCapacitance}) {
        chart->setAutoAddPlottableToLegend(false);
        chart->legend->clearItems();
        chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    }
    // 1/C^2 rises with the reverse bias: its upper left corner is free.
    ChartInverseSquareCapacitance->axisRect()->insetLayout()->setInsetAlignment(
        0, Qt::AlignTop | Qt::AlignLeft);
    // The measured points and the fit line are always listed on the 1/C^2 chart.
    ChartInverseSquareCapacitance->legend->addItem(new QCPPlottableLegendItem(
        ChartInverseSquareCapacitance->legend, SeriesInverseSquareCapacitance));
    ChartInverseSquareCapacitance->legend->addItem(
        new QCPPlottableLegendItem(ChartInverseSquareCapacitance->legend, SeriesMottSchottkyFit));
    ChartInverseSquareCapacitance->legend->setVisible(true);

    LabelMottSchottkyFit = new QLabel(TabSheet2);
    LabelMottSchottkyFit->setObjectName(QStringLiteral("LabelMottSchottkyFit"));
    LabelMottSchottkyFit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelMottSchottkyFit->setWordWrap(true);

    auto* page = new QVBoxLayout(TabSheet2);
    page->setContentsMargins(4, 0, 2, 4);
    page->setSpacing(4);
    page->addWidget(ChartCapacitance, 1);
    page->addWidget(ChartInverseSquareCapacitance, 1);
    page->addWidget(LabelMottSchottkyFit);
    AlignPlotAreas({ChartCapacitance, ChartInverseSquareCapacitance});
}

void TMainForm::BuildMenus() {
    const auto menu = [this](const char* name, const char* caption) {
        QMenu* created = menuBar()->addMenu(QString::fromUtf8(caption));
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    const auto item = [this](QMenu* parent, const char* name, const char* caption,
                             void (TMainForm::*handler)()) {
        QAction* action = parent->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (handler != nullptr) {
            QObject::connect(action, &QAction::triggered, this,
                             [this, handler] { (this->*handler)(); });
        }
        return action;
    };
    const auto chartItem = [this](QMenu* parent, const char* name, const char* caption,
                                  QCustomPlot* chart) {
        QAction* action = parent->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, this,
                         [this, chart] { ExportChartClick(chart); });
        return action;
    };
    File = menu("File", "File");
    MenuPrint = item(File, "MenuPrint", "Print", &TMainForm::MenuPrintClick);
    AllClear = item(File, "AllClear", "All Clear", &TMainForm::AllClearClick);
    ExportProfiles =
        item(File, "ExportProfiles", "Export Profiles (CSV)...", &TMainForm::ExportProfilesClick);
    ExportCapacitanceVoltage = item(File, "ExportCapacitanceVoltage", "Export C-V Sweep (CSV)...",
                                    &TMainForm::ExportCapacitanceVoltageClick);
    ExportChart = File->addMenu(QStringLiteral("Export Chart (PNG or PDF)"));
    ExportChart->setObjectName(QStringLiteral("ExportChart"));
    ExportChartVoltage = chartItem(ExportChart, "ExportChartVoltage", "Voltage...", ChartVoltage);
    ExportChartRemanentPolarization =
        chartItem(ExportChart, "ExportChartRemanentPolarization", "Remanent Polarization...",
                  ChartRemanentPolarization);
    ExportChartCapacitance =
        chartItem(ExportChart, "ExportChartCapacitance", "Capacitance...", ChartCapacitance);
    ExportChartInverseSquareCapacitance =
        chartItem(ExportChart, "ExportChartInverseSquareCapacitance", "1/C^2 with the fit...",
                  ChartInverseSquareCapacitance);
    Exit = item(File, "Exit", "Exit", &TMainForm::ExitClick);
    Data = menu("Data", "Data");
    FileViewer = item(Data, "FileViewer", "File Viewer", &TMainForm::FileViewerClick);
    Parameters = menu("Parameters", "Parameters");
    SimulationConditions = item(Parameters, "SimulationConditions", "Simulation Conditions",
                                &TMainForm::SimulationConditionsClick);
    View = menu("View", "View");
    AnalyticApproximations = item(View, "AnalyticApproximations", "Analytic Approximations",
                                  &TMainForm::AnalyticApproximationsClick);
    AnalyticApproximations->setCheckable(true);
    AnalyticApproximations->setChecked(false);
    PEhysteresisloop = menu("PEhysteresisloop", "P-E hysteresis loop");
    Figure = item(PEhysteresisloop, "Figure", "Figure", &TMainForm::FigureClick);
    Help = menu("Help", "Help");
    Version = item(Help, "Version", "Version", &TMainForm::VersionClick);
    Help1 = item(Help, "Help1", "Help", &TMainForm::Help1Click);
}

void TMainForm::ApplySimpleLayout() {
    setWindowTitle(QStringLiteral("Simulation of Band Bending"));
    AllClear->setVisible(false);
    Data->menuAction()->setVisible(false);
    Parameters->menuAction()->setVisible(false);
    Help1->setVisible(false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ButtonSaveBandBending, LabelChangeTo, EditChangeVoltage, LabelV1,
             ButtonChangeReverseBiasVoltage, LabelCapacitance1, LabelCapacitance,
             LabelPresentReverseBias, LabelReverseBias}) {
        control->setVisible(false);
    }
    // What the program grew beyond its simple layout stays out of it as well.
    for (QAction* action : {ExportProfiles, ExportCapacitanceVoltage, ExportChart->menuAction(),
                            View->menuAction()}) {
        action->setVisible(false);
    }
    statusBar()->hide();
}

void TMainForm::ShowPresentBias(long double reverseBias, std::optional<long double> capacitance) {
    LabelReverseBias->setText(ToQString(FloatToStr(static_cast<double>(reverseBias)) + " V"));
    LabelReverseBias->adjustSize();
    LabelCapacitance->setText(capacitance ? ToQString(CapacitanceText(*capacitance))
                                          : QStringLiteral("not converged"));
    LabelCapacitance->adjustSize();
}

void TMainForm::CloseIfAskedDuringRun() {
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TMainForm::ButtonSimulationOfStaticCharacteristicsClick() {
    Guarded([this] {
        const ParameterTexts texts = PanelTexts(*this);
        const bool full = DisplayMode != kSimpleLayout;
        SolveReport report;
        report.newton = full && FormSimulationConditions->UseConvergedSolve();
        report.capacitanceWanted = full;
        MainFormOutlets outlets(*this, report);
        const ConditionLabelTexts labels = ConditionLabelsNow();
        // The run works on a copy of the model: a cancelled run leaves the model as it was. Any
        // other way out keeps what the checks stored, as the run always has.
        Simulation trial = C;
        bool solved = false;
        if (!UnlessCancelled(labels, trial, [&] {
                solved = RunStaticCharacteristics(trial, texts, outlets, *FormProgressReport);
            })) {
            CloseIfAskedDuringRun();
            return;
        }
        C = std::move(trial);
        if (!solved) {
            return;
        }
        profilesOrigin_.converged = report.newton;
        profilesOrigin_.discretization = Discretization::Accurate;
        profilesOrigin_.meshPoints = C.NumberOfPoints;
        ShowWholeProfiles(*this, C);
        if (AnalyticApproximations->isChecked()) {
            ShowAnalyticApproximations();
        }
        if (full) {
            ShowPresentBias(C.AppliedVoltage, report.capacitance);
            std::string outcome = Describe(report);
            if (!report.capacitanceFailure.empty()) {
                outcome += " Capacitance: " + report.capacitanceFailure;
            }
            LabelSolveOutcome->setText(ToQString(outcome));
            LabelSolveOutcome->setToolTip(ToQString(outcome));
        }
    });
}

void TMainForm::ButtonChangeReverseBiasVoltageClick() {
    Guarded([this] {
        const ParameterTexts texts = PanelTexts(*this);
        SolveReport unused;
        MainFormOutlets outlets(*this, unused);
        const ConditionLabelTexts labels = ConditionLabelsNow();
        Simulation trial = C;
        std::optional<CvSweepRequest> request;
        try {
            if (StoreParameters(trial, texts, outlets)) {
                request = CheckCvSweep(trial, Text(EditChangeVoltage), outlets);
            }
        } catch (...) {
            C = std::move(trial);
            throw;
        }
        if (!request) {
            C = std::move(trial);
            return;
        }

        // The sweep, like the run, works on a copy and replaces the model only when it is done:
        // the model then holds the converged solution at the sweep's last bias.
        std::vector<CvPoint> sweep;
        Simulation work = trial;
        if (!UnlessCancelled(labels, trial, [&] {
                outlets.EnterBusy();
                struct Leave {
                    MainFormOutlets& outlets;
                    ~Leave() { outlets.LeaveBusy(); }
                } leave{outlets};
                FormProgressReport->RunOnWorker([&](ProgressReport& progress) {
                    sweep = SweepCapacitanceVoltage(work, request->from, request->to, request->step,
                                                    progress);
                });
            })) {
            CloseIfAskedDuringRun();
            return;
        }
        C = std::move(work);
        profilesOrigin_ = SolutionOrigin{true, Discretization::Accurate, C.NumberOfPoints};
        cvSweep_ = std::move(sweep);
        cvFit_.reset();
        cvFit_ = FitMottSchottky(cvSweep_, C);
        cvModel_ = C;

        PlotProfiles(C, outlets);
        ShowWholeProfiles(*this, C);
        ShowCapacitanceVoltage();
        if (AnalyticApproximations->isChecked()) {
            ShowAnalyticApproximations();
        }
        const CvPoint& last = cvSweep_.back();
        ShowPresentBias(last.reverseBias, last.capacitance);
        std::int64_t iterations = 0;
        long double residual = 0;
        for (const CvPoint& point : cvSweep_) {
            iterations += point.iterations;
            residual = std::max(residual, point.residual);
        }
        const std::string outcome =
            "C-V sweep of " + std::to_string(cvSweep_.size()) + " points from " +
            FloatToStr(static_cast<double>(request->from)) + " V to " +
            FloatToStr(static_cast<double>(request->to)) + " V: every point converged, " +
            std::to_string(iterations) + " Newton iterations in all, largest residual " +
            FloatToStr(static_cast<double>(residual)) + " V. The profiles show the last bias.";
        LabelSolveOutcome->setText(ToQString(outcome));
        LabelSolveOutcome->setToolTip(ToQString(outcome));
        PageControl1->setCurrentWidget(TabSheet2);
    });
}

void TMainForm::ShowCapacitanceVoltage() {
    for (QCPGraph* graph :
         {SeriesCapacitance, SeriesInverseSquareCapacitance, SeriesMottSchottkyFit}) {
        graph->data()->clear();
    }
    for (const CvPoint& point : cvSweep_) {
        const double bias = static_cast<double>(point.reverseBias);
        SeriesCapacitance->addData(bias, static_cast<double>(point.capacitance * 1e12L));
        SeriesInverseSquareCapacitance->addData(bias, static_cast<double>(point.inverseSquare));
    }
    QString fitText;
    if (cvFit_ && cvFit_->made && !cvSweep_.empty()) {
        // The line over the swept range, and on to where it crosses 1/C^2 = 0 when that lies
        // within half a sweep's width, so the intercept can be read off the chart.
        double from = static_cast<double>(cvSweep_.front().reverseBias);
        double to = static_cast<double>(cvSweep_.back().reverseBias);
        if (from > to) {
            std::swap(from, to);
        }
        const double slope = static_cast<double>(cvFit_->slope);
        const double intercept = static_cast<double>(cvFit_->intercept);
        const double crossing = slope != 0 ? -intercept / slope : from;
        const double lower = std::isfinite(crossing) && crossing < from &&
                                     crossing >= from - 0.5 * std::max(to - from, 1e-3)
                                 ? crossing
                                 : from;
        for (const double bias : {lower, to}) {
            SeriesMottSchottkyFit->addData(bias, intercept + slope * bias);
        }
        fitText = ToQString("Mott-Schottky fit over " + std::to_string(cvSweep_.size()) +
                            " points: density of dopants " +
                            FloatToStr(static_cast<double>(cvFit_->densityOfDopants * 1e-6L)) +
                            " cm^-3, apparent built-in potential " +
                            FloatToStr(static_cast<double>(cvFit_->builtInPotential)) + " V.");
    } else if (cvFit_ && !cvSweep_.empty()) {
        fitText = ToQString(cvFit_->problem);
    }
    LabelMottSchottkyFit->setText(fitText);
    for (QCustomPlot* chart : {ChartCapacitance, ChartInverseSquareCapacitance}) {
        if (!cvSweep_.empty()) {
            double from = static_cast<double>(cvSweep_.front().reverseBias);
            double to = static_cast<double>(cvSweep_.back().reverseBias);
            if (from > to) {
                std::swap(from, to);
            }
            if (from == to) {
                from -= 0.5;
                to += 0.5;
            }
            // Both charts show the same biases, down to where the fit line crosses 0.
            const bool withFit = !SeriesMottSchottkyFit->data()->isEmpty();
            SetWholeRange(
                chart, withFit ? std::min(from, SeriesMottSchottkyFit->data()->begin()->key) : from,
                to);
        }
        ShowWholeCurve(chart);
        chart->replot();
    }
}

void TMainForm::ShowAnalyticApproximations() {
    const bool shown = AnalyticApproximations->isChecked();
    // Made when first asked for: until then each profile chart holds its one series only.
    if (SeriesDepletionApproximation == nullptr) {
        const QColor second(0, 90, 200);
        SeriesDepletionApproximation = AddOverlay(
            ChartVoltage, QStringLiteral("Depletion approximation (no polarization)"), second);
        SeriesClosedFormCapacitance = AddOverlay(
            ChartCapacitance, QStringLiteral("Closed form (depletion approximation)"), second);
        SeriesClosedFormInverseSquare =
            AddOverlay(ChartInverseSquareCapacitance,
                       QStringLiteral("Closed form (depletion approximation)"), second);
    }
    for (QCPGraph* overlay : {SeriesDepletionApproximation, SeriesClosedFormCapacitance,
                              SeriesClosedFormInverseSquare}) {
        overlay->data()->clear();
    }
    if (shown && !C.Distance.empty() && C.Distance.size() == C.Voltage.size()) {
        const Profile depletion = DepletionApproximationProfile(C);
        const Profile distance = C.GetDistanceProfileInNm();
        for (std::size_t i = 0; i < depletion.size() && i < distance.size(); ++i) {
            SeriesDepletionApproximation->addData(static_cast<double>(distance[i]),
                                                  static_cast<double>(depletion[i]));
        }
    }
    if (shown && cvModel_) {
        for (const CvPoint& point : cvSweep_) {
            const long double capacitance = ClosedFormCapacitance(*cvModel_, point.reverseBias);
            if (!(capacitance > 0) || !std::isfinite(static_cast<double>(capacitance))) {
                continue;
            }
            const double bias = static_cast<double>(point.reverseBias);
            SeriesClosedFormCapacitance->addData(bias, static_cast<double>(capacitance * 1e12L));
            SeriesClosedFormInverseSquare->addData(
                bias, static_cast<double>(1.0L / (capacitance * capacitance)));
        }
    }
    for (QCPGraph* overlay : {SeriesDepletionApproximation, SeriesClosedFormCapacitance,
                              SeriesClosedFormInverseSquare}) {
        ShowOverlay(overlay, shown && !overlay->data()->isEmpty());
        overlay->parentPlot()->replot();
    }
}

void TMainForm::AnalyticApproximationsClick() {
    Guarded([this] { ShowAnalyticApproximations(); });
}

void TMainForm::AllClearClick() {
    Guarded([this] {
        for (QCPGraph* graph : {Series1, Series2, SeriesCapacitance, SeriesInverseSquareCapacitance,
                                SeriesMottSchottkyFit}) {
            graph->data()->clear();
        }
        if (SeriesDepletionApproximation != nullptr) {
            for (QCPGraph* overlay : {SeriesDepletionApproximation, SeriesClosedFormCapacitance,
                                      SeriesClosedFormInverseSquare}) {
                overlay->data()->clear();
                ShowOverlay(overlay, false);
            }
        }
        cvSweep_.clear();
        cvFit_.reset();
        cvModel_.reset();
        LabelMottSchottkyFit->clear();
        LabelCapacitance->clear();
        LabelReverseBias->clear();
        LabelSolveOutcome->clear();
        LabelSolveOutcome->setToolTip(QString());
        for (QCustomPlot* chart : {ChartVoltage, ChartRemanentPolarization, ChartCapacitance,
                                   ChartInverseSquareCapacitance}) {
            chart->replot();
        }
    });
}

void TMainForm::ButtonSaveBandBendingClick() {
    Guarded([this] {
        SaveDialogMain.FilterIndex = 1;
        if (!SaveDialogMain.Execute(this)) {
            return;
        }
        const QString chosen = SaveDialogMain.FileName;
        RequireFileName(chosen.toStdString());
        const QString forced = QString::fromStdString(ChangeFileExt(chosen.toStdString(), ".BB"));
        SaveDialogMain.FileName = forced;
        // The dialog asked about the name as chosen; a different file found under the forced
        // name is not replaced without asking too.
        if (forced != chosen && QFileInfo::exists(forced) &&
            !Modal().Confirm(this, QStringLiteral("Confirm Save As"),
                             forced + QStringLiteral(" already exists.\n"
                                                     "Do you want to replace it?"))) {
            return;
        }
        C.FileName = forced.toStdString();
        C.SaveBandBending();
    });
}

void TMainForm::ExportCsv(const std::string& text) {
    ExportDialogCsv.FilterIndex = 1;
    if (!ExportDialogCsv.Execute(this)) {
        return;
    }
    const std::string path = ExportDialogCsv.FileName.toStdString();
    RequireFileName(path);
    ReplaceFileContents(path, text);
}

void TMainForm::ExportProfilesClick() {
    Guarded([this] {
        // Checked before the dialog: there is nothing to ask a name for.
        ExportCsv(ProfileCsvText(C, profilesOrigin_));
    });
}

void TMainForm::ExportCapacitanceVoltageClick() {
    Guarded([this] {
        if (cvSweep_.empty()) {
            throw SaveError(
                "There is no C-V sweep to export: press \"Change Reverse Bise Voltage\" first.");
        }
        SolutionOrigin origin;
        origin.converged = true;
        origin.discretization = Discretization::Accurate;
        origin.meshPoints = cvModel_ ? cvModel_->NumberOfPoints : 0;
        ExportCsv(CvCsvText(cvSweep_, cvModel_ ? *cvModel_ : C, origin));
    });
}

void TMainForm::ExportChartClick(QCustomPlot* chart) {
    Guarded([this, chart] {
        if (!ExportDialogChart.Execute(this)) {
            return;
        }
        QString path = ExportDialogChart.FileName;
        RequireFileName(path.toStdString());
        // The name's extension decides the format; a name without one takes the chosen filter's.
        QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf")) {
            suffix =
                ExportDialogChart.FilterIndex == 2 ? QStringLiteral("pdf") : QStringLiteral("png");
            path += QLatin1Char('.') + suffix;
        }
        if (suffix == QStringLiteral("pdf")) {
            SaveChartPdf(*chart, path.toStdString());
        } else {
            SaveChartPng(*chart, path.toStdString());
        }
    });
}

void TMainForm::SimulationConditionsClick() {
    Guarded([this] {
        if (StrToFloat(Text(EditThickness)) <= 0) {
            ShowErrorBox(this, QStringLiteral("The thickness should be positive."));
            return;
        }
        if (StrToFloat(Text(EditMaxRemanentPolarization)) < 0) {
            ShowErrorBox(
                this, QStringLiteral("The maximum remanent polarization should be positive or 0."));
            return;
        }
        Modal().ShowModal(*FormSimulationConditions);
    });
}

namespace {

void ShowWithoutWaiting(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void TMainForm::FigureClick() {
    Guarded([] { ShowWithoutWaiting(FormFigure); });
}

void TMainForm::FileViewerClick() {
    Guarded([] { ShowWithoutWaiting(FormFileViewer); });
}

void TMainForm::VersionClick() {
    Guarded([] { ShowWithoutWaiting(AboutBox); });
}

void TMainForm::Help1Click() {
    Guarded([] { ShowWithoutWaiting(FormHelp); });
}

void TMainForm::MenuPrintClick() {
    Guarded([this] {
        if (!RunPrinterSetup(this, Printer)) {
            return;
        }
        if (!PrintWindowImage(*this, Printer)) {
            throw std::runtime_error("Cannot print to " + PrinterDescription(Printer));
        }
    });
}

void TMainForm::ExitClick() {
    Guarded([this] { close(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closed while a solve runs: the solve is cancelled first, and the window closes once the
    // handler that started it has finished.
    if (FormProgressReport != nullptr && FormProgressReport->Running()) {
        closeAfterRun_ = true;
        FormProgressReport->RequestCancel();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The main window's closing ends the program, whichever other windows are open.
    if (event->isAccepted()) {
        QCoreApplication::quit();
    }
}
