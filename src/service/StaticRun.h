#pragma once

#include <optional>
#include <string>

#include "engine/ProgressReport.h"
#include "engine/Simulation.h"

// The nine texts of the parameter panel, as typed; the defaults are the panel's own.
struct ParameterTexts {
    std::string Thickness = "1000";
    std::string DielectricConstant = "100";
    std::string MaxRemanentPolarization = "10";
    std::string MaxCoerciveField = "100";
    std::string ConductionType = "p-type";
    std::string DensityOfDopants = "5E18";
    std::string ElectrodeArea = "1";
    std::string LeftBuiltInVoltage = "1";
    std::string AppliedVoltage = "0";
};

enum class PlotChart { Voltage, RemanentPolarization };

// Where a static run shows its effects. The main window binds these to its widgets, the
// command-line tool to its output, tests to recorders.
class StaticRunOutlets {
public:
    virtual ~StaticRunOutlets() = default;
    // Shows one message; returns when the user has read it.
    virtual void ReportError(const std::string& message) = 0;
    virtual void SetConditionLabels(const std::string& incrementOfDistance,
                                    const std::string& maxIncrementOfVoltage,
                                    const std::string& maxIncrementOfRemanentPolarization) = 0;
    virtual void EnterBusy() = 0;
    virtual void LeaveBusy() = 0;
    virtual void ClearPlot(PlotChart chart) = 0;
    virtual void AddPoint(PlotChart chart, double x, double y) = 0;
    // Performs the solve, reporting to progress, and returns when it has finished. A front end
    // may run it elsewhere (the desktop program runs it off its GUI thread) as long as the model
    // holds the solved profiles when it returns and nothing else touches the model meanwhile.
    virtual void Solve(Simulation& model, ProgressReport& progress) {
        model.CalculateBandBending(progress);
    }
};

// Holds a run's outlets busy for its lifetime: the busy state is left however the work ends, so a
// failed solve never leaves the run button disabled.
class BusyScope {
public:
    explicit BusyScope(StaticRunOutlets& outlets) : outlets_(outlets) { outlets_.EnterBusy(); }
    ~BusyScope() { outlets_.LeaveBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    StaticRunOutlets& outlets_;
};

// The run's checks without the solve: converts and checks the texts in the program's order,
// storing each value as soon as it passes, and derives the solver's step limits (the condition
// labels). Returns false once a rejected value has been reported; a text that is not a number
// throws ConversionError.
bool StoreParameters(Simulation& model, const ParameterTexts& texts, StaticRunOutlets& outlets);

// Replaces both curves with the model's solved profiles: distance in nm against the potential in V
// and against the remanent polarization in microC/cm^2, one point per mesh point.
void PlotProfiles(const Simulation& model, StaticRunOutlets& outlets);

// Converts and checks the texts in the program's order, storing each value in the model as soon
// as it passes, derives the solver's step limits, solves and replaces both curves. A rejected
// value is reported through the outlet and ends the run (returns false); a text that is not a
// number ends it with ConversionError, and a model the solver cannot handle (a ferroelectric
// layer without a coercive field, among others) with SolverError, before the mesh is laid.
// Returns true when the curves were replaced. The busy state is left on every way out.
bool RunStaticCharacteristics(Simulation& model, const ParameterTexts& texts,
                              StaticRunOutlets& outlets, ProgressReport& progress);

inline constexpr const char* kZeroVoltageStepMessage =
    "The voltage step of the C-V sweep should not be 0.";

// A C-V sweep from the model's reverse bias to `to`, in steps of `step` (> 0).
struct CvSweepRequest {
    long double from = 0;
    long double to = 0;
    long double step = 0;
};

// Checks the sweep's end ("Change to" text, converted like every panel text) and the model's
// increment of applied voltage, for a model whose parameters have just been stored: the end must
// leave a barrier as the reverse bias must ("Applied voltage must be higher."), the increment
// must not be 0, and the sweep must not have more bias points than a sweep may (the message names
// the count). Reports the first refusal through the outlets and returns nothing then.
std::optional<CvSweepRequest> CheckCvSweep(const Simulation& model, const std::string& changeTo,
                                           StaticRunOutlets& outlets);
