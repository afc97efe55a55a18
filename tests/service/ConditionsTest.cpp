/*
 * Tests two helpers for the simulation conditions. FlooredRepeatOfCalculation parses the repeat
 * count and raises anything below 10000 to 10000. RefreshIncrements derives the distance, voltage
 * and polarization steps from the panel texts and the repeat count, stores them in the model, and
 * reports each label it changes through a callback. ShownLabels records those callbacks in order,
 * so the tests can compare the labels shown with the steps the model holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/NumberText.h"
#include "service/Conditions.h"

namespace {

// Negative numbers and 0 are floored as well. Surrounding spaces are accepted. The largest 32-bit
// value passes through unchanged.
TEST(RepeatOfCalculation, CountsBelowTenThousandBecomeTenThousand) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"9999", 10000}, {"10000", 10000},     {"20000", 20000},           {"-5", 10000},
        {"0", 10000},    {" 123456 ", 123456}, {"2147483647", 2147483647},
    };
    for (const auto& [text, repeat] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FlooredRepeatOfCalculation(text), repeat);
    }
}

TEST(RepeatOfCalculation, RejectsTextsThatAreNotA32BitInteger) {
    // A decimal point, an exponent, one past the 32-bit maximum, or empty text each throw
    // ConversionError, and its message quotes the text.
    for (const char* text : {"abc", "1e4", "10000.0", "2147483648", ""}) {
        SCOPED_TRACE(text);
        try {
            FlooredRepeatOfCalculation(text);
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// Records what the refresh shows, in order.
struct ShownLabels {
    std::vector<std::pair<ConditionLabel, std::string>> shown;
    // The callback captures this, so the ShownLabels object must outlive every refresh it is
    // passed to.
    std::function<void(ConditionLabel, const std::string&)> Recorder() {
        return [this](ConditionLabel label, const std::string& text) {
            shown.emplace_back(label, text);
        };
    }
};

Simulation StartedModel() {
    Simulation model;
    StoreStartupConditions(model);
    return model;
}

const IncrementSourceTexts kPanelDefaults{"1000", "10", "1", "0"};

TEST(RefreshIncrements, DerivesTheStepsFromThePanelTextsAndTheRepeatCount) {
    struct Case {
        IncrementSourceTexts texts;
        std::int32_t repeat;
        const char* distance;
        const char* voltage;
        const char* polarization;
    };
    // Doubling the repeat halves the voltage and polarization steps. A first text of "250" gives a
    // distance step of 0.25. The texts "-1" and "2" triple the voltage step compared with "1" and
    // "0".
    const Case cases[] = {
        {kPanelDefaults, 10000, "1", "0.001", "0.01"},
        {kPanelDefaults, 20000, "1", "0.0005", "0.005"},
        {{"250", "10", "1", "0"}, 10000, "0.25", "0.001", "0.01"},
        {{"1000", "10", "-1", "2"}, 10000, "1", "0.003", "0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voltage);
        Simulation model = StartedModel();
        model.SetRepeatOfCalculation(c.repeat);
        // Start from steps nobody would derive, so that every label is refreshed.
        model.SetIncrementOfDistance(7);
        ShownLabels labels;
        RefreshIncrements(model, c.texts, labels.Recorder());
        const std::vector<std::pair<ConditionLabel, std::string>> expected = {
            {ConditionLabel::IncrementOfDistance, c.distance},
            {ConditionLabel::MaxIncrementOfRemanentPolarization, c.polarization},
            {ConditionLabel::MaxIncrementOfVoltage, c.voltage},
        };
        // The labels arrive in this fixed order: distance, then polarization, then voltage.
        EXPECT_EQ(labels.shown, expected);
        EXPECT_EQ(FloatToStr(static_cast<double>(model.GetIncrementOfDistance())), c.distance);
        EXPECT_EQ(FloatToStr(static_cast<double>(model.GetMaxIncrementOfVoltage())), c.voltage);
        EXPECT_EQ(FloatToStr(static_cast<double>(model.GetMaxIncrementOfRemanentPolarization())),
                  c.polarization);
    }
}

TEST(RefreshIncrements, ASecondRefreshWithTheSameTextsChangesNothing) {
    Simulation model = StartedModel();
    ShownLabels first;
    RefreshIncrements(model, kPanelDefaults, first.Recorder());
    // A copy of the model after the first refresh, for comparing the raw stored steps afterwards.
    const Simulation before = model;
    ShownLabels second;
    RefreshIncrements(model, kPanelDefaults, second.Recorder());
    // A step whose unit conversion does not round-trip is stored again, with the same value and
    // the same text; the others are not touched at all.
    for (const auto& shown : second.shown) {
        // Any label shown again must carry exactly the same text as the first time.
        EXPECT_NE(std::find(first.shown.begin(), first.shown.end(), shown), first.shown.end());
    }
    // At least one of the three steps is not re-stored, so it is not reported again.
    EXPECT_LT(second.shown.size(), 3u);
    EXPECT_EQ(model.IncrementOfDistance, before.IncrementOfDistance);
    EXPECT_EQ(model.MaxIncrementOfVoltage, before.MaxIncrementOfVoltage);
    EXPECT_EQ(model.MaxIncrementOfRemanentPolarization, before.MaxIncrementOfRemanentPolarization);
}

// The texts "500" and "ten" fail on the second value. By then the distance step 0.5 has already
// been stored and shown, while the voltage step keeps the 0 it had after start-up.
TEST(RefreshIncrements, AConversionErrorEndsTheRefreshAfterTheEarlierSteps) {
    Simulation model = StartedModel();
    model.SetIncrementOfDistance(7);
    ShownLabels labels;
    EXPECT_THROW(RefreshIncrements(model, {"500", "ten", "1", "0"}, labels.Recorder()),
                 ConversionError);
    ASSERT_EQ(labels.shown.size(), 1u);
    EXPECT_EQ(labels.shown[0].second, "0.5");
    EXPECT_EQ(model.GetMaxIncrementOfVoltage(), 0);
}

}  // namespace
