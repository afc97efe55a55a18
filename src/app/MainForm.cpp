/*
 * The main window, built from a parameter panel, a profiles page and a C-V page on two tabs, plus
 * a menu bar and a status label for the solve's outcome. Buttons and menu items each call a
 * handler that runs inside Guarded, and the two run handlers hand the panel's texts to the
 * TRunController, which reports back through a WindowOutlets bound to this form. A successful C-V
 * run is kept in cvRun_, with a copy of the model it was solved on in cvModel_. The refit, the
 * approximations, the CSV export, All Clear and CapacitanceVoltageSweep read or reset that pair.
 * Closing the window while a run is under way is put off until the run has ended.
 */
#include "app/MainForm.h"

#include <qcustomplot.h>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "engine/Simulation.h"
#include "gui/ErrorReport.h"
#include "gui/Modal.h"
#include "platform/FileReplace.h"
#include "platform/NumberText.h"
#include "results/Version.h"
#include "service/Conditions.h"
#include "service/StaticRun.h"
#include "windows/AboutBox.h"
#include "windows/ChartExportDialog.h"
#include "windows/Charts.h"
#include "windows/CvPage.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/FormStyle.h"
#include "windows/HelpForm.h"
#include "windows/ParameterPanel.h"
#include "windows/Placement.h"
#include "windows/ProfilesPage.h"
#include "windows/ProgressReportForm.h"
#include "windows/RunController.h"
#include "windows/SimulationConditionsForm.h"
#include "windows/WidgetHelpers.h"

// The one main window, set by CreateForms and cleared by DestroyForms; the other windows' lambdas,
// such as the conditions window's source texts, read the form through it.
TMainForm* MainForm = nullptr;

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The static run's outlets, bound to the main window's parts and the conditions window.
class WindowOutlets final : public StaticRunOutlets {
public:
    // Holds a reference only, so it must not outlive the form; each run handler makes one on its
    // stack for the length of a single controller call.
    explicit WindowOutlets(TMainForm& form) : form_(form) {}

    // Errors raised during a run appear in a box parented to the main window.
    void ReportError(const std::string& message) override {
        ShowErrorBox(&form_, ToQString(message));
    }
    // Goes through the global conditions window, so outlets can only be used once CreateForms has
    // made that window.
    void SetConditionLabels(const std::string& incrementOfDistance,
                            const std::string& maxIncrementOfVoltage,
                            const std::string& maxIncrementOfRemanentPolarization) override {
        FormSimulationConditions->ShowStepLimits(incrementOfDistance, maxIncrementOfVoltage,
                                                 maxIncrementOfRemanentPolarization);
    }
    void EnterBusy() override { form_.PanelParameters->SetBusy(true); }
    void LeaveBusy() override { form_.PanelParameters->SetBusy(false); }
    // ClearPlot followed by AddPoint calls rebuilds a profile series point by point; the chart
    // argument picks which series on the profiles page.
    void ClearPlot(PlotChart chart) override { form_.ProfilesPage->Series(chart)->data()->clear(); }
    void AddPoint(PlotChart chart, double x, double y) override {
        form_.ProfilesPage->Series(chart)->addData(x, y);
    }

private:
    TMainForm& form_;
};

// A name the user typed without an extension gets the filter's.
std::string WithExtension(const QString& chosen, const char* extension) {
    // QFileInfo looks only at the file name's own suffix: "out" becomes "out.csv", while "out.txt"
    // keeps its name unchanged.
    if (QFileInfo(chosen).suffix().isEmpty()) {
        return (chosen + QLatin1Char('.') + QLatin1String(extension)).toStdString();
    }
    return chosen.toStdString();
}

// Non-modal: the call returns at once, and raising and activating brings an already open window to
// the front.
void ShowWithoutWaiting(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Static, so the reference CapacitanceVoltageSweep returns when no sweep is stored stays valid.
const std::vector<CvPoint> kNoSweep;

}  // namespace

