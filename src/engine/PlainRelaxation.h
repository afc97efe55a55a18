#pragma once

#include "engine/ProgressReport.h"
#include "engine/Simulation.h"

// The relaxation written as plainly as it reads: the mesh, then sweep after sweep the potential
// pass, the polarization pass and the field pass over the model's own long double profiles, with
// the point formulas of the relaxation's model (DiscreteModel.h). It is the relaxation of builds
// whose long double is not the x87 extended type or that are not x86-64, and what the fast solve
// (FastRelaxation.cpp) is tested against bit for bit. Same checks, progress and outcome as
// Simulation::Relax.
RelaxationOutcome RelaxPlainly(Simulation& model, ProgressReport& progress);

// How one sweep of the plain loop ended: whether it converged, and its largest changes.
struct PlainSweep {
    bool converged = false;
    long double largestVoltageChange = 0;       // V, of the unclipped changes
    long double largestPolarizationChange = 0;  // C/m^2, of the changes applied
};

// One sweep from the model's present profiles (all five of the mesh's size, NumberOfPoints set),
// as the plain loop makes each of its sweeps.
PlainSweep PlainRelaxationSweep(Simulation& model);
