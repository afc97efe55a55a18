/*
 * Turns panel texts into the solver's conditions: startup values, a repeat count floored at the
 * minimum, a temperature checked before it is stored, and three step limits. The limits come from
 * thickness, Prmax, built-in and applied voltage together with the model's repeat count.
 * RefreshIncrements and StoreParameters derive them through the same three functions here, so both
 * paths store the same value for the same texts. The repeat count must be in the model before the
 * limits are derived, because two of them divide by it.
 */
#include "service/Conditions.h"

#include <cmath>

#include "platform/NumberText.h"

void StoreStartupConditions(Simulation& model) {
    model.SetIncrementOfDistance(1);
    model.SetMeasurementTemperature(300);
    // Starts at the same floor that FlooredRepeatOfCalculation enforces on typed counts.
    model.SetRepeatOfCalculation(kMinimumRepeatOfCalculation);
    model.SetIncrementOfAppliedVoltage(0.01);
}

std::int32_t FlooredRepeatOfCalculation(std::string_view text) {
    const std::int32_t repeat = StrToInt(text);
    // For example, "500" becomes 10000 and "20000" stays 20000; zero and negative counts are
    // raised to the floor as well.
    return repeat < kMinimumRepeatOfCalculation ? kMinimumRepeatOfCalculation : repeat;
}

long double IncrementOfDistanceFor(long double thicknessNm) {
    // For example, the panel's default 1000 nm gives 1 nm, the same as the startup spacing.
    return thicknessNm * 0.001L;
}

long double MaxPolarizationStepFor(long double prmax, std::int32_t repeat) {
    // For example, Prmax 10 with R 10000 gives 100 / 10000 = 0.01.
    return (prmax * 10.0L) / static_cast<long double>(repeat);
}

long double MaxVoltageStepFor(long double builtIn, long double applied, std::int32_t repeat) {
    // The magnitudes are added in double, so the step carries double precision only; Vbi 1 and Va
    // -0.5 give S 1.5 and a step of 15 / 10000 = 0.0015.
    const double span =
        std::fabs(static_cast<double>(builtIn)) + std::fabs(static_cast<double>(applied));
    return static_cast<long double>(span) * 10.0L / static_cast<long double>(repeat);
}

std::optional<std::string> StoreTemperature(Simulation& model, std::string_view text) {
    const long double temperature = StrToFloat(text);
    // Written as a negated "> 0" so that a NaN, for which every comparison is false, is refused
    // along with zero and negative values.
    if (!(temperature > 0)) {
        return std::string(kTemperatureNotPositiveMessage);
    }
    model.SetMeasurementTemperature(temperature);
    return std::nullopt;
}

void RefreshIncrements(Simulation& model, const IncrementSourceTexts& texts,
                       const std::function<void(ConditionLabel, const std::string&)>& showLabel) {
    const long double incrementOfDistance = IncrementOfDistanceFor(StrToFloat(texts.Thickness));
    // The comparison is exact, so an unchanged panel gives the identical value and neither shows
    // nor stores anything.
    if (incrementOfDistance != model.GetIncrementOfDistance()) {
        showLabel(ConditionLabel::IncrementOfDistance,
                  FloatToStr(static_cast<double>(incrementOfDistance)));
        model.SetIncrementOfDistance(incrementOfDistance);
    }

    const long double polarizationStep = MaxPolarizationStepFor(
        StrToFloat(texts.MaxRemanentPolarization), model.GetRepeatOfCalculation());
    if (polarizationStep != model.GetMaxIncrementOfRemanentPolarization()) {
        showLabel(ConditionLabel::MaxIncrementOfRemanentPolarization,
                  FloatToStr(static_cast<double>(polarizationStep)));
        model.SetMaxIncrementOfRemanentPolarization(polarizationStep);
    }

    const long double builtIn = StrToFloat(texts.LeftBuiltInVoltage);
    const long double voltageStep = MaxVoltageStepFor(builtIn, StrToFloat(texts.AppliedVoltage),
                                                      model.GetRepeatOfCalculation());
    if (voltageStep != model.GetMaxIncrementOfVoltage()) {
        showLabel(ConditionLabel::MaxIncrementOfVoltage,
                  FloatToStr(static_cast<double>(voltageStep)));
        model.SetMaxIncrementOfVoltage(voltageStep);
    }
}
