#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Simulation.h"

// The solver conditions the program starts with: 1 nm mesh spacing, 300 K, a repeat count of
// 10000 and an applied-voltage step of 0.01 V.
void StoreStartupConditions(Simulation& model);

// The smallest repeat count the program runs with; smaller counts are raised to it silently.
inline constexpr std::int32_t kMinimumRepeatOfCalculation = 10000;

// Converts a repeat-count text (ConversionError "'<text>' is not a valid integer value") and
// raises it to the minimum.
std::int32_t FlooredRepeatOfCalculation(std::string_view text);

// The solver's three step limits, each derived in one place from the panel's numbers and the
// repeat count R, in the order of operations the relaxation's results depend on:
// the mesh spacing, a thousandth of the thickness (nm);
long double IncrementOfDistanceFor(long double thicknessNm);
// the largest polarization change, (Prmax x 10) / R (microC/cm^2);
long double MaxPolarizationStepFor(long double prmax, std::int32_t repeat);
// the largest potential change, S x 10 / R with S = |Vbi| + |Va|, each magnitude and the sum in
// double (V).
long double MaxVoltageStepFor(long double builtIn, long double applied, std::int32_t repeat);

// Converts the temperature text and stores it when it is positive; otherwise stores nothing and
// returns the refusal, kTemperatureNotPositiveMessage. A text that is not a number raises
// ConversionError.
std::optional<std::string> StoreTemperature(Simulation& model, std::string_view text);

inline constexpr const char* kTemperatureNotPositiveMessage =
    "The measurement temperature in K should be positive.";
inline constexpr const char* kNegativeVoltageStepMessage =
    "The increment of the applied voltage should be positive or 0 V.";

// The main-window texts the dialog derives its three step sizes from.
struct IncrementSourceTexts {
    std::string_view Thickness;                // nm
    std::string_view MaxRemanentPolarization;  // microC/cm^2
    std::string_view LeftBuiltInVoltage;       // V
    std::string_view AppliedVoltage;           // V
};

enum class ConditionLabel {
    IncrementOfDistance,
    MaxIncrementOfVoltage,
    MaxIncrementOfRemanentPolarization
};

// Recomputes mesh spacing, largest polarization change and largest potential change, in that
// order, from the texts and the model's current repeat count. A value that differs from what the
// model holds is stored and shown (showLabel gets its text); an unchanged one is left alone. A text
// that is not a number raises ConversionError at its step, after the earlier steps took effect.
void RefreshIncrements(Simulation& model, const IncrementSourceTexts& texts,
                       const std::function<void(ConditionLabel, const std::string&)>& showLabel);
