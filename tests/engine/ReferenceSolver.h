#pragma once

#include <cstdint>

#include "engine/Simulation.h"

// The mesh and the relaxation written as plainly as possible, loop for loop and operation for
// operation, with none of the solver's batching or hoisting. The real solver must match it bit for
// bit. Returns the number of sweeps begun.
std::int64_t ReferenceSolve(Simulation& model);

// How the plain loop's last sweep ended: whether it converged, and its largest changes (the
// running maxima the loop compares against the thresholds).
struct ReferenceLastSweep {
    bool converged = false;
    long double largestVoltageChange = 0;
    long double largestPolarizationChange = 0;
};
std::int64_t ReferenceSolve(Simulation& model, ReferenceLastSweep& last);

// One sweep of the plain loop from the model's present profiles (all five of the mesh's size,
// NumberOfPoints set), as the solve makes each of its sweeps; tells how it ended.
ReferenceLastSweep ReferenceSweep(Simulation& model);
