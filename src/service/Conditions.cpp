#include "service/Conditions.h"

#include <cmath>

#include "platform/NumberText.h"

void StoreStartupConditions(Simulation& model) {
    model.SetIncrementOfDistance(1);
    model.SetMeasurementTemperature(300);
    model.SetRepeatOfCalculation(kMinimumRepeatOfCalculation);
    model.SetIncrementOfAppliedVoltage(0.01);
}

std::int32_t FlooredRepeatOfCalculation(std::string_view text) {
    const std::int32_t repeat = StrToInt(text);
    return repeat < kMinimumRepeatOfCalculation ? kMinimumRepeatOfCalculation : repeat;
}

void RefreshIncrements(Simulation& model, const IncrementSourceTexts& texts,
                       const std::function<void(ConditionLabel, const std::string&)>& showLabel) {
    const long double incrementOfDistance = StrToFloat(texts.Thickness) * 0.001L;
    if (incrementOfDistance != model.GetIncrementOfDistance()) {
        showLabel(ConditionLabel::IncrementOfDistance,
                  FloatToStr(static_cast<double>(incrementOfDistance)));
        model.SetIncrementOfDistance(incrementOfDistance);
    }

    const long double polarizationStep = StrToFloat(texts.MaxRemanentPolarization) * 10.0L /
                                         static_cast<long double>(model.GetRepeatOfCalculation());
    if (polarizationStep != model.GetMaxIncrementOfRemanentPolarization()) {
        showLabel(ConditionLabel::MaxIncrementOfRemanentPolarization,
                  FloatToStr(static_cast<double>(polarizationStep)));
        model.SetMaxIncrementOfRemanentPolarization(polarizationStep);
    }

    // Each magnitude and their sum pass through double, as the static run forms them.
    const double builtIn = std::fabs(static_cast<double>(StrToFloat(texts.LeftBuiltInVoltage)));
    const double applied = std::fabs(static_cast<double>(StrToFloat(texts.AppliedVoltage)));
    const double voltageSpan = builtIn + applied;
    const long double voltageStep = static_cast<long double>(voltageSpan) * 10.0L /
                                    static_cast<long double>(model.GetRepeatOfCalculation());
    if (voltageStep != model.GetMaxIncrementOfVoltage()) {
        showLabel(ConditionLabel::MaxIncrementOfVoltage,
                  FloatToStr(static_cast<double>(voltageStep)));
        model.SetMaxIncrementOfVoltage(voltageStep);
    }
}
