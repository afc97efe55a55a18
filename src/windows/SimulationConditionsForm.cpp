/*
 * Builds the simulation conditions window with fixed geometry and moves values between its edits
 * and the shared conditions C. Each showing reloads the edits from C and from the mesh count last
 * accepted, so edits never confirmed are dropped. The Change Conditions button writes them back in
 * order and stops at the first refused value, leaving the earlier ones stored. The step-limit
 * labels come from RefreshIncrements, which reads the main window's texts through a callback at
 * each refresh, and UseConvergedSolve and Settings give the runs the solver choice and the
 * accepted mesh.
 */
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
#include "windows/WidgetHelpers.h"

TFormSimulationConditions* FormSimulationConditions = nullptr;

namespace {

// Every edit here is 49 by 23 pixels at the given place; the mesh edit is widened after it is
// made.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int left, int top) {
    return ::MakeEdit(parent, name, text, {left, top, 49, 23});
}

}  // namespace

// The callback is called at every refresh, not once, so the step limits always follow the main
// window's current texts; it must already work during construction, which refreshes them.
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
    // These starting texts are replaced from C at construction and at each showing.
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
    LabelDiscretization = MakeLabel(this, "LabelDiscretization", "Model", 0, 238);
    ComboBoxDiscretization = new QComboBox(this);
    ComboBoxDiscretization->setObjectName(QStringLiteral("ComboBoxDiscretization"));
    ComboBoxDiscretization->addItems(
        {QStringLiteral("Accurate (finite volumes)"), QStringLiteral("As the relaxation")});
    ComboBoxDiscretization->setToolTip(QStringLiteral(
        "The converged solve's and the C-V sweep's discrete model.\nAccurate: finite volumes over "
        "the whole layer, second order, the far contact ohmic at 0 V, with an estimate of its "
        "discretization error.\nAs the relaxation: the relaxation's own equations and mesh, to "
        "compare a relaxation with its fixed point."));
    ComboBoxDiscretization->setGeometry(64, 234, 259, 23);
    LabelMeshPoints = MakeLabel(this, "LabelMeshPoints", "Mesh points (accurate model)", 0, 266);
    EditMeshPoints = MakeEdit(this, "EditMeshPoints", "1001", 224, 262);
    EditMeshPoints->setFixedWidth(99);
    // The placeholder is replaced at once; each later showing shows meshPoints_ instead, the count
    // last accepted by the button.
    EditMeshPoints->setText(QString::number(kDefaultMeshPoints));

    // The labels take no focus, so only the edits, the button and the combo boxes are chained, in
    // their order down the window.
    setTabOrder(EditMeasurementTemperature, EditRepeatOfCalculation);
    setTabOrder(EditRepeatOfCalculation, ButtonChangeConditins);
    setTabOrder(ButtonChangeConditins, EditIncrementOfAppliedVoltage);
    setTabOrder(EditIncrementOfAppliedVoltage, ComboBoxSolver);
    setTabOrder(ComboBoxSolver, ComboBoxDiscretization);
    setTabOrder(ComboBoxDiscretization, EditMeshPoints);
    QObject::connect(ButtonChangeConditins, &QPushButton::clicked, this,
                     [this] { ButtonChangeConditinsClick(); });

    resize(331, 296);
    move(504, 299);

    EditRepeatOfCalculation->setText(QString::number(C.GetRepeatOfCalculation()));
    RefreshIncrements();
}

bool TFormSimulationConditions::UseConvergedSolve() const {
    // Index 1 is "Converged solve (Newton)"; any other index, including -1 for an empty box, means
    // the relaxation.
    return ComboBoxSolver->currentIndex() == 1;
}

ConvergedSettings TFormSimulationConditions::Settings() const {
    ConvergedSettings settings;
    // Index 1 is "As the relaxation"; every other index gives the accurate finite-volume model.
    settings.discretization = ComboBoxDiscretization->currentIndex() == 1
                                  ? Discretization::Relaxation
                                  : Discretization::Accurate;
    // This is the count last accepted by Change Conditions, not the edit's current text.
    settings.meshPoints = meshPoints_;
    return settings;
}

