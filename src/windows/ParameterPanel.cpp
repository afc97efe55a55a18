/*
 * Builds the parameter panel of the main window, reads its fields back as text, and shows the last
 * solved bias and capacitance. The constructor places every label, edit, combo box and button at
 * absolute pixel positions on a fixed 264 x 533 panel, with the designed default values as the
 * fields' text. Texts and ChangeToText return the raw strings, so parsing and range checks are
 * left to the caller. A caller then chooses a layout: UseFullLayout widens the panel and connects
 * Return in the fields to the given run and sweep, while UseSimpleLayout hides the save button and
 * every C-V control. ShowPresentBias, ClearPresentBias and SetBusy touch only the two result
 * labels and the two run buttons.
 */
#include "windows/ParameterPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "platform/NumberText.h"
#include "windows/WidgetHelpers.h"

namespace {

// The designed panel: the charts begin at x = 264, and the controls end above y = 533.
constexpr int kPanelWidth = 264;
constexpr int kPanelHeight = 533;
// The save button's right border lies at x = 265 as designed (192 + 73): the full layout, which
// shows it, gives the panel room for it.
constexpr int kFullPanelWidth = 267;

}  // namespace

// The fixed size keeps a surrounding layout from stretching or squeezing the panel; the children's
// positions are absolute and do not move with the font.
TParameterPanel::TParameterPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PanelParameters"));
    setFixedSize(kPanelWidth, kPanelHeight);
    QWidget* page = this;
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
    // Worked case for the move below: the note starts at x = 72, so it stays put while its width
    // is at most 264 - 2 - 72 = 190; at a width of 200 it moves to x = 62, ending at 262.
    Label12 =
        MakeNote(page, "Label12", "two values of Prmax and Ecmax are zero.", 72, 168, Qt::blue);
    // The panel would cut off the end of the note where the font runs wider than designed.
    Label12->move(std::min(Label12->x(), kPanelWidth - 2 - Label12->width()), Label12->y());
    Label8 = MakeLabel(page, "Label8", "Conduction Type", 16, 192);
    ComboBoxConductionType = new QComboBox(page);
    ComboBoxConductionType->setObjectName(QStringLiteral("ComboBoxConductionType"));
    // Editable, so the combo box has a line edit (which UseFullLayout connects to Return), and its
    // current text may be anything typed, not only the two items.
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
}

// Returns each field's current text unparsed; the conduction type is whatever the combo box shows,
// so a caller must compare it against "p-type" and "n-type" itself. The designated initializers
// follow the struct's member order, as C++ requires.
ParameterTexts TParameterPanel::Texts() const {
    return ParameterTexts{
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
}

// The "Change to" target of the C-V sweep, unparsed like the texts above.
std::string TParameterPanel::ChangeToText() const {
    return Text(EditChangeVoltage);
}

// Also empties the two result labels, which until then show their object names as their text.
void TParameterPanel::UseFullLayout(std::function<void()> run, std::function<void()> sweep) {
    setFixedSize(kFullPanelWidth, kPanelHeight);
    LabelCapacitance->clear();
    LabelReverseBias->clear();
    for (QLineEdit* edit :
         {EditThickness, EditDielectricConstant, EditMaxRemanentPolarization, EditMaxCoerciveField,
          EditDensityOfDopants, EditElectrodeArea, EditLeftBuiltInVoltage, EditAppliedVoltage,
          ComboBoxConductionType->lineEdit()}) {
        // Each of the nine connections takes its own copy of run, the combo box's line edit among
        // them, so Return in any of these fields calls it.
        connect(edit, &QLineEdit::returnPressed, this, run);
    }
    // The sweep is moved into its one connection, since only the "Change to" field uses it.
    connect(EditChangeVoltage, &QLineEdit::returnPressed, this, std::move(sweep));
}

// The controls are hidden, not deleted, so their pointers stay valid and Texts and ChangeToText
// still work; the panel keeps its 264-pixel width.
void TParameterPanel::UseSimpleLayout() {
    for (QWidget* control : std::initializer_list<QWidget*>{
             ButtonSaveBandBending, LabelChangeTo, EditChangeVoltage, LabelV1,
             ButtonChangeReverseBiasVoltage, LabelCapacitance1, LabelCapacitance,
             LabelPresentReverseBias, LabelReverseBias}) {
        control->setVisible(false);
    }
}

// The capacitance in farads is scaled by 1e12 to picofarads in long double before narrowing to
// double, so 1.5e-10 F reaches ShownReal as 150. An empty optional shows "not converged" instead
// of a number, while the bias is shown either way.
void TParameterPanel::ShowPresentBias(long double reverseBias,
                                      std::optional<long double> capacitanceFarad) {
    ShowText(LabelReverseBias,
             QString::fromStdString(ShownVolts(reverseBias)));
    ShowText(LabelCapacitance,
             capacitanceFarad
                 ? QString::fromStdString(ShownReal(static_cast<double>(*capacitanceFarad * 1e12L)))
                 : QStringLiteral("not converged"));
}

// Leaves both result labels empty, as UseFullLayout does, for a caller that has no solved bias to
// show.
void TParameterPanel::ClearPresentBias() {
    LabelCapacitance->clear();
    LabelReverseBias->clear();
}

// Disables both run buttons while busy, so neither can start another run until it is called again
// with false.
void TParameterPanel::SetBusy(bool busy) {
    for (QPushButton* button :
         {ButtonSimulationOfStaticCharacteristics, ButtonChangeReverseBiasVoltage}) {
        if (busy) {
            // The cursor belongs to the button, so the hourglass shows only while the pointer is
            // over it; unsetCursor makes the button use its parent's cursor again.
            button->setCursor(Qt::WaitCursor);
        } else {
            button->unsetCursor();
        }
        button->setEnabled(!busy);
    }
}
