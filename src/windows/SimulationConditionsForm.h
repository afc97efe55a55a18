#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "engine/ConvergedSolve.h"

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
    // converged solve. Read at each run; nothing else depends on it.
    QLabel* LabelSolver;
    QComboBox* ComboBoxSolver;
    bool UseConvergedSolve() const;
    // The converged solve's and the C-V sweep's model, read at each run: the accurate one (the
    // default) or the relaxation's own equations; and the accurate model's mesh, applied with
    // "Change Conditions" like the temperature.
    QLabel* LabelDiscretization;
    QComboBox* ComboBoxDiscretization;
    QLabel* LabelMeshPoints;
    QLineEdit* EditMeshPoints;
    ConvergedSettings Settings() const;

    void ButtonChangeConditinsClick();

    // The three step limits a static run derives, as it shows them here; and what they show now,
    // to put back when the run is cancelled.
    void ShowStepLimits(const std::string& incrementOfDistance,
                        const std::string& maxIncrementOfVoltage,
                        const std::string& maxIncrementOfRemanentPolarization);
    std::vector<std::string> StepLimitTexts() const;
    void ShowStepLimitTexts(const std::vector<std::string>& texts);

protected:
    // Each showing presents what the next run will use: a value typed but never applied with
    // "Change Conditions" is not kept.
    void showEvent(QShowEvent* event) override;

private:
    std::function<SourceTexts()> mainWindowTexts_;
    // Recomputes the three step sizes from the main window's texts.
    void RefreshIncrements();
    std::int32_t meshPoints_ = kDefaultMeshPoints;
};

extern TFormSimulationConditions* FormSimulationConditions;