// The order matters. The pages come first, then the aliases to their widgets, then the menus,
// whose chart items capture those aliases. The controller follows, then the stored start-up
// conditions, and last the layout, which hides or retitles menu actions that BuildMenus made.
TMainForm::TMainForm(std::int8_t displayMode) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Simulation of Band Bending and C-V Characteritics"));
    ApplyFormStyle(*this);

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

    // The panel at the left, at its designed size; the profiles' charts at the right take the
    // room the window gives.
    PanelParameters = new TParameterPanel(TabSheet1);
    ProfilesPage = new TProfilesPage(TabSheet1);
    auto* first = new QHBoxLayout(TabSheet1);
    first->setContentsMargins(0, 0, 2, 2);
    first->setSpacing(0);
    first->addWidget(PanelParameters, 0, Qt::AlignLeft | Qt::AlignTop);
    first->addWidget(ProfilesPage, 1);
    CvPage = new TCvPage(TabSheet2);
    auto* second = new QVBoxLayout(TabSheet2);
    second->setContentsMargins(0, 0, 0, 0);
    second->addWidget(CvPage);

    // The form's public fields are non-owning aliases to widgets owned by the panel and the two
    // pages, so code that reads MainForm->EditThickness reaches the panel's own edit.
    TParameterPanel& p = *PanelParameters;
    Label1 = p.Label1;
    Label2 = p.Label2;
    EditThickness = p.EditThickness;
    Label3 = p.Label3;
    EditDielectricConstant = p.EditDielectricConstant;
    Label4 = p.Label4;
    EditMaxRemanentPolarization = p.EditMaxRemanentPolarization;
    Label5 = p.Label5;
    EditMaxCoerciveField = p.EditMaxCoerciveField;
    Label11 = p.Label11;
    Label12 = p.Label12;
    Label8 = p.Label8;
    ComboBoxConductionType = p.ComboBoxConductionType;
    Label6 = p.Label6;
    EditDensityOfDopants = p.EditDensityOfDopants;
    Label7 = p.Label7;
    Label21 = p.Label21;
    Label20 = p.Label20;
    EditElectrodeArea = p.EditElectrodeArea;
    Label10 = p.Label10;
    EditLeftBuiltInVoltage = p.EditLeftBuiltInVoltage;
    Label18 = p.Label18;
    EditAppliedVoltage = p.EditAppliedVoltage;
    ButtonSimulationOfStaticCharacteristics = p.ButtonSimulationOfStaticCharacteristics;
    ButtonSaveBandBending = p.ButtonSaveBandBending;
    LabelChangeTo = p.LabelChangeTo;
    EditChangeVoltage = p.EditChangeVoltage;
    LabelV1 = p.LabelV1;
    ButtonChangeReverseBiasVoltage = p.ButtonChangeReverseBiasVoltage;
    LabelCapacitance1 = p.LabelCapacitance1;
    LabelCapacitance = p.LabelCapacitance;
    LabelPresentReverseBias = p.LabelPresentReverseBias;
    LabelReverseBias = p.LabelReverseBias;
    ChartVoltage = ProfilesPage->ChartVoltage;
    ChartRemanentPolarization = ProfilesPage->ChartRemanentPolarization;
    Series1 = ProfilesPage->Series1;
    Series2 = ProfilesPage->Series2;
    ChartCapacitance = CvPage->ChartCapacitance;
    ChartInverseSquareCapacitance = CvPage->ChartInverseSquareCapacitance;
    SeriesCapacitance = CvPage->SeriesCapacitance;
    SeriesInverseSquareCapacitance = CvPage->SeriesInverseSquareCapacitance;
    SeriesMottSchottkyFit = CvPage->SeriesMottSchottkyFit;
    LabelMottSchottkyFit = CvPage->LabelMottSchottkyFit;

    // The Tab key's path through the window: fifteen widgets, chained pairwise.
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
    // Fifteen entries make fourteen setTabOrder calls; the i + 1 test keeps the last index in
    // range.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    // The form is each connection's context object, so the connections go away with the form.
    QObject::connect(ButtonSimulationOfStaticCharacteristics, &QPushButton::clicked, this,
                     [this] { ButtonSimulationOfStaticCharacteristicsClick(); });
    QObject::connect(ButtonSaveBandBending, &QPushButton::clicked, this,
                     [this] { ButtonSaveBandBendingClick(); });
    QObject::connect(ButtonChangeReverseBiasVoltage, &QPushButton::clicked, this,
                     [this] { ButtonChangeReverseBiasVoltageClick(); });
    // Entering a fit range on the C-V page refits the stored sweep without solving again.
    CvPage->OnRangeEntered([this] { FitRangeEntered(); });

    BuildMenus();
    LabelSolveOutcome = new QLabel(this);
    LabelSolveOutcome->setObjectName(QStringLiteral("LabelSolveOutcome"));
    LabelSolveOutcome->setWordWrap(true);
    LabelSolveOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long outcome wraps onto further lines; it never widens the window, and takes two to four
    // lines of its height as its text and the window's width ask (the whole text is the label's
    // tool tip).
    LabelSolveOutcome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FitHeightToText(LabelSolveOutcome, 2, 4);
    statusBar()->addWidget(LabelSolveOutcome, 1);
    // On a screen smaller than the window the window is made smaller, and the panel scrolls.
    LetContentsScroll(*this);
    // The height adds the menu bar's own height, so the room below the bar is 565 whatever height
    // the platform gives its menus.
    resize(819, menuBar()->sizeHint().height() + 565);
    move(393, 197);

    // Filters are written as description|pattern pairs. FilterIndex counts from 1, so in the chart
    // filter 1 is PNG and 2 is PDF, which ExportChartClick relies on.
    SaveDialogMain.Filter = QStringLiteral("Band Bending (*.BB)|*.BB");
    SaveDialogMain.OverwritePrompt = true;
    ExportDialogCsv.Filter = QStringLiteral("Comma-separated values (*.csv)|*.csv");
    ExportDialogCsv.OverwritePrompt = true;
    ExportDialogChart.Filter =
        QStringLiteral("PNG image (*.png)|*.png|PDF document, vector (*.pdf)|*.pdf");
    ExportDialogChart.OverwritePrompt = true;
    ChartImageDialog = new TChartExportDialog(this);

    // FormProgressReport and FormSimulationConditions are created after this form in CreateForms,
    // so the controller gets lambdas that look them up only when a run needs them, never at
    // construction.
    controller_ = std::make_unique<TRunController>(
        []() -> TFormProgressReport& { return *FormProgressReport; }, C,
        TRunController::ConditionLabels{[] { return FormSimulationConditions->StepLimitTexts(); },
                                        [](const std::vector<std::string>& texts) {
                                            FormSimulationConditions->ShowStepLimitTexts(texts);
                                        }});

    // Copied here because CreateForms passes MainForm->VersionNumber to the about box's
    // constructor.
    VersionNumber = ::VersionNumber;
    // Stores the start-up defaults the conditions window reads when CreateForms makes it next.
    StoreStartupConditions(C);
    DisplayMode = displayMode;
    // 1 selects the simple layout; any other value selects the full one. The full layout shows the
    // status bar, which the simple one hides, so the window grows by the bar's height, and by 3 in
    // width.
    if (DisplayMode == 1) {
        ApplySimpleLayout();
    } else {
        ApplyFullLayout();
        resize(width() + 3, height() + statusBar()->sizeHint().height());
    }
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus() {
    // Captions are read as UTF-8; object names are plain Latin-1 and give each menu a stable name
    // for lookup.
    const auto menu = [this](const char* name, const char* caption) {
        QMenu* created = menuBar()->addMenu(QString::fromUtf8(caption));
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    const auto item = [this](QMenu* parent, const char* name, const char* caption,
                             void (TMainForm::*handler)()) {
        QAction* action = parent->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        // A null handler would leave the action unconnected; every call shown here passes one.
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
        // Each export item captures its own chart pointer; ExportChartClick compares that pointer
        // to choose the caption.
        QObject::connect(action, &QAction::triggered, this,
                         [this, chart] { ExportChartClick(chart); });
        return action;
    };
    File = menu("File", "File");
    MenuPrint = item(File, "MenuPrint", "Print", &TMainForm::MenuPrintClick);
    SaveBandBending = item(File, "SaveBandBending", "Save Band Bending (*.BB)...",
                           &TMainForm::ButtonSaveBandBendingClick);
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
    // Unchecked at start; the run handlers, the refit and AnalyticApproximationsClick read the
    // check state to decide whether approximations are drawn.
    AnalyticApproximations->setCheckable(true);
    AnalyticApproximations->setChecked(false);
    PEhysteresisloop = menu("PEhysteresisloop", "P-E hysteresis loop");
    Figure = item(PEhysteresisloop, "Figure", "Figure", &TMainForm::FigureClick);
    Help = menu("Help", "Help");
    Version = item(Help, "Version", "Version", &TMainForm::VersionClick);
    Help1 = item(Help, "Help1", "Help", &TMainForm::Help1Click);
}

// Hides rather than removes: the actions and the C-V tab still exist, so the full layout's code
// paths keep their objects.
void TMainForm::ApplySimpleLayout() {
    setWindowTitle(QStringLiteral("Simulation of Band Bending"));
    AllClear->setVisible(false);
    Data->menuAction()->setVisible(false);
    Parameters->menuAction()->setVisible(false);
    Help1->setVisible(false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    PanelParameters->UseSimpleLayout();
    // What the program grew beyond its simple layout stays out of it as well.
    for (QAction* action : {SaveBandBending, ExportProfiles, ExportCapacitanceVoltage,
                            ExportChart->menuAction(), View->menuAction()}) {
        action->setVisible(false);
    }
    statusBar()->hide();
}

void TMainForm::ApplyFullLayout() {
    // Passes the panel the same two run handlers the buttons call.
    PanelParameters->UseFullLayout([this] { ButtonSimulationOfStaticCharacteristicsClick(); },
                                   [this] { ButtonChangeReverseBiasVoltageClick(); });
    ProfilesPage->UseFullLayout();
    // Mnemonics and the usual shortcuts, which the simple layout's menus do without.
    const std::pair<QMenu*, const char*> mnemonics[] = {{File, "&File"},
                                                        {Data, "&Data"},
                                                        {Parameters, "&Parameters"},
                                                        {View, "&View"},
                                                        {PEhysteresisloop, "P-E hysteresis &loop"},
                                                        {Help, "&Help"}};
    for (const auto& [menu, title] : mnemonics) {
        menu->setTitle(QString::fromUtf8(title));
    }
    MenuPrint->setShortcut(QKeySequence::Print);
    SaveBandBending->setShortcut(QKeySequence::Save);
    Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Help1->setShortcut(QKeySequence::HelpContents);
    SimulationConditions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

// Each warning is appended after " Warning: " in the order given. The tool tip carries the same
// text, because the label shows at most four lines, and FitHeightToText runs after the text is set
// so the height follows the new text.
void TMainForm::ShowOutcome(const std::string& outcome, const std::vector<std::string>& warnings) {
    std::string text = outcome;
    for (const std::string& warning : warnings) {
        text += " Warning: " + WithFullStop(warning);
    }
    LabelSolveOutcome->setText(ToQString(text));
    LabelSolveOutcome->setToolTip(ToQString(text));
    FitHeightToText(LabelSolveOutcome, 2, 4);
}

// In the simple layout RunChoice keeps its defaults; only the full layout takes the solver choice
// and the settings from the conditions window and asks for the capacitance and the counts. An
// empty report returns at once and leaves the pages as they were.
void TMainForm::ButtonSimulationOfStaticCharacteristicsClick() {
    Guarded([this] {
        const bool full = DisplayMode != kSimpleLayout;
        RunChoice choice;
        if (full) {
            choice.converged = FormSimulationConditions->UseConvergedSolve();
            choice.settings = FormSimulationConditions->Settings();
            choice.capacitance = true;
            choice.counts = true;
        }
        WindowOutlets outlets(*this);
        const std::optional<StaticRunReport> report =
            controller_->RunStatic(PanelParameters->Texts(), choice, outlets);
        if (!report) {
            return;
        }
        profilesOrigin_ = report->origin;
        ProfilesPage->ShowSolved(C, profilesOrigin_, AnalyticApproximations->isChecked());
        if (full) {
            PanelParameters->ShowPresentBias(C.AppliedVoltage, report->capacitance);
            std::string outcome = report->outcome;
            const std::string converged = "the converged (Newton) solve finds the fixed point.";
            // Matches only when the outcome is longer than the sentence and ends with it exactly.
            // The hint then goes in before the final full stop: "...finds the fixed point
            // (Parameters > Simulation Conditions > Solver)."
            if (outcome.size() > converged.size() &&
                outcome.compare(outcome.size() - converged.size(), converged.size(), converged) ==
                    0) {
                // Say where the user chooses it.
                outcome.insert(outcome.size() - 1,
                               " (Parameters > Simulation Conditions > Solver)");
            }
            // Only a non-empty failure text is added, after the hint.
            if (!report->capacitanceFailure.empty()) {
                outcome += " Capacitance: " + report->capacitanceFailure;
            }
            ShowOutcome(outcome, report->warnings);
        }
    });
}

// Unlike the static run, the sweep always uses the converged solve and asks for the counts, in
// either layout. If the controller returns nothing, the stored sweep and both pages are left
// untouched.
void TMainForm::ButtonChangeReverseBiasVoltageClick() {
    Guarded([this] {
        // The fit's range first: a range that is not a number is refused before anything runs.
        const FitRange range = CvPage->Range();
        RunChoice choice;
        choice.converged = true;
        choice.settings = FormSimulationConditions->Settings();
        choice.counts = true;
        WindowOutlets outlets(*this);
        std::optional<CvRun> run = controller_->RunSweep(
            PanelParameters->Texts(), PanelParameters->ChangeToText(), range, choice, outlets);
        if (!run) {
            return;
        }
        // The model, the stored sweep, both pages and the labels change together.
        cvRun_ = std::move(run);
        // A copy of C, so the refit and the C-V export keep using the sweep's model even after
        // later static runs change C.
        cvModel_ = C;
        profilesOrigin_ = cvRun_->origin;
        PlotProfiles(C, outlets);
        ProfilesPage->ShowSolved(C, profilesOrigin_, AnalyticApproximations->isChecked());
        CvPage->ShowRun(*cvRun_, *cvModel_, AnalyticApproximations->isChecked());
        // The sweep's final point, which is the bias whose profiles are plotted.
        const CvPoint& last = cvRun_->sweep.back();
        PanelParameters->ShowPresentBias(last.reverseBias, last.capacitance);
        ShowOutcome(DescribeCvRun(*cvRun_) + " The profiles show the last bias.", cvRun_->warnings);
        PageControl1->setCurrentWidget(TabSheet2);
    });
}

// As in the sweep, the range is read before the check for a stored sweep, so a bad range is
// refused even when there is nothing to refit. Refit changes cvRun_ in place, and cvModel_ is not
// solved again.
void TMainForm::FitRangeEntered() {
    Guarded([this] {
        const FitRange range = CvPage->Range();
        if (!cvRun_ || !cvModel_) {
            return;
        }
        Refit(*cvRun_, *cvModel_, range);
        CvPage->ShowRun(*cvRun_, *cvModel_, AnalyticApproximations->isChecked());
        ShowOutcome(DescribeCvRun(*cvRun_), cvRun_->warnings);
    });
}

// The reference stays valid until the next successful sweep or All Clear replaces or resets
// cvRun_.
const std::vector<CvPoint>& TMainForm::CapacitanceVoltageSweep() const {
    return cvRun_ ? cvRun_->sweep : kNoSweep;
}

// A stored sweep whose fit was not made gives nullopt, the same as no sweep at all.
std::optional<MottSchottkyFit> TMainForm::MottSchottky() const {
    if (cvRun_ && cvRun_->fit.made) {
        return cvRun_->fit;
    }
    return std::nullopt;
}

void TMainForm::AnalyticApproximationsClick() {
    Guarded([this] {
        const bool shown = AnalyticApproximations->isChecked();
        // The C-V page receives null pointers when no sweep is stored.
        ProfilesPage->ShowApproximation(C, shown);
        CvPage->ShowApproximations(cvRun_ ? &*cvRun_ : nullptr, cvModel_ ? &*cvModel_ : nullptr,
                                   shown);
    });
}

// C and profilesOrigin_ are left as they are, so Save Band Bending and Export Profiles still find
// the last solved model after All Clear.
void TMainForm::AllClearClick() {
    Guarded([this] {
        ProfilesPage->Clear();
        CvPage->Clear();
        cvRun_.reset();
        cvModel_.reset();
        PanelParameters->ClearPresentBias();
        LabelSolveOutcome->clear();
        LabelSolveOutcome->setToolTip(QString());
    });
}

void TMainForm::ButtonSaveBandBendingClick() {
    Guarded([this] {
        // Said before the dialog: there is no point in choosing a name for nothing.
        if (C.Voltage.empty()) {
            throw SaveError("There is no solved band bending to save; run the simulation first");
        }
        // Reset on every save so the dialog always opens on the .BB filter.
        SaveDialogMain.FilterIndex = 1;
        if (!SaveDialogMain.Execute(this)) {
            return;
        }
        const QString chosen = SaveDialogMain.FileName;
        // The name is checked as chosen, before the .BB extension is forced onto it.
        RequireFileName(chosen.toStdString());
        const QString forced = QString::fromStdString(ChangeFileExt(chosen.toStdString(), ".BB"));
        // Stored back in the dialog, so the next save starts from the forced name.
        SaveDialogMain.FileName = forced;
        // The dialog asked about the name as chosen; a different file found under the forced
        // name is not replaced without asking too.
        if (forced != chosen && QFileInfo::exists(forced) &&
            !Modal().Confirm(this, QStringLiteral("Confirm Save As"),
                             forced + QStringLiteral(" already exists.\n"
                                                     "Do you want to replace it?"))) {
            return;
        }
        // FileName must be set before SaveBandBending, which writes the model C.
        C.FileName = forced.toStdString();
        C.SaveBandBending();
    });
}

// Shared by both CSV exports. The text is built by the caller before the dialog opens, and
// cancelling writes nothing. The name is checked only after the extension has been added.
void TMainForm::ExportCsv(const std::string& text) {
    ExportDialogCsv.FilterIndex = 1;
    if (!ExportDialogCsv.Execute(this)) {
        return;
    }
    const std::string path = WithExtension(ExportDialogCsv.FileName, "csv");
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
        // Both halves of the stored sweep are needed: the points with their origin, and the model
        // they were solved on.
        if (!cvRun_ || !cvModel_) {
            throw SaveError(
                "There is no C-V sweep to export: press \"Change Reverse Bise Voltage\" first.");
        }
        ExportCsv(CvCsvText(cvRun_->sweep, *cvModel_, cvRun_->origin, CvRunNotes(*cvRun_)));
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
        // The C-V charts carry the fit's line (or why there is none) under the chart.
        const QString caption = chart == ChartCapacitance || chart == ChartInverseSquareCapacitance
                                    ? QString::fromStdString(CvPage->FitText())
                                    : QString();
        // A PDF is written at once. A PNG first asks the image dialog for size and resolution, and
        // nothing is written if that dialog returns nothing.
        if (suffix == QStringLiteral("pdf")) {
            SaveChartPdf(*chart, path.toStdString(), caption);
            return;
        }
        const std::optional<ChartImageSettings> image = ChartImageDialog->Execute(*chart);
        if (image) {
            SaveChartPng(*chart, path.toStdString(), image->size, image->dotsPerInch, caption);
        }
    });
}

void TMainForm::SimulationConditionsClick() {
    Guarded([this] {
        // Both texts feed the conditions window through its source-texts lambda, so the window
        // opens only when the thickness is above 0 and the maximum remanent polarization is at
        // least 0.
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
        // A cancelled printer setup returns quietly; a failed print throws, naming the printer.
        if (!RunPrinterSetup(this, Printer)) {
            return;
        }
        if (!PrintWindowImage(*this, Printer)) {
            throw std::runtime_error("Cannot print to " + PrinterDescription(Printer));
        }
    });
}

void TMainForm::ExitClick() {
    // Goes through closeEvent, so Exit follows the same rule as the title bar's close button while
    // a run is under way.
    Guarded([this] { close(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closed while a run is under way: the run is asked to stop, and the window closes right
    // after it has ended, however it ends.
    if (controller_->Running()) {
        controller_->AskToClose(
            [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The main window's closing ends the program, whichever other windows are open.
    if (event->isAccepted()) {
        QCoreApplication::quit();
    }
}
