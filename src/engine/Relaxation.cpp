#include "engine/Simulation.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/ConvergedSolve.h"
#include "engine/FastRelaxation.h"
#include "engine/PlainRelaxation.h"
#include "platform/FloatingPointEnvironment.h"
#include "platform/NumberText.h"

namespace {

// Budgets beyond this cannot be counted (nor finished); they are refused before the first sweep.
constexpr long double kLargestBudget = 4.0e18L;

}  // namespace

// Everything that would make a solve divide by zero or never end is refused before the mesh is
// laid, so a refused solve leaves the profiles of the last one as they were.
void Simulation::CheckSolvable() const {
    CheckMesh();
    if (Permittivity == 0) {
        throw SolverError("The permittivity is 0: the dielectric constant is too small to solve.");
    }
    if (IsFerroelectric() && MaxCoerciveField == 0) {
        throw SolverError(kZeroCoerciveFieldMessage);
    }
    const long double budget = SweepBudgetFor(LeftBoundaryVoltage());
    if (!(budget <= kLargestBudget)) {
        throw SolverError("The sweep budget of " + FloatToStr(static_cast<double>(budget)) +
                          " sweeps is too large to count; lower the repeat of calculation or the "
                          "voltages.");
    }
}

bool RelaxationIsFast() {
    return BANDBENDING_FAST_RELAXATION != 0;
}

void Simulation::CalculateBandBending(ProgressReport& progress) {
    Relax(progress);
}

RelaxationOutcome Simulation::Relax(ProgressReport& progress) {
    const SolverArithmetic arithmetic;
#if BANDBENDING_FAST_RELAXATION
    RelaxationOutcome outcome = RelaxFast(*this, progress);
#else
    RelaxationOutcome outcome = RelaxPlainly(*this, progress);
#endif
    // How far the final profile is from solving its own equations, which the changes of the last
    // sweep do not tell: a slow relaxation settles below its thresholds long before it is there.
    outcome.residual = DiscreteResidual(*this);
    return outcome;
}

std::string DescribeRelaxationOutcome(const RelaxationOutcome& outcome) {
    const auto sweeps = [](std::int64_t count) {
        return std::to_string(count) + (count == 1 ? " sweep" : " sweeps");
    };
    if (outcome.sweeps == 0 && !outcome.converged) {
        return "Relaxation performed no sweep: its budget allows none.";
    }
    // Shown in the units the user typed: V, and microC/cm^2 = C/m^2 x 100.
    const auto microC = [](long double value) {
        return ShownReal(static_cast<double>(value * 100.0L)) + " microC/cm^2";
    };
    const std::string residual = "; residual " + ShownVolts(outcome.residual);
    if (outcome.converged) {
        return "Relaxation converged after " + sweeps(outcome.sweeps) + residual + ".";
    }
    std::string text = "Relaxation stopped at its budget of " + sweeps(outcome.sweeps) +
                       " without converging" + residual + "; last largest change";
    if (outcome.ferroelectric) {
        text += "s " + ShownVolts(outcome.lastVoltageChange) + " (threshold " +
                ShownVolts(outcome.voltageThreshold) + ") and " +
                microC(outcome.lastPolarizationChange) + " (threshold " +
                microC(outcome.polarizationThreshold) + ")";
    } else {
        text += " " + ShownVolts(outcome.lastVoltageChange) + " (threshold " +
                ShownVolts(outcome.voltageThreshold) + ")";
    }
    return text + "; the converged (Newton) solve finds the fixed point.";
}
