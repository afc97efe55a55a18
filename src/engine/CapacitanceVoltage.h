#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ConvergedSolve.h"
#include "engine/ProgressReport.h"
#include "engine/Simulation.h"
#include "engine/SweepBiases.h"

// One bias point of a C-V characteristic, in SI units.
struct CvPoint {
    long double reverseBias = 0;  // V (the model's AppliedVoltage)
    // F: A |d sigma / d Va|, the small-signal, low-frequency capacitance, the derivative of the
    // discrete model's contact charge along its solutions (one linear solve with the converged
    // Jacobian).
    long double capacitance = 0;
    long double inverseSquare = 0;     // 1/C^2, F^-2
    long double sigma = 0;             // C/m^2, the contact's charge at Va
    long double capacitanceWidth = 0;  // m, eps A / C: the width of a plate capacitor of C
    long double depletionEdge = 0;     // m, where the majority density reaches half of |Nd|
    bool depletedThrough = false;      // the depletion edge within 3 Debye lengths of the far side
    long double contactField = 0;      // V/m, E(0) = -dV/dx at the contact
    std::int64_t iterations = 0;       // Newton iterations spent on this point
    long double residual = 0;          // V, the largest residual of the point's solves
    // F, the capacitance's estimated discretization error (computed - continuum), from the same
    // sweep on every second point; NaN where there is none (the relaxation's equations).
    long double capacitanceError = 0;
};

// The C-V sweep: a cold converged solve at the first bias (so that a sweep gives the same bits
// whatever was solved before it), then one bias after the other, each started from the last
// solution moved along its tangent. Progress: one step per bias point; cancelling is heard at
// every Newton iteration. Leaves the model solved at the last bias (AppliedVoltage = to). Throws
// SolverError for what SweepBiases refuses and what the model cannot solve, NewtonError when a
// point does not converge, leaving the model as it was.
std::vector<CvPoint> SweepCapacitanceVoltage(Simulation& model, long double from, long double to,
                                             long double step, ProgressReport& progress,
                                             const ConvergedSettings& settings = {});

// The capacitance at one reverse bias: the sweep of that one point.
CvPoint CapacitanceAt(Simulation& model, long double bias, ProgressReport& progress,
                      const ConvergedSettings& settings = {});

// The reverse biases (V) a Mott-Schottky fit takes; either end left open is the sweep's own.
struct FitRange {
    std::optional<long double> from;
    std::optional<long double> to;
};

// The Mott-Schottky fit of 1/C^2 against the reverse bias, by least squares over the sweep's
// points within the range: the slope gives the density of dopants Nd = 2 / (q eps A^2 slope), and
// where the line crosses 1/C^2 = 0, at Va = V0, the apparent built-in potential is -V0 + kT/q.
// When no fit can be made (fewer than two different biases, a slope that is not positive) it
// says why and the sweep stands on its own; a fit that may not mean what it says (a fitted point
// depleted through, 1/C^2 departing from the line by more than 1 %) carries its doubts.
struct MottSchottkyFit {
    bool made = false;
    std::string problem;   // why no fit was made
    long double from = 0;  // V, the fitted range's lowest and highest biases
    long double to = 0;
    std::size_t points = 0;            // bias points within the range
    long double slope = 0;             // F^-2 / V
    long double intercept = 0;         // F^-2, at Va = 0
    long double densityOfDopants = 0;  // m^-3, positive
    long double builtInPotential = 0;  // V
    // The largest |1/C^2 - line| / line over the fitted points: how straight 1/C^2 is there.
    long double largestDeparture = 0;
    std::vector<std::string> doubts;
};
MottSchottkyFit FitMottSchottky(const std::vector<CvPoint>& sweep, const Simulation& model,
                                const FitRange& range = {});

// The fit in one line ("Mott-Schottky fit over N points from A V to B V: density of dopants ...
// cm^-3, apparent built-in potential ... V; 1/C^2 departs from the line by at most ... %."), or
// why it was not made; six significant digits. The doubts are not part of it.
std::string DescribeFit(const MottSchottkyFit& fit);
