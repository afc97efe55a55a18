#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The solver conditions the main window does not show: temperature, repeat count and the
// applied-voltage step, with the three step sizes derived from the main window's texts. Each
// press of "Change Conditions" stores at once; the window has no OK or Cancel.
class TFormSimulationConditions : public QDialog {
public:
    // The main window's texts the three step sizes come from, read afresh at every refresh.
    struct SourceTexts {
        std::string Thickness;                // nm
        std::string MaxRemanentPolarization;  // microC/cm^2
        std::string LeftBuiltInVoltage;       // V
        std::string AppliedVoltage;           // V
    };
    explicit TFormSimulationConditions(std::function<SourceTexts()> mainWindowTexts);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* EditMeasurementTemperature;
    QLineEdit* EditRepeatOfCalculation;
    QPushButton* ButtonChangeConditins;
    QLabel* Label7;
    QLineEdit* EditIncrementOfAppliedVoltage;
    QLabel* LabelIncrementOfDistance;
    QLabel* LabelMaxIncrementOfVoltage;
    QLabel* LabelMaxIncrementOfRemanentPolarization;
    // Which solve a static run performs: the relaxation (first item, the default) or the
    // converged solve of the same discrete equations. Read at each run; nothing else depends on it.
    QLabel* LabelSolver;
    QComboBox* ComboBoxSolver;
    bool UseConvergedSolve() const;

    void ButtonChangeConditinsClick();

private:
    std::function<SourceTexts()> mainWindowTexts_;
    // Recomputes the three step sizes from the main window's texts.
    void RefreshIncrements();
};

extern TFormSimulationConditions* FormSimulationConditions;
