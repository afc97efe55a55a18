#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DiscreteModel.h"
#include "engine/ProgressReport.h"
#include "engine/Simulation.h"

// The converged solve: a solution of a discrete model's equations (DiscreteModel.h), found by
// Newton's method instead of sweeping towards it. The Jacobian is a band of two diagonals either
// side, factorized by LAPACK's band LU in double; the residual is evaluated in long double, so the
// iteration still reaches its tolerance. Two models:
//  - the accurate one (the default): finite volumes over the whole layer on `meshPoints` points,
//    the far contact ohmic at V = 0; every solution also carries an estimate of its
//    discretization error, from the same solve on every second point;
//  - the relaxation's own equations on the relaxation's mesh and boundary values: the fixed point
//    the relaxation sweeps towards, so that a relaxation can be compared with it.

struct NewtonOptions {
    long double tolerance = 1e-12L;  // V, on the largest |F_i|
    int maxIterations = 60;          // per solve from one start (one continuation step)
    long double maxStep = 0.25L;     // V, the largest change of one potential in one iteration
};

// The accurate model's default mesh: fine enough for its contact charge and capacitance to be
// within 1e-4 and 0.2 % of the continuum's at the program's defaults (see the README).
inline constexpr std::int32_t kDefaultMeshPoints = 1001;
// The most mesh points a converged solve takes: a band of 5 doubles and a few long doubles per
// point, and a solve in proportion, keep this well within a second.
inline constexpr std::int32_t kMostMeshPoints = 1000001;

struct ConvergedSettings {
    Discretization discretization = Discretization::Accurate;
    std::int32_t meshPoints = kDefaultMeshPoints;  // the accurate model's; see above
    NewtonOptions newton;
};

// "The mesh points should be between 5 and 1000001." unless `points` lies there.
void CheckMeshPoints(std::int32_t points);

// The estimated discretization error of a converged solution of the accurate model, by
// Richardson's rule from the same solve on the mesh of every second point: for a quantity Q of
// the solution on spacing h and Q' on spacing r h, the error of Q (computed - continuum) is about
// (Q' - Q) / (r^2 - 1), the scheme being second order.
struct ErrorEstimate {
    bool made = false;
    std::int32_t coarsePoints = 0;
    long double contactCharge = 0;  // C/m^2, signed: the estimate of (computed - continuum)
    long double contactField = 0;   // V/m, likewise
};

// How a converged solve ended. `iterations` counts every Newton iteration, those of the
// continuation steps of a cold start included; `residual` is the largest |F_i| at the end (V).
struct NewtonOutcome {
    bool converged = false;
    std::int64_t iterations = 0;
    long double residual = 0;
    // The solve could not get through from the profile it was given and started over from the
    // straight line (always for a cold start).
    bool startedCold = false;
    Discretization discretization = Discretization::Accurate;
    std::int32_t meshPoints = 0;
    ContactCharge contact;  // of the solution
    ErrorEstimate error;
};

// Raised when the converged solve cannot reach its tolerance; the message names the residual it
// reached and the number of iterations. Nothing of the model is changed then.
class NewtonError : public SolverError {
public:
    using SolverError::SolverError;
};

// The largest |F_i| of the relaxation's equations over the interior points for the model's
// current Voltage profile (which must have the relaxation's mesh and hold its boundary values),
// the polarization at its rule: how far it is from the relaxation's fixed point's equations.
long double DiscreteResidual(const Simulation& model);

// The contact potential's walk of a cold start, as fractions of its value: the first step a
// quarter; each step that converges is followed by one twice as long (up to what is left), each
// that fails is retried at half its length, and the walk gives up below 1/65536.
class ContinuationSchedule {
public:
    bool Done() const { return reached_ >= 1.0L; }
    long double Reached() const { return reached_; }
    // Where the last successful step started (for extrapolating from the last two solutions).
    long double Previous() const { return previous_; }
    // The fraction the next step aims at.
    long double Next() const;
    void Succeeded();
    // Halves the step; false once it is too short to go on.
    bool Failed();

private:
    long double reached_ = 0;
    long double previous_ = 0;
    long double length_ = 0.25L;
};

// Newton's method alone from v (its ends in place), without continuation or fallback: true once
// the largest |F_i| is at most options.tolerance, false after options.maxIterations iterations or
// when no step makes progress; outcome.iterations counts the iterations made, outcome.residual
// is where it ended. Every iteration calls progress.Poll().
bool SolveByNewton(DiscreteEquations& equations, std::vector<long double>& v,
                   const NewtonOptions& options, NewtonOutcome& outcome, ProgressReport& progress);

