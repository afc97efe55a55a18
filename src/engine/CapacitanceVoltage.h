#pragma once

#include <cstdint>
#include <vector>

#include "engine/ConvergedSolve.h"
#include "engine/ProgressReport.h"
#include "engine/Simulation.h"

// The contact's charge per area and field of a solved model, taken consistently with the
// discrete model: the electric displacement D = eps E + P (free charge, not the bound charge)
// through the half cell around point 0, including that half cell's space charge.
struct ContactCharge {
    long double sigma = 0;  // C/m^2
    long double field = 0;  // V/m, E(0) = -dV/dx at the contact
};
ContactCharge ContactChargeOf(const Simulation& solved);

// One bias point of a C-V characteristic, in SI units.
struct CvPoint {
    long double reverseBias = 0;       // V (the model's AppliedVoltage)
    long double capacitance = 0;       // F, A |d sigma / d Va| from converged solves at Va +- delta
    long double inverseSquare = 0;     // 1/C^2, F^-2
    long double sigma = 0;             // C/m^2 at Va
    long double depletionWidth = 0;    // m, eps A / C
    long double contactField = 0;      // V/m at Va
    std::int64_t iterations = 0;       // Newton iterations spent on this point (all three solves)
    long double residual = 0;          // V, the largest residual of the three solves
};

// The small-signal, low-frequency capacitance at the reverse bias `bias`: converged solves at
// bias - delta, bias + delta and bias, each warm-started from the model's present profile. Leaves
// the model solved at `bias` (AppliedVoltage = bias). Throws NewtonError when a solve fails.
CvPoint CapacitanceAt(Simulation& model, long double bias, long double delta = 1e-3L);

// The C-V sweep from the reverse bias `from` to `to` in steps of |step| (either direction; the
// last point is `to` itself, the step shortened there), each point warm-started from the last.
// Progress: one step per bias point. Leaves the model solved at the last bias. Throws
// SolverError for a step that is 0 or not finite, NewtonError when a point does not converge.
std::vector<CvPoint> SweepCapacitanceVoltage(Simulation& model, long double from, long double to,
                                             long double step, ProgressReport& progress);

// The Mott-Schottky fit of 1/C^2 against the reverse bias, by least squares over the sweep: the
// slope gives the density of dopants Nd = 2 / (q eps A^2 slope), and where the line crosses
// 1/C^2 = 0, at Va = V0, the apparent built-in potential is -V0 + kT/q. Needs two distinct biases.
struct MottSchottkyFit {
    long double slope = 0;              // F^-2 / V
    long double intercept = 0;          // F^-2, at Va = 0
    long double densityOfDopants = 0;   // m^-3, positive
    long double builtInPotential = 0;   // V
};
MottSchottkyFit FitMottSchottky(const std::vector<CvPoint>& sweep, const Simulation& model);
