#pragma once

#include <cstdint>
#include <string>

#include "engine/ProgressReport.h"
#include "engine/Simulation.h"

// The converged solve: the fixed point of the relaxation's own discrete equations, found by
// Newton's method instead of sweeping towards it. Same mesh (InitializeProfiles), same constants,
// same boundary values (V[0] and V[N-1] as the start profile leaves them), same space-charge term
// with its exponential, same polarization rule with its clamp to +-Prmax, all in long double. With
// P eliminated through its rule (P[j] from V[j] and V[j+1], P[N-1] = P[N-2]), it solves F(V) = 0
// where F_i = V[i] - c_i and c_i is the relaxation's unclipped update of interior point i.

// How a converged solve ended. `iterations` counts every Newton iteration, those of the
// continuation steps of a cold start included; `residual` is the largest |F_i| at the end (V).
struct NewtonOutcome {
    bool converged = false;
    std::int64_t iterations = 0;
    long double residual = 0;
};

struct NewtonOptions {
    long double tolerance = 1e-12L;  // V, on the largest |F_i|
    int maxIterations = 60;          // per solve from one start (one continuation step)
    long double maxStep = 0.25L;     // V, the largest change of one potential in one iteration
};

// Raised when the converged solve cannot reach its tolerance; the message names the residual it
// reached and the number of iterations. Nothing of the model is changed then.
class NewtonError : public SolverError {
public:
    using SolverError::SolverError;
};

// The largest |F_i| over the interior points for the model's current Voltage profile (which must
// have the mesh's size and hold the boundary values): how far it is from the fixed point.
long double DiscreteResidual(const Simulation& model);

// Cold start: lays the mesh and the straight-line start profile and walks to the asked model by
// continuation (an easy case first, then warm-started steps, shortening a step that fails).
// Refuses what the relaxation refuses, with the same SolverError messages, before touching the
// model. On success all five profiles are filled as the relaxation fills them (P from its rule
// with P[N-1] = P[N-2], Field the forward difference with Field[N-1] = Field[N-2], CoerciveField
// Field limited to +-Ecmax, or 0 in an ordinary semiconductor) and NumberOfPoints is set. Throws
// NewtonError, leaving the model as it was, when it does not converge. Reports progress at most a
// few times (show, range, a step per continuation step, close).
NewtonOutcome SolveConverged(Simulation& model, ProgressReport& progress,
                             const NewtonOptions& options = {});

// Warm start: from the model's present Voltage profile (a converged solution of a nearby model,
// the same mesh), with the boundary values of the model as it now stands (for example after a
// change of AppliedVoltage). Falls back to the cold start when the profile does not fit the mesh
// or Newton's method fails from it. Same results and failures as SolveConverged.
NewtonOutcome SolveConvergedWarm(Simulation& model, const NewtonOptions& options = {});

// "converged after N iterations, residual R V" for the command line and the status line.
std::string DescribeNewtonOutcome(const NewtonOutcome& outcome);