class NewtonIteration;

// Newton's method and its continuations for one model on one mesh, with the buffers they reuse
// from solve to solve: a C-V sweep keeps one for all its biases. The model's parameters are
// taken when it is made; each solve gives the contact potential.
class ConvergedSolver {
public:
    ConvergedSolver(const Simulation& model, const ConvergedSettings& settings);
    ~ConvergedSolver();
    ConvergedSolver(const ConvergedSolver&) = delete;
    ConvergedSolver& operator=(const ConvergedSolver&) = delete;

    std::size_t Points() const;
    const ConvergedSettings& Settings() const { return settings_; }
    DiscreteEquations& Equations() { return *equations_; }

    // From the straight line, by continuation: the clamp's corners rounded first and then
    // narrowed to nothing, and, where even that does not get through, the contact potential
    // walked up from 0 (one progress step per step of the walk that converges). Throws
    // NewtonError when it does not converge; progress.Poll() is called at every iteration.
    void SolveCold(long double contactPotential, ProgressReport& progress, NewtonOutcome& outcome);
    // From `start` (this mesh's size; its ends are set here): Newton's method directly, then the
    // continuations from it, then the cold start.
    void SolveWarm(const std::vector<long double>& start, long double contactPotential,
                   ProgressReport& progress, NewtonOutcome& outcome);
    // From the last solution, for another contact potential: the solution extended along the
    // change of the contact potential (by the sensitivity of the last solution) first.
    void SolveNext(long double contactPotential, ProgressReport& progress, NewtonOutcome& outcome);

    // The last solution's potential, contact charge, and d sigma / d V[0] along the solutions
    // (the far end moving with the contact as the model's boundary values do).
    const std::vector<long double>& Potential() const { return potential_; }
    ContactCharge Contact() const;
    long double ContactSlope();
    // NumberOfPoints and the five profiles of the last solution.
    void FillProfiles(Simulation& solved) const;

private:
    bool SolveFrom(std::vector<long double>& v, ProgressReport& progress, NewtonOutcome& outcome);
    bool Walk(std::vector<long double>& v, ProgressReport& progress, NewtonOutcome& outcome);
    bool Sharpen(std::vector<long double>& v, NewtonOutcome& outcome, ProgressReport& progress);
    [[noreturn]] void Fail(const NewtonOutcome& outcome) const;

    ConvergedSettings settings_;
    std::unique_ptr<DiscreteEquations> equations_;
    std::unique_ptr<NewtonIteration> newton_;
    std::vector<long double> potential_;
    void Adopt(std::vector<long double>& v, long double contactPotential, bool continuing);

    // d V / d V[0] of the last solution, for SolveNext's first guess; empty until asked. And that
    // of the solution before it, where the last one continued from it.
    std::vector<long double> sensitivity_;
    long double solvedContact_ = 0;
    std::vector<long double> previousSensitivity_;
    long double previousContact_ = 0;
    bool solved_ = false;
};

// The same model on every second point of `fine`'s mesh (Richardson's coarse mesh), warm-started
// from the fine solution; nothing when that mesh would be too coarse to solve.
std::unique_ptr<ConvergedSolver> CoarseSolverFor(const Simulation& model,
                                                 const ConvergedSettings& settings);
// The coarse mesh's spacing over the fine one's.
long double CoarseRatio(std::int32_t finePoints);
// The fine solution's values at the coarse mesh's points (linear interpolation).
std::vector<long double> Restrict(const std::vector<long double>& fine, std::size_t coarsePoints);

// Cold start for the model as it stands: refuses what the relaxation refuses, with the same
// SolverError messages, before touching the model; on success fills all five profiles and
// NumberOfPoints from the solution and returns how it went (with the error estimate for the
// accurate model). Throws NewtonError, leaving the model as it was, when it does not converge.
// Progress: shown, a range of continuation steps, a step per step that converges, closed.
NewtonOutcome SolveConverged(Simulation& model, ProgressReport& progress,
                             const ConvergedSettings& settings = {});

// Warm start from the model's present Voltage profile where it fits the mesh (a solution of a
// nearby model), cold otherwise. Same results and failures as SolveConverged.
NewtonOutcome SolveConvergedWarm(Simulation& model, ProgressReport& progress,
                                 const ConvergedSettings& settings = {});

// "Newton solve (accurate model, 2001 points) converged after N iterations, residual R V" and,
// where there is one, "; estimated discretization error of the contact charge E (relative)",
// six significant digits, for the command line and the status line.
std::string DescribeNewtonOutcome(const NewtonOutcome& outcome);
