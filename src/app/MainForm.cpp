#include "app/MainForm.h"

#include <qcustomplot.h>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/Application.h"
#include "app/StaticRun.h"
#include "app/Version.h"
#include "engine/Simulation.h"
#include "platform/ErrorReport.h"
#include "platform/FileReplace.h"
#include "platform/Modal.h"
#include "platform/NumberText.h"
#include "results/Conditions.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/FormStyle.h"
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

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Left-axis labels in the format "#,##0.00#".
class ChartValueTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return QString::fromStdString(FormatChartValue(tick));
    }
};

// Fits the axes to the curve, with a little room above and below so that a flat stretch at the
// top or bottom of the curve is not drawn on the frame.
void ShowWholeCurve(QCustomPlot* chart) {
    chart->rescaleAxes();
    QCPRange values = chart->yAxis->range();
    const double margin = values.size() * 0.04;
    chart->yAxis->setRange(values.lower - margin, values.upper + margin);
}

QCustomPlot* MakeChart(QWidget* parent, const char* name, QRect geometry, const char* leftTitle,
                       QCPGraph*& series, const char* seriesName) {
    auto* chart = new QCustomPlot(parent);
    chart->setObjectName(QString::fromLatin1(name));
    chart->setGeometry(geometry);
    chart->setBackground(Qt::white);
    chart->legend->setVisible(false);
    series = chart->addGraph();
    series->setName(QString::fromLatin1(seriesName));
    series->setPen(QPen(Qt::red));
    series->setLineStyle(QCPGraph::lsLine);
    series->setScatterStyle(QCPScatterStyle::ssNone);
    const QFont font = parent->font();
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    chart->xAxis->setLabel(QStringLiteral("Distance  [nm]"));
    chart->yAxis->setLabel(QString::fromUtf8(leftTitle));
    chart->yAxis->setTicker(QSharedPointer<ChartValueTicker>::create());
    // A profile whose action happens in the first few per cent of the layer needs a closer look:
    // drag to pan, wheel to zoom, double click for the whole curve again.
    chart->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    QObject::connect(chart, &QCustomPlot::mouseDoubleClick, chart, [chart] {
        ShowWholeCurve(chart);
        chart->replot();
    });
    return chart;
}

// The static run's outlets, bound to this window, the conditions dialog and the charts.
class MainFormOutlets final : public StaticRunOutlets {
public:
    explicit MainFormOutlets(TMainForm& form) : form_(form) {}

    void ReportError(const std::string& message) override {
        ShowErrorBox(&form_, QString::fromStdString(message));
    }
    void SetConditionLabels(const std::string& incrementOfDistance,
                            const std::string& maxIncrementOfVoltage,
                            const std::string& maxIncrementOfRemanentPolarization) override {
        const auto show = [](QLabel* label, const std::string& text) {
            label->setText(QString::fromStdString(text));
            label->adjustSize();
        };
        show(FormSimulationConditions->LabelIncrementOfDistance, incrementOfDistance);
        show(FormSimulationConditions->LabelMaxIncrementOfVoltage, maxIncrementOfVoltage);
        show(FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization,
             maxIncrementOfRemanentPolarization);
    }
    void EnterBusy() override {
        form_.ButtonSimulationOfStaticCharacteristics->setCursor(Qt::WaitCursor);
        form_.ButtonSimulationOfStaticCharacteristics->setEnabled(false);
    }
    void LeaveBusy() override {
        form_.ButtonSimulationOfStaticCharacteristics->unsetCursor();
        form_.ButtonSimulationOfStaticCharacteristics->setEnabled(true);
    }
    void ClearPlot(PlotChart chart) override { Series(chart)->data()->clear(); }
    void AddPoint(PlotChart chart, double x, double y) override { Series(chart)->addData(x, y); }
    // The solve runs off the GUI thread, so that every window keeps repainting, on a copy of the
    // model that replaces it only once solved; the progress window, application-modal while it is
    // up, keeps the user's input from the other windows meanwhile.
    void Solve(Simulation& model, ProgressReport&) override {
        Simulation work = model;
        FormProgressReport->RunOnWorker(
            [&work](ProgressReport& progress) { work.CalculateBandBending(progress); });
        model = std::move(work);
    }

private:
    QCPGraph* Series(PlotChart chart) const {
        return chart == PlotChart::Voltage ? form_.Series1 : form_.Series2;
    }