void TFormSimulationConditions::ShowStepLimits(
    const std::string& incrementOfDistance, const std::string& maxIncrementOfVoltage,
    const std::string& maxIncrementOfRemanentPolarization) {
    ShowStepLimitTexts(
        {incrementOfDistance, maxIncrementOfVoltage, maxIncrementOfRemanentPolarization});
}

std::vector<std::string> TFormSimulationConditions::StepLimitTexts() const {
    return {LabelIncrementOfDistance->text().toStdString(),
            LabelMaxIncrementOfVoltage->text().toStdString(),
            LabelMaxIncrementOfRemanentPolarization->text().toStdString()};
}

// Extra texts are ignored, and fewer than three change only the first labels: given two texts, the
// polarization label keeps its text.
void TFormSimulationConditions::ShowStepLimitTexts(const std::vector<std::string>& texts) {
    QLabel* labels[] = {LabelIncrementOfDistance, LabelMaxIncrementOfVoltage,
                        LabelMaxIncrementOfRemanentPolarization};
    for (std::size_t i = 0; i < 3 && i < texts.size(); ++i) {
        ShowText(labels[i], QString::fromStdString(texts[i]));
    }
}

void TFormSimulationConditions::showEvent(QShowEvent* event) {
    EditMeasurementTemperature->setText(
        QString::fromStdString(FloatToStr(static_cast<double>(C.MeasurementTemperature))));
    EditRepeatOfCalculation->setText(QString::number(C.GetRepeatOfCalculation()));
    EditIncrementOfAppliedVoltage->setText(
        QString::fromStdString(FloatToStr(static_cast<double>(C.IncrementOfAppliedVoltage))));
    EditMeshPoints->setText(QString::number(meshPoints_));
    QDialog::showEvent(event);
}

void TFormSimulationConditions::RefreshIncrements() {
    const SourceTexts texts = mainWindowTexts_();
    ::RefreshIncrements(C,
                        {texts.Thickness, texts.MaxRemanentPolarization, texts.LeftBuiltInVoltage,
                         texts.AppliedVoltage},
                        [this](ConditionLabel label, const std::string& text) {
                            // Every label other than the first two is shown in the polarization
                            // label.
                            QLabel* shown = label == ConditionLabel::IncrementOfDistance
                                                ? LabelIncrementOfDistance
                                            : label == ConditionLabel::MaxIncrementOfVoltage
                                                ? LabelMaxIncrementOfVoltage
                                                : LabelMaxIncrementOfRemanentPolarization;
                            shown->setText(QString::fromStdString(text));
                            // The label is resized to its new text so that a longer value is not
                            // clipped.
                            shown->adjustSize();
                        });
}

// Values are stored in a fixed order, and a refusal returns at once: a rejected temperature leaves
// the repeat count already stored, and a rejected mesh count leaves all the earlier conditions
// stored.
void TFormSimulationConditions::ButtonChangeConditinsClick() {
    Guarded([this] {
        // A count below the minimum is written back into the edit first, so the edit shows the
        // value C then stores.
        if (StrToInt(Text(EditRepeatOfCalculation)) < kMinimumRepeatOfCalculation) {
            EditRepeatOfCalculation->setText(QString::number(kMinimumRepeatOfCalculation));
        }
        C.SetRepeatOfCalculation(StrToInt(Text(EditRepeatOfCalculation)));

        // The step limits are recomputed before the checks, so they change even when a later value
        // is refused.
        RefreshIncrements();

        if (const auto refused = StoreTemperature(C, Text(EditMeasurementTemperature))) {
            ShowErrorBox(this, QString::fromStdString(*refused));
            return;
        }

        const long double voltageStep = StrToFloat(Text(EditIncrementOfAppliedVoltage));
        // Only a negative step is refused; a step of zero is stored.
        if (voltageStep < 0) {
            ShowErrorBox(this, QString::fromLatin1(kNegativeVoltageStepMessage));
            return;
        }
        C.SetIncrementOfAppliedVoltage(voltageStep);

        // Beyond the designed conditions: the accurate model's mesh.
        const std::int32_t points = StrToInt(Text(EditMeshPoints));
        try {
            CheckMeshPoints(points);
        } catch (const SolverError& error) {
            ShowErrorBox(this, QString::fromStdString(error.what()));
            return;
        }
        // meshPoints_ changes only after CheckMeshPoints accepted the count; a refused count keeps
        // the previous one.
        meshPoints_ = points;
    });
}
