#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "gui/FileDialog.h"
#include "results/CsvFiles.h"
#include "service/CvRun.h"

class QAction;
class QComboBox;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TChartExportDialog;
class TCvPage;
class TParameterPanel;
class TProfilesPage;
class TRunController;

// The display modes: the simple layout the program starts in, and the full one with saving, the
// conditions dialog, the file viewer, the C-V characteristics and help.
inline constexpr std::int8_t kSimpleLayout = 1;
inline constexpr std::int8_t kFullLayout = 2;

// The main window: its menus and the wiring between its parts, the parameter panel (TabSheet1,
// left), the profiles page (TabSheet1, right) and the C-V page (TabSheet2), and the run controller
// that solves for them. The parts' widgets are also reachable here under the program's names.
class TMainForm : public QMainWindow {
public:
    explicit TMainForm(std::int8_t displayMode = kSimpleLayout);
    ~TMainForm() override;

    std::string VersionNumber;
    std::int8_t DisplayMode = 0;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    TParameterPanel* PanelParameters;
    TProfilesPage* ProfilesPage;
    TCvPage* CvPage;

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
    QCustomPlot* ChartCapacitance;
    QCustomPlot* ChartInverseSquareCapacitance;
    QCPGraph* SeriesCapacitance;
    QCPGraph* SeriesInverseSquareCapacitance;
    QCPGraph* SeriesMottSchottkyFit;
    QLabel* LabelMottSchottkyFit;

    // The full layout's status line: how the last run ended, with its warnings.
    QLabel* LabelSolveOutcome;

    QMenu* File;
    QAction* MenuPrint;
    QAction* SaveBandBending;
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
    // Asks a PNG export's size and resolution, after the file's name.
    TChartExportDialog* ChartImageDialog;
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
    // Return in a field of the fit's range: the fit again over the range as typed.
    void FitRangeEntered();

    // The last C-V sweep, as its page shows it, and its Mott-Schottky fit.
    const std::vector<CvPoint>& CapacitanceVoltageSweep() const;
    std::optional<MottSchottkyFit> MottSchottky() const;
    // Which solve made the profiles the model holds.
    const SolutionOrigin& ProfilesOrigin() const { return profilesOrigin_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void ApplySimpleLayout();
    void ApplyFullLayout();
    void ShowOutcome(const std::string& outcome, const std::vector<std::string>& warnings);
    // Asks for a file name and writes the text there, replacing the file only once all is written.
    void ExportCsv(const std::string& text);

    std::unique_ptr<TRunController> controller_;
    std::optional<CvRun> cvRun_;
    // The model the C-V page belongs to (parameters and the solution at the sweep's last bias).
    std::optional<Simulation> cvModel_;
    SolutionOrigin profilesOrigin_;
};

extern TMainForm* MainForm;
