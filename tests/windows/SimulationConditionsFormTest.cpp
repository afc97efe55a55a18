/*
 * Tests the simulation conditions dialog on the shared forms fixture: each check types into the
 * dialog's repeat, temperature and voltage-step edits, clicks its change button, then compares the
 * edit texts, the step labels, the values stored in C and the messages the fixture collects in
 * errors. Range checks report under the caption "Error", while texts that fail to convert reach
 * the top-level report under "bandbending". Cases run in order on one fixture, so values kept
 * after a rejected press come from the case before.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/FormsFixture.h"
#include "platform/NumberText.h"

namespace {

// Narrows to double before formatting, so a stored long double such as 0.001 compares as the same
// string the label is expected to show.
std::string Shown(long double value) {
    return FloatToStr(static_cast<double>(value));
}

class ConditionsDialogTest : public FormsTest {
protected:
    // All three edits are rewritten on every press, so a case that names only the repeat count
    // still starts from 300 K and a 0.01 V step, both accepted values.
    void Press(const char* repeat, const char* temperature = "300",
               const char* voltageStep = "0.01") {
        FormSimulationConditions->EditRepeatOfCalculation->setText(repeat);
        FormSimulationConditions->EditMeasurementTemperature->setText(temperature);
        FormSimulationConditions->EditIncrementOfAppliedVoltage->setText(voltageStep);
        QTest::mouseClick(FormSimulationConditions->ButtonChangeConditins, Qt::LeftButton);
    }
    static QString DistanceLabel() {
        return FormSimulationConditions->LabelIncrementOfDistance->text();
    }
    static QString VoltageLabel() {
        return FormSimulationConditions->LabelMaxIncrementOfVoltage->text();
    }
    static QString PolarizationLabel() {
        return FormSimulationConditions->LabelMaxIncrementOfRemanentPolarization->text();
    }
};

TEST_F(ConditionsDialogTest, ShowsItsCaptionsAsTheProgramWritesThem) {
    const std::pair<QLabel*, const char*> captions[] = {
        {FormSimulationConditions->Label1, "Increment of Distance  [nm]"},
        {FormSimulationConditions->Label2, "Measurent tempearture  [K]"},
        {FormSimulationConditions->Label3, "Repeat of calculation"},
        {FormSimulationConditions->Label4, "Maximum increment at one time"},
        {FormSimulationConditions->Label5, "Voltage  [V]"},
        {FormSimulationConditions->Label6, "Remanent polarization  [microC/cm^2]"},
        {FormSimulationConditions->Label7, "Increment of Applied Voltage  [V]"},
    };
    for (const auto& [label, caption] : captions) {
        EXPECT_EQ(label->text(), caption);
    }
    EXPECT_EQ(FormSimulationConditions->ButtonChangeConditins->text(), "Change Conditions");
}

// Repeats under 10000 (9999, -5, 0) are raised to 10000 in both the edit and C; above that, the
// steps shrink as the count grows: 10000 gives 0.001 and 0.01, 20000 gives 0.0005 and 0.005, 40000
// gives 0.00025 and 0.0025.
TEST_F(ConditionsDialogTest, TheRepeatCountHasAFloorAndScalesTheSteps) {
    struct Case {
        const char* typed;
        const char* kept;
        std::int32_t stored;
        const char* voltage;
        const char* polarization;
    };
    const Case cases[] = {
        {"9999", "10000", 10000, "0.001", "0.01"}, {"20000", "20000", 20000, "0.0005", "0.005"},
        {"-5", "10000", 10000, "0.001", "0.01"},   {"0", "10000", 10000, "0.001", "0.01"},
        {"40000", "40000", 40000, "0.00025", "0.0025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Press(c.typed);
        EXPECT_TRUE(errors.empty()) << LastError().toStdString();
        EXPECT_EQ(FormSimulationConditions->EditRepeatOfCalculation->text(), c.kept);
        EXPECT_EQ(C.GetRepeatOfCalculation(), c.stored);
        EXPECT_EQ(VoltageLabel(), c.voltage);
        EXPECT_EQ(PolarizationLabel(), c.polarization);
        EXPECT_EQ(Shown(C.GetMaxIncrementOfVoltage()), c.voltage);
        EXPECT_EQ(Shown(C.GetMaxIncrementOfRemanentPolarization()), c.polarization);
    }
}

// Thickness 250 with the default repeat gives a distance step of 0.25, and built-in -1 with
// applied 2 gives a voltage step of 0.003.
TEST_F(ConditionsDialogTest, TheStepsFollowTheMainWindowsTexts) {
    SetText("EditThickness", "250");
    SetText("EditLeftBuiltInVoltage", "-1");
    SetText("EditAppliedVoltage", "2");
    Press("10000");
    EXPECT_EQ(DistanceLabel(), "0.25");
    EXPECT_EQ(Shown(C.GetIncrementOfDistance()), "0.25");
    EXPECT_EQ(VoltageLabel(), "0.003");
    EXPECT_EQ(Shown(C.GetMaxIncrementOfVoltage()), "0.003");

    // A second press with nothing changed changes nothing.
    const Simulation before = C;
    Press("10000");
    EXPECT_EQ(DistanceLabel(), "0.25");
    EXPECT_EQ(VoltageLabel(), "0.003");
    // Compares the raw fields, not their texts, so a drift too small to show would still fail.
    EXPECT_EQ(C.IncrementOfDistance, before.IncrementOfDistance);
    EXPECT_EQ(C.MaxIncrementOfVoltage, before.MaxIncrementOfVoltage);
    EXPECT_TRUE(errors.empty());
}

// A rejected value leaves the last accepted one: the 250 K of the first case survives both bad
// temperatures, and a step of 0, which is accepted, survives the negative one.
TEST_F(ConditionsDialogTest, TemperatureAndVoltageStepAreChecked) {
    struct Case {
        const char* temperature;
        const char* voltageStep;
        const char* message;  // "" when accepted
        long double temperatureAfter;
        long double voltageStepAfter;
    };
    const Case cases[] = {
        {"250", "0", "", 250, 0},
        {"0", "0.5", "The measurement temperature in K should be positive.", 250, 0},
        {"-1", "0.5", "The measurement temperature in K should be positive.", 250, 0},
        {"300", "-0.01", "The increment of the applied voltage should be positive or 0 V.", 300,
         0},
        {"300", "0.01", "", 300, 0.01L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temperature) + " " + c.voltageStep);
        errors.clear();
        Press("20000", c.temperature, c.voltageStep);
        // An empty message marks a case the dialog accepts.
        if (*c.message == '\0') {
            EXPECT_TRUE(errors.empty()) << LastError().toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].caption, "Error");
            EXPECT_EQ(errors[0].message, c.message);
        }
        // The repeat count of the press is stored whatever follows.
        EXPECT_EQ(C.GetRepeatOfCalculation(), 20000);
        EXPECT_EQ(C.MeasurementTemperature, c.temperatureAfter);
        EXPECT_EQ(Shown(C.IncrementOfAppliedVoltage), Shown(c.voltageStepAfter));
    }
}

TEST_F(ConditionsDialogTest, TextsThatAreNotNumbersReachTheTopLevelReport) {
    struct Case {
        const char* repeat;
        const char* temperature;
        const char* message;
        std::int32_t repeatAfter;
    };
    // 2147483648 is one past the largest 32-bit int, so it fails like a word. When the repeat text
    // fails, C keeps 10000; when only the temperature fails, the 20000 typed with it is already
    // stored.
    const Case cases[] = {
        {"many", "300", "'many' is not a valid integer value.", 10000},
        {"2147483648", "300", "'2147483648' is not a valid integer value.", 10000},
        {"20000", "warm", "'warm' is not a valid floating point value.", 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        errors.clear();
        Press(c.repeat, c.temperature);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, "bandbending");
        EXPECT_EQ(errors[0].message, c.message);
        EXPECT_EQ(C.GetRepeatOfCalculation(), c.repeatAfter);
        EXPECT_EQ(C.MeasurementTemperature, 300);
    }
}

// Dielectric constant 0 makes the static run report one error, yet the hidden dialog's distance
// label already reads 0.5 for a thickness of 500.
TEST_F(ConditionsDialogTest, TheStaticRunWritesTheLabelsWhileTheDialogIsHidden) {
    SetText("EditThickness", "500");
    SetText("EditDielectricConstant", "0");
    QTest::mouseClick(MainForm->ButtonSimulationOfStaticCharacteristics, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(FormSimulationConditions->isVisible());
    EXPECT_EQ(DistanceLabel(), "0.5");
}

}  // namespace
