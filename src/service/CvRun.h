#pragma once

#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "engine/Simulation.h"
#include "results/CsvFiles.h"
#include "service/StaticRun.h"

// A C-V sweep as both front ends run it: the sweep of a checked request, the Mott-Schottky fit
// over its range, the warnings a reader of the results should see, and the words that report it.
// The sweep is kept whatever the fit does: a fit that cannot be made, or may not mean what it
// says, is a warning beside the sweep, not a failure of it.
struct CvRun {
    std::vector<CvPoint> sweep;
    MottSchottkyFit fit;
    SolutionOrigin origin;
    ConvergedSettings settings;
    CvSweepRequest request;
    std::vector<std::string> warnings;      // each a sentence, in the words the user reads
    std::vector<std::string> meshWarnings;  // those of the mesh's resolution alone
};

// Sweeps the model from request.from to request.to (leaving it solved at the last bias), fits
// 1/C^2 over `range`, and gathers the warnings: the mesh's resolution, why there is no fit, and
// the fit's doubts. Throws what the sweep throws (SolverError, NewtonError, SolveCancelled),
// leaving the model as it was.
CvRun RunCvSweep(Simulation& model, const CvSweepRequest& request, const FitRange& range,
                 const ConvergedSettings& settings, ProgressReport& progress);

// The fit again over another range, with its warnings (the mesh's stay as they were).
void Refit(CvRun& run, const Simulation& swept, const FitRange& range);

// "C-V sweep of 201 points from 0 V to 2 V (converged (Newton), accurate model, 1001 points):
// 1234 Newton iterations in all, largest residual 1E-13 V; estimated discretization error of C
// at most 4.4E-6 of it." Six significant digits.
std::string DescribeCvRun(const CvRun& run);

// The comment lines the C-V file carries besides its parameters: the fit (or why there is none)
// and the warnings.
std::vector<std::string> CvRunNotes(const CvRun& run);

// The warnings about the mesh's resolution of a solved model's profiles (the Debye length or the
// depletion layer across fewer than 5 cells of its mesh).
std::vector<std::string> SolutionWarnings(const Simulation& solved);
