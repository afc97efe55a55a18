#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "service/StaticRun.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The main window's parameter panel: the nine device texts, the run and save buttons and the C-V
// controls, each at its designed place in a panel of the designed size (the controls the simple
// layout hides are built all the same). The controls carry the program's names.
class TParameterPanel : public QWidget {
public:
    explicit TParameterPanel(QWidget* parent);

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

    // The nine texts as typed, and the sweep's end.
    ParameterTexts Texts() const;
    std::string ChangeToText() const;

    // The full layout: every control shown, the present bias and capacitance empty until a run
    // fills them, Return in a parameter field asks to run (in the sweep's field, to sweep), and
    // room for the save button's whole border. The simple layout hides what it hides.
    void UseFullLayout(std::function<void()> run, std::function<void()> sweep);
    void UseSimpleLayout();

    // The bias the profiles belong to and the capacitance there (nothing: "not converged").
    void ShowPresentBias(long double reverseBias, std::optional<long double> capacitanceFarad);
    void ClearPresentBias();

    // The run and sweep buttons show the hourglass and take no clicks while busy.
    void SetBusy(bool busy);
};
