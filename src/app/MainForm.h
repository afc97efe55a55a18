#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "results/CsvFiles.h"

#include "gui/FileDialog.h"

class QAction;
class QComboBox;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

// The display modes: the simple layout the program starts in, and the full one with saving, the
// conditions dialog, the file viewer, the C-V characteristics and help.
inline constexpr std::int8_t kSimpleLayout = 1;
inline constexpr std::int8_t kFullLayout = 2;

// The main window: the parameter panel, the run button, the two profile charts and the menus.
// Widgets carry the program's names, as members and as object names.
class TMainForm : public QMainWindow {
public:
    explicit TMainForm(std::int8_t displayMode = kSimpleLayout);

    std::string VersionNumber;
    std::int8_t DisplayMode = 0;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    // The parameter panel on the first page: its controls keep their designed places; beside it
    // the two profile charts share the rest of the page.
    QWidget* PanelParameters;

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* EditThickness;
    QLabel* Label3;
    QLineEdit* EditDielectricConstant;
    QLabel* Label4;
    QLineEdit* EditMaxRemanentPolarization;
    QLabel* Label5;
    QLineEdit* EditMaxCoerciveField;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label8;
    QComboBox* ComboBoxConductionType;
    QLabel* Label6;
    QLineEdit* EditDensityOfDopants;
    QLabel* Label7;
    QLabel* Label21;
    QLabel* Label20;
    QLineEdit* EditElectrodeArea;
    QLabel* Label10;
    QLineEdit* EditLeftBuiltInVoltage;
    QLabel* Label18;
    QLineEdit* EditAppliedVoltage;
    QPushButton* ButtonSimulationOfStaticCharacteristics;
    QPushButton* ButtonSaveBandBending;
    QLabel* LabelChangeTo;
    QLineEdit* EditChangeVoltage;
    QLabel* LabelV1;
    QPushButton* ButtonChangeReverseBiasVoltage;
    QLabel* LabelCapacitance1;
    QLabel* LabelCapacitance;
    QLabel* LabelPresentReverseBias;
    QLabel* LabelReverseBias;
    QCustomPlot* ChartVoltage;
    QCustomPlot* ChartRemanentPolarization;
    QCPGraph* Series1;
    QCPGraph* Series2;
    // Dashed, shown only with View > Analytic Approximations and made when first shown: the
    // depletion approximation's potential for the same parameters.
    QCPGraph* SeriesDepletionApproximation = nullptr;

    // The C-V page: C against the reverse bias, and 1/C^2 with the Mott-Schottky line through it.
    QCustomPlot* ChartCapacitance;
    QCustomPlot* ChartInverseSquareCapacitance;
    QCPGraph* SeriesCapacitance;
    QCPGraph* SeriesInverseSquareCapacitance;
    QCPGraph* SeriesMottSchottkyFit;
    QCPGraph* SeriesClosedFormCapacitance = nullptr;
    QCPGraph* SeriesClosedFormInverseSquare = nullptr;
    QLabel* LabelMottSchottkyFit;

    // The full layout's status line: how the last solve ended.
    QLabel* LabelSolveOutcome;

    QMenu* File;
    QAction* MenuPrint;
    QAction* AllClear;
    QAction* ExportProfiles;
    QAction* ExportCapacitanceVoltage;
    QMenu* ExportChart;
    QAction* ExportChartVoltage;
    QAction* ExportChartRemanentPolarization;
    QAction* ExportChartCapacitance;
    QAction* ExportChartInverseSquareCapacitance;
    QAction* Exit;
    QMenu* Data;
    QAction* FileViewer;
    QMenu* Parameters;
    QAction* SimulationConditions;
    QMenu* View;
    QAction* AnalyticApproximations;
    QMenu* PEhysteresisloop;
    QAction* Figure;
    QMenu* Help;
    QAction* Version;
    QAction* Help1;

    TFileDialog SaveDialogMain{TFileDialog::Save};
    TFileDialog ExportDialogCsv{TFileDialog::Save};
    TFileDialog ExportDialogChart{TFileDialog::Save};
    // The printer the set-up dialog configures and the print command prints on.
    QPrinter Printer;

    void SimulationConditionsClick();
    void FigureClick();
    void FileViewerClick();
    void VersionClick();
    void ButtonSimulationOfStaticCharacteristicsClick();
    void MenuPrintClick();
    void ExitClick();
    void ButtonSaveBandBendingClick();
    void ButtonChangeReverseBiasVoltageClick();
    void AllClearClick();
    void Help1Click();
    void ExportProfilesClick();
    void ExportCapacitanceVoltageClick();
    void ExportChartClick(QCustomPlot* chart);
    void AnalyticApproximationsClick();

    // The last C-V sweep, as its page shows it, and its Mott-Schottky fit when it has two points.
    const std::vector<CvPoint>& CapacitanceVoltageSweep() const { return cvSweep_; }
    const std::optional<MottSchottkyFit>& MottSchottky() const { return cvFit_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPanel();
    void BuildCharts();
    void BuildCapacitanceVoltagePage();
    void BuildMenus();
    void ApplySimpleLayout();
    void ShowCapacitanceVoltage();
    void ShowAnalyticApproximations();
    void ShowPresentBias(long double reverseBias, std::optional<long double> capacitance);
    void CloseIfAskedDuringRun();
    // Asks for a file name and writes the text there, replacing the file only once all is written.
    void ExportCsv(const std::string& text);

    std::vector<CvPoint> cvSweep_;
    std::optional<MottSchottkyFit> cvFit_;
    // The model the C-V page belongs to (parameters and the solution at the sweep's last bias).
    std::optional<Simulation> cvModel_;
    // Which solve made the profiles the model holds.
    SolutionOrigin profilesOrigin_;
    // The main window was closed while a solve ran: the solve is cancelled, then the window closes.
    bool closeAfterRun_ = false;
};

extern TMainForm* MainForm;