    TMainForm& form_;
};

}  // namespace

TMainForm::TMainForm() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Simulation of Band Bending and C-V Characteritics"));
    ApplyFormStyle(*this);
    BuildPanel();
    BuildCharts();
    BuildMenus();
    // On a screen smaller than the window the window is made smaller, and the panel scrolls.
    LetContentsScroll(*this);
    resize(819, menuBar()->sizeHint().height() + 565);
    move(393, 197);

    SaveDialogMain.Filter = QStringLiteral("Band Bending (*.BB)|*.BB");
    SaveDialogMain.OverwritePrompt = true;

    VersionNumber = ::VersionNumber;
    StoreStartupConditions(C);
    DisplayMode = 1;
    if (DisplayMode == 1) {
        ApplySimpleLayout();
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
    // The controls sit where they were designed; the page is as large as they need.
    TabSheet1->setMinimumSize(811, 533);

    QWidget* page = TabSheet1;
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
    // The chart beside it would cover the end of the note where the font runs wider than designed.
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
                        ButtonSaveBandBending};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }

    QObject::connect(ButtonSimulationOfStaticCharacteristics, &QPushButton::clicked, this,
                     [this] { ButtonSimulationOfStaticCharacteristicsClick(); });
    QObject::connect(ButtonSaveBandBending, &QPushButton::clicked, this,
                     [this] { ButtonSaveBandBendingClick(); });
}

void TMainForm::BuildCharts() {
    ChartVoltage = MakeChart(TabSheet1, "ChartVoltage", {264, 0, 545, 273}, "Voltage  [V]", Series1,
                             "Series1");
    ChartRemanentPolarization =
        MakeChart(TabSheet1, "ChartRemanentPolarization", {264, 272, 545, 258},
                  "Remanent Polarization  [microC/cm^2]", Series2, "Series2");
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
    File = menu("File", "File");
    MenuPrint = item(File, "MenuPrint", "Print", &TMainForm::MenuPrintClick);
    AllClear = item(File, "AllClear", "All Clear", nullptr);
    Exit = item(File, "Exit", "Exit", &TMainForm::ExitClick);
    Data = menu("Data", "Data");
    FileViewer = item(Data, "FileViewer", "File Viewer", &TMainForm::FileViewerClick);
    Parameters = menu("Parameters", "Parameters");
    SimulationConditions = item(Parameters, "SimulationConditions", "Simulation Conditions",
                                &TMainForm::SimulationConditionsClick);
    PEhysteresisloop = menu("PEhysteresisloop", "P-E hysteresis loop");
    Figure = item(PEhysteresisloop, "Figure", "Figure", &TMainForm::FigureClick);
    Help = menu("Help", "Help");
    Version = item(Help, "Version", "Version", &TMainForm::VersionClick);
    Help1 = item(Help, "Help1", "Help", nullptr);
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
}

void TMainForm::ButtonSimulationOfStaticCharacteristicsClick() {
    Guarded([this] {
        const ParameterTexts texts{
            .Thickness = Text(EditThickness),
            .DielectricConstant = Text(EditDielectricConstant),
            .MaxRemanentPolarization = Text(EditMaxRemanentPolarization),
            .MaxCoerciveField = Text(EditMaxCoerciveField),
            .ConductionType = ComboBoxConductionType->currentText().toStdString(),
            .DensityOfDopants = Text(EditDensityOfDopants),
            .ElectrodeArea = Text(EditElectrodeArea),
            .LeftBuiltInVoltage = Text(EditLeftBuiltInVoltage),
            .AppliedVoltage = Text(EditAppliedVoltage),
        };
        MainFormOutlets outlets(*this);
        if (RunStaticCharacteristics(C, texts, outlets, *FormProgressReport)) {
            for (QCustomPlot* chart : {ChartVoltage, ChartRemanentPolarization}) {
                ShowWholeCurve(chart);
                chart->replot();
            }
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
    QMainWindow::closeEvent(event);
    // The main window's closing ends the program, whichever other windows are open.
    if (event->isAccepted()) {
        QCoreApplication::quit();
    }
}
