// TEMPORARY: stand-ins for the converged engine (ConvergedSolve.h, CapacitanceVoltage.h) so that
// the command-line tool links before the engine lands. Every solve fails as a non-converging
// Newton solve would, which exercises the tool's failure path. Delete this file at the merge; the
// build files pick it up only while it exists.

#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "platform/NumberText.h"

namespace {

[[noreturn]] void NotConverged(const Simulation& model) {
    model.CheckMesh();
    throw NewtonError(
        "The converged solve stopped at a residual of 1 V after 0 iterations (this build holds "
        "only a stand-in of the converged engine)");
}

}  // namespace

NewtonOutcome SolveConverged(Simulation& model, ProgressReport& progress, const NewtonOptions&) {
    progress.Show();
    progress.Close();
    NotConverged(model);
}

NewtonOutcome SolveConvergedWarm(Simulation& model, const NewtonOptions&) {
    NotConverged(model);
}

std::string DescribeNewtonOutcome(const NewtonOutcome& outcome) {
    return "Newton solve " + std::string(outcome.converged ? "converged" : "did not converge") +
           " after " + std::to_string(outcome.iterations) + " iterations, residual " +
           FloatToStr(static_cast<double>(outcome.residual)) + " V";
}

std::vector<CvPoint> SweepCapacitanceVoltage(Simulation& model, long double, long double,
                                             long double, ProgressReport&) {
    NotConverged(model);
}

MottSchottkyFit FitMottSchottky(const std::vector<CvPoint>&, const Simulation&) {
    return {};
}
