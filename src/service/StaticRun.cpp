/*
 * Carries a static run from the parameter panel's texts to the plotted profiles. StoreParameters
 * converts, checks and stores each value in turn and sets the condition labels;
 * RunStaticCharacteristics then solves inside a BusyScope, and PlotProfiles redraws both charts.
 * Each value is stored as soon as it passes, so a rejection partway through leaves the earlier
 * values in the model. CheckCvSweep reads what those steps left in the model (the applied voltage,
 * the built-in potential and the increment of applied voltage) and validates a sweep before
 * anything is solved.
 */
#include "service/StaticRun.h"

#include <cmath>
#include <cstddef>

#include "engine/CapacitanceVoltage.h"
#include "platform/NumberText.h"
#include "service/Conditions.h"

bool StoreParameters(Simulation& model, const ParameterTexts& texts, StaticRunOutlets& outlets) {
    const auto reject = [&outlets](const char* message) {
        outlets.ReportError(message);
        return false;
    };

    // Thickness comes first because the mesh spacing below is derived from it.
    const long double thickness = StrToFloat(texts.Thickness);
    if (thickness <= 0) {
        return reject("The thickness should be positive.");
    }
    model.SetThickness(thickness);

    const long double polarization = StrToFloat(texts.MaxRemanentPolarization);
    if (polarization < 0) {
        return reject("The Maximum of the remanent polarization should be positive or 0.");
    }
    model.SetMaxRemanentPolarization(polarization);

    // The step limits are derived and shown before the dielectric constant and later values are
    // checked, so the labels update even when a later value is rejected. The built-in and applied
    // voltages feed the voltage step here, although they are checked only at the end.
    const long double incrementOfDistance = IncrementOfDistanceFor(thickness);
    model.SetIncrementOfDistance(incrementOfDistance);
    const long double polarizationStep =
        MaxPolarizationStepFor(polarization, model.GetRepeatOfCalculation());
    model.SetMaxIncrementOfRemanentPolarization(polarizationStep);

    const long double builtIn = StrToFloat(texts.LeftBuiltInVoltage);
    const long double applied = StrToFloat(texts.AppliedVoltage);
    const long double voltageStep =
        MaxVoltageStepFor(builtIn, applied, model.GetRepeatOfCalculation());
    model.SetMaxIncrementOfVoltage(voltageStep);

    outlets.SetConditionLabels(FloatToStr(static_cast<double>(incrementOfDistance)),
                               FloatToStr(static_cast<double>(voltageStep)),
                               FloatToStr(static_cast<double>(polarizationStep)));

    const long double dielectricConstant = StrToFloat(texts.DielectricConstant);
    if (dielectricConstant <= 0) {
        return reject("The dielectric constant should be positive.");
    }
    model.SetDielectricConstant(dielectricConstant);

    const long double coerciveField = StrToFloat(texts.MaxCoerciveField);
    if (coerciveField < 0) {
        return reject("The Maximum of the coercive field should be positive or 0.");
    }
    model.SetMaxCoerciveField(coerciveField);

    // The dopant sign follows the conduction type, so the type is stored first.
    model.SetConductionType(texts.ConductionType);
    const long double dopants = StrToFloat(texts.DensityOfDopants);
    if (dopants <= 0) {
        return reject("The density of dopants should be positive.");
    }
    model.SetDensityOfDopants(dopants);

    const long double area = StrToFloat(texts.ElectrodeArea);
    if (area <= 0) {
        return reject("The electrode area should be positive.");
    }
    model.SetElectrodeArea(area);

    // The built-in voltage was converted above for the voltage step, but it is checked only here,
    // after every other value has been stored.
    if (builtIn <= 0) {
        return reject("Built-in voltage at left side must be positive.");
    }
    // This keeps Vbi + Va positive; with Vbi 1, an applied -1 is refused and -0.99 passes.
    if (applied <= -builtIn) {
        return reject("Applied voltage must be higher.");
    }
    model.SetBuiltInPotential(builtIn);
    // The right side is held at 0 V, so the applied voltage is the only bias.
    model.SetRightSideVoltage(0);
    model.SetAppliedVoltage(applied);
    return true;
}

void PlotProfiles(const Simulation& model, StaticRunOutlets& outlets) {
    const std::size_t n = static_cast<std::size_t>(model.GetNumberOfPoints());
    const Profile distance = model.GetDistanceProfileInNm();
    const Profile potential = model.GetVoltageProfile();
    const Profile polarizationProfile = model.GetRemanentPolarizationProfileInMicroC();
    // Both charts are cleared before any point is added, so a redraw replaces the curves rather
    // than extending them.
    outlets.ClearPlot(PlotChart::Voltage);
    outlets.ClearPlot(PlotChart::RemanentPolarization);
    for (std::size_t i = 0; i < n; ++i) {
        outlets.AddPoint(PlotChart::Voltage, static_cast<double>(distance[i]),
                         static_cast<double>(potential[i]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        outlets.AddPoint(PlotChart::RemanentPolarization, static_cast<double>(distance[i]),
                         static_cast<double>(polarizationProfile[i]));
    }
}

bool RunStaticCharacteristics(Simulation& model, const ParameterTexts& texts,
                              StaticRunOutlets& outlets, ProgressReport& progress) {
    if (!StoreParameters(model, texts, outlets)) {
        return false;
    }
    {
        // BusyScope's destructor leaves the busy state even when Solve throws; plotting comes only
        // after the scope has closed.
        BusyScope busy(outlets);
        outlets.Solve(model, progress);
    }

    // This is reached only when Solve returned normally, so the curves show the solved profiles.
    PlotProfiles(model, outlets);
    return true;
}

std::optional<CvSweepRequest> CheckCvSweep(const Simulation& model, const std::string& changeTo,
                                           StaticRunOutlets& outlets) {
    const long double to = StrToFloat(changeTo);
    // The sweep's last bias must leave a barrier, as the panel's reverse bias must.
    if (to <= -model.BuiltInPotential) {
        outlets.ReportError("Applied voltage must be higher.");
        return std::nullopt;
    }
    const long double step = model.IncrementOfAppliedVoltage;
    // Only an exact 0 is refused; a negative increment passes, and its magnitude becomes the step
    // below.
    if (step == 0) {
        outlets.ReportError(kZeroVoltageStepMessage);
        return std::nullopt;
    }
    // Too many bias points (or biases that are not numbers) are refused before anything is solved.
    try {
        // The returned biases are discarded; the call serves only to throw SolverError for a sweep
        // that cannot be built. Other exceptions are not caught here and pass on to the caller.
        SweepBiases(model.AppliedVoltage, to, step);
    } catch (const SolverError& error) {
        outlets.ReportError(error.what());
        return std::nullopt;
    }
    // The sweep starts at the model's stored applied voltage; an increment of -0.01 gives a step
    // of 0.01.
    return CvSweepRequest{model.AppliedVoltage, to, std::fabs(step)};
}
