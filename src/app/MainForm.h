#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <cstdint>
#include <string>

#include "platform/FileDialog.h"

class QAction;
class QComboBox;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

// The main window: the parameter panel, the run button, the two profile charts and the menus.
// Widgets carry the program's names, as members and as object names.
class TMainForm : public QMainWindow {
public:
    TMainForm();

    std::string VersionNumber;
    std::int8_t DisplayMode = 0;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;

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

    QMenu* File;
    QAction* MenuPrint;
    QAction* AllClear;
    QAction* Exit;
    QMenu* Data;
    QAction* FileViewer;
    QMenu* Parameters;
    QAction* SimulationConditions;
    QMenu* PEhysteresisloop;
    QAction* Figure;
    QMenu* Help;
    QAction* Version;
    QAction* Help1;

    TFileDialog SaveDialogMain{TFileDialog::Save};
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPanel();
    void BuildCharts();
    void BuildMenus();
    void ApplySimpleLayout();
};

extern TMainForm* MainForm;
