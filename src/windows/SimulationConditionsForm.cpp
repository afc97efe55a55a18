#include "windows/SimulationConditionsForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "engine/Simulation.h"
#include "gui/ErrorReport.h"
#include "gui/Modal.h"
#include "platform/NumberText.h"
#include "service/Conditions.h"
#include "windows/FormStyle.h"

TFormSimulationConditions* FormSimulationConditions = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, 49, 23);
    return edit;
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

TFormSimulationConditions::TFormSimulationConditions(std::function<SourceTexts()> mainWindowTexts)
    : mainWindowTexts_(std::move(mainWindowTexts)) {
    setObjectName(QStringLiteral("FormSimulationConditions"));
    setWindowTitle(QStringLiteral("Simulation Conditions"));
    ApplyFormStyle(*this);

    Label1 = MakeLabel(this, "Label1", "Increment of Distance  [nm]", 0, 0);
    Label2 = MakeLabel(this, "Label2", "Measurent tempearture  [K]", 0, 32);
    Label3 = MakeLabel(this, "Label3", "Repeat of calculation", 0, 64);
    Label4 = MakeLabel(this, "Label4", "Maximum increment at one time", 0, 96);
    Label5 = MakeLabel(this, "Label5", "Voltage  [V]", 24, 120);
    Label6 = MakeLabel(this, "Label6", "Remanent polarization  [microC/cm^2]", 24, 144);
    EditMeasurementTemperature = MakeEdit(this, "EditMeasurementTemperature", "300", 152, 32);
    EditRepeatOfCalculation = MakeEdit(this, "EditRepeatOfCalculation", "10000", 152, 64);
    ButtonChangeConditins = new QPushButton(QStringLiteral("Change Conditions"), this);
    ButtonChangeConditins->setObjectName(QStringLiteral("ButtonChangeConditins"));
    ButtonChangeConditins->setGeometry(216, 16, 107, 25);
    // The dialog has no default button: Enter in an edit must not press "Change Conditions".
    ButtonChangeConditins->setAutoDefault(false);
    Label7 = MakeLabel(this, "Label7", "Increment of Applied Voltage  [V]", 0, 176);
    EditIncrementOfAppliedVoltage =
        MakeEdit(this, "EditIncrementOfAppliedVoltage", "0.01", 176, 176);
    LabelIncrementOfDistance = MakeLabel(this, "LabelIncrementOfDistance", "1", 152, 0);
    LabelMaxIncrementOfVoltage = MakeLabel(this, "LabelMaxIncrementOfVoltage", "0.001", 224, 120);
    LabelMaxIncrementOfRemanentPolarization =
        MakeLabel(this, "LabelMaxIncrementOfRemanentPolarization", ".001", 224, 144);

    LabelSolver = MakeLabel(this, "LabelSolver", "Solver", 0, 210);
    ComboBoxSolver = new QComboBox(this);
    ComboBoxSolver->setObjectName(QStringLiteral("ComboBoxSolver"));
    ComboBoxSolver->addItems({QStringLiteral("Relaxation (sweeps to their budget)"),
                              QStringLiteral("Converged solve (Newton)")});
    ComboBoxSolver->setToolTip(QStringLiteral(
        "The relaxation sweeps the potential and the polarization point by point up to its budget "
        "of sweeps and may stop before converging.\nThe converged solve finds the fixed point of "
        "the same discrete equations by Newton's method, to a residual of 1E-12 V."));
    ComboBoxSolver->setGeometry(64, 206, 259, 23);

    setTabOrder(EditMeasurementTemperature, EditRepeatOfCalculation);
    setTabOrder(EditRepeatOfCalculation, ButtonChangeConditins);
    setTabOrder(ButtonChangeConditins, EditIncrementOfAppliedVoltage);
    setTabOrder(EditIncrementOfAppliedVoltage, ComboBoxSolver);
    QObject::connect(ButtonChangeConditins, &QPushButton::clicked, this,
                     [this] { ButtonChangeConditinsClick(); });

    resize(331, 240);
    move(504, 299);

    EditRepeatOfCalculation->setText(QString::number(C.GetRepeatOfCalculation()));
    RefreshIncrements();
}

bool TFormSimulationConditions::UseConvergedSolve() const {
    return ComboBoxSolver->currentIndex() == 1;
}

void TFormSimulationConditions::RefreshIncrements() {
    const SourceTexts texts = mainWindowTexts_();
    ::RefreshIncrements(C,
                        {texts.Thickness, texts.MaxRemanentPolarization, texts.LeftBuiltInVoltage,
                         texts.AppliedVoltage},
                        [this](ConditionLabel label, const std::string& text) {
                            QLabel* shown = label == ConditionLabel::IncrementOfDistance
                                                ? LabelIncrementOfDistance
                                            : label == ConditionLabel::MaxIncrementOfVoltage
                                                ? LabelMaxIncrementOfVoltage
                                                : LabelMaxIncrementOfRemanentPolarization;
                            shown->setText(QString::fromStdString(text));
                            shown->adjustSize();
                        });
}

void TFormSimulationConditions::ButtonChangeConditinsClick() {
    Guarded([this] {
        if (StrToInt(Text(EditRepeatOfCalculation)) < kMinimumRepeatOfCalculation) {
            EditRepeatOfCalculation->setText(QString::number(kMinimumRepeatOfCalculation));
        }
        C.SetRepeatOfCalculation(StrToInt(Text(EditRepeatOfCalculation)));

        RefreshIncrements();

        if (const auto refused = StoreTemperature(C, Text(EditMeasurementTemperature))) {
            ShowErrorBox(this, QString::fromStdString(*refused));
            return;
        }

        const long double voltageStep = StrToFloat(Text(EditIncrementOfAppliedVoltage));
        if (voltageStep < 0) {
            ShowErrorBox(this, QString::fromLatin1(kNegativeVoltageStepMessage));
            return;
        }
        C.SetIncrementOfAppliedVoltage(voltageStep);
    });
}
