// The converged solve. Newton's method on F(V) = 0, F the equations of a discrete model
// (DiscreteModel.h), with the analytic Jacobian: a band two diagonals either side, factorized in
// double by LAPACK's band LU; the residual stays in long double, so the iteration reaches its
// tolerance all the same (the double Jacobian only slows the last iterations a little).
//
// The polarization rule's clamp makes the equations piecewise smooth, and Newton's method can
// circle where the set of clamped points keeps changing (from the straight line, at the defaults,
// it stalls near a residual of 1e-4 V). Hence a limit on each step, a backtracking line search on
// the sum of squared residuals, and two continuations. The clamp's corners are first rounded off,
// which makes the equations smooth, and the rounding is then narrowed to nothing, each width
// started from the last solution. Where even the rounded equations do not converge from the
// start, the contact potential is walked up from 0 in steps, each started from the last solution
// (extrapolated along the last two), a failed step retried at half its length.

#include "engine/ConvergedSolve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/BandSolver.h"
#include "platform/FloatingPointEnvironment.h"
#include "platform/NumberText.h"

namespace {

// How often the line search halves a step before it gives up on the direction.
constexpr int kLineSearchHalvings = 24;
// The clamp's corners are first rounded over this fraction of Prmax, then narrowed step by step
// by a factor (milder after a failure, given up beyond the mildest) down to the narrowest width,
// after which the exact rule follows.
constexpr long double kFirstWidth = 0.5L;
constexpr long double kWidthNarrowing = 1.0L / 16.0L;
constexpr long double kMildestNarrowing = 0.9L;
constexpr long double kNarrowestWidth = 1e-9L;
// A continuation step shorter than this fraction of the whole walk means the walk is stuck.
constexpr long double kShortestContinuationStep = 1.0L / 65536.0L;
constexpr long double kFirstContinuationStep = 0.25L;
// The progress range of a cold start: one step per continuation step that succeeds.
constexpr std::int64_t kProgressSteps = 64;

}  // namespace

void CheckMeshPoints(std::int32_t points) {
    if (points < kFewestAccuratePoints || points > kMostMeshPoints) {
        throw SolverError("The mesh points should be between " +
                          std::to_string(kFewestAccuratePoints) + " and " +
                          std::to_string(kMostMeshPoints) + ".");
    }
}

long double ContinuationSchedule::Next() const {
    return std::min(1.0L, reached_ + length_);
}

void ContinuationSchedule::Succeeded() {
    previous_ = reached_;
    reached_ = Next();
    length_ = std::min(2.0L * length_, 1.0L);
}

bool ContinuationSchedule::Failed() {
    length_ *= 0.5L;
    return length_ >= kShortestContinuationStep;
}

// Newton's method for one model's equations, with the buffers it reuses.
class NewtonIteration {
public:
    explicit NewtonIteration(DiscreteEquations& equations)
        : eq_(equations),
          n_(equations.Points()),
          f_(n_, 0.0L),
          trial_(n_, 0.0L),
          band_(n_),
          lu_(n_ > 2 ? n_ - 2 : 0, equations.DiagonalsBelow(), equations.DiagonalsAbove()),
          step_(n_ > 2 ? n_ - 2 : 0, 0.0) {}

    // From v (its ends in place) until the largest |F_i| is at most the tolerance: true then,
    // false after options.maxIterations iterations or when no step makes progress.
    bool Solve(std::vector<long double>& v, const NewtonOptions& options, NewtonOutcome& outcome,
               ProgressReport& progress) {
        long double merit = 0;
        solved_.clear();
        long double residual = eq_.Evaluate(v.data(), f_.data(), merit);
        outcome.residual = residual;
        if (n_ <= 2) {
            return true;
        }
        for (int iteration = 0;; ++iteration) {
            if (residual <= options.tolerance) {
                // The equations' state is that of v now: the capacitance needs no evaluation.
                solved_ = v;
                solvedRounding_ = eq_.Rounding();
                return true;
            }
            if (iteration >= options.maxIterations || !std::isfinite(residual)) {
                return false;
            }
            progress.Poll();
            ++outcome.iterations;
            if (!Factorize(v)) {
                return false;
            }
            for (std::size_t r = 0; r + 2 < n_; ++r) {
                step_[r] = static_cast<double>(-f_[r + 1]);
            }
            lu_.Solve(step_.data());
            long double longest = 0;
            for (const double value : step_) {
                longest = std::max(longest, static_cast<long double>(std::fabs(value)));
            }
            if (!std::isfinite(longest)) {
                return false;
            }
            const long double limit = longest > options.maxStep ? options.maxStep / longest : 1.0L;
            // The linear model promises F(V + t d) = (1 - t) F(V); ask for a small part of that, of
            // the sum of squares rather than the largest |F_i|: near a corner of the clamp one
            // point can get worse for a step or two while the rest converge, which the largest
            // value alone would refuse.
            bool accepted = false;
            long double t = limit;
            for (int halving = 0; halving <= kLineSearchHalvings; ++halving, t *= 0.5L) {
                trial_[0] = v[0];
                trial_[n_ - 1] = v[n_ - 1];
                for (std::size_t i = 1; i + 1 < n_; ++i) {
                    trial_[i] = v[i] + t * static_cast<long double>(step_[i - 1]);
                }
                long double trialMerit = 0;
                const long double trialResidual =
                    eq_.Evaluate(trial_.data(), f_.data(), trialMerit);
                if (trialMerit <= (1.0L - 1e-4L * t) * merit) {
                    v.swap(trial_);
                    residual = trialResidual;
                    outcome.residual = residual;
                    merit = trialMerit;
                    accepted = true;
                    break;
                }
            }
            if (!accepted) {
                outcome.residual = eq_.Evaluate(v.data(), f_.data(), merit);
                return false;
            }
        }
    }

    // d V[i] / d V[0] along the solutions through v into `sensitivity` (all points, the ends
    // included) and d sigma / d V[0]; NaN when the Jacobian is singular.
    long double ContactSlope(const std::vector<long double>& v,
                             std::vector<long double>& sensitivity) {
        if (v != solved_ || eq_.Rounding() != solvedRounding_) {
            long double merit = 0;
            eq_.Evaluate(v.data(), f_.data(), merit);
            solved_ = v;
            solvedRounding_ = eq_.Rounding();
        }
        const long double follow = eq_.FarEndFollowsContact();
        sensitivity.assign(n_, 0.0L);
        sensitivity[0] = 1.0L;
        sensitivity[n_ - 1] = follow;
        if (n_ > 2) {
            if (!Factorize(v)) {
                return std::numeric_limits<long double>::quiet_NaN();
            }
            for (std::size_t i = 1; i + 1 < n_; ++i) {
                step_[i - 1] =
                    -(band_.At(i, 0) + band_.At(i, n_ - 1) * static_cast<double>(follow));
            }
            lu_.Solve(step_.data());
            for (std::size_t i = 1; i + 1 < n_; ++i) {
                sensitivity[i] = static_cast<long double>(step_[i - 1]);
            }
        }
        long double gradient[3] = {0, 0, 0};
        eq_.Contact(v.data(), gradient);
        long double slope = 0;
        for (std::size_t j = 0; j < 3 && j < n_; ++j) {
            slope += gradient[j] * sensitivity[j];
        }
        return slope;
    }

private:
    // The Jacobian at v (the profile Evaluate saw last), its interior block factorized.
    bool Factorize(const std::vector<long double>& v) {
        eq_.Differentiate(v.data(), band_);
        lu_.Clear();
        const auto below = static_cast<std::size_t>(eq_.DiagonalsBelow());
        const auto above = static_cast<std::size_t>(eq_.DiagonalsAbove());
        for (std::size_t i = 1; i + 1 < n_; ++i) {
            const std::size_t first = i > below ? i - below : 1;
            const std::size_t last = std::min(i + above, n_ - 2);
            for (std::size_t j = first; j <= last; ++j) {
                lu_.At(i - 1, j - 1) = band_.At(i, j);
            }
        }
        return lu_.Factorize();
    }

    DiscreteEquations& eq_;
    std::size_t n_;
    std::vector<long double> f_;
    std::vector<long double> trial_;
    EquationBand band_;
    BandLu lu_;
    std::vector<double> step_;
    // The profile the equations were last evaluated at, when that was a solution (else empty).
    std::vector<long double> solved_;
    long double solvedRounding_ = 0;
};

namespace {

std::unique_ptr<DiscreteEquations> EquationsFor(const Simulation& model,
                                                const ConvergedSettings& settings) {
    if (settings.discretization == Discretization::Relaxation) {
        return RelaxationEquations(model);
    }
    CheckMeshPoints(settings.meshPoints);
    return AccurateEquations(model, settings.meshPoints);
}

}  // namespace

ConvergedSolver::ConvergedSolver(const Simulation& model, const ConvergedSettings& settings)
    : settings_(settings),
      equations_(EquationsFor(model, settings)),
      newton_(std::make_unique<NewtonIteration>(*equations_)),
      potential_(equations_->Points(), 0.0L) {}

ConvergedSolver::~ConvergedSolver() = default;

bool SolveByNewton(DiscreteEquations& equations, std::vector<long double>& v,
                   const NewtonOptions& options, NewtonOutcome& outcome, ProgressReport& progress) {
    const SolverArithmetic arithmetic;
    NewtonIteration newton(equations);
    return newton.Solve(v, options, outcome, progress);
}

std::size_t ConvergedSolver::Points() const {
    return equations_->Points();
}

void ConvergedSolver::Fail(const NewtonOutcome& outcome) const {
    throw NewtonError("The converged solve did not reach its tolerance of " +
                      FloatToStr(static_cast<double>(settings_.newton.tolerance)) +
                      " V: the residual is " + FloatToStr(static_cast<double>(outcome.residual)) +
                      " V after " + std::to_string(outcome.iterations) + " iterations.");
}

// Walks the rounding of the clamp's corners from the present width down to the exact rule, each
// width started from the last solution; a failed step is retried with a milder narrowing. Once
// no cell's rule is changed by the rounding, the rounded solution is the exact one.
bool ConvergedSolver::Sharpen(std::vector<long double>& v, NewtonOutcome& outcome,
                              ProgressReport& progress) {
    DiscreteEquations& eq = *equations_;
    std::vector<long double> trial;
    long double factor = kWidthNarrowing;
    while (eq.Rounding() > 0) {
        const long double width = eq.Rounding();
        long double next = width * factor;
        if (next < kNarrowestWidth * eq.PolarizationLimit() ||
            !eq.RoundingMatters(v.data(), width)) {
            next = 0;
        }
        trial = v;
        eq.SetRounding(next);
        if (newton_->Solve(trial, settings_.newton, outcome, progress)) {
            v.swap(trial);
        } else {
            eq.SetRounding(width);
            factor = std::sqrt(factor);
            if (factor > kMildestNarrowing) {
                return false;
            }
        }
    }
    return true;
}

// Walks the contact potential from 0 to v's own (v holds the target's ends), each step
// warm-started from the last solution extrapolated along the last two; the result replaces v.
bool ConvergedSolver::Walk(std::vector<long double>& v, ProgressReport& progress,
                           NewtonOutcome& outcome) {
    DiscreteEquations& eq = *equations_;
    const std::size_t n = v.size();
    const long double left = v[0];
    std::vector<long double> solved(n, 0.0L);
    eq.StraightLine(0.0L, solved);
    if (!newton_->Solve(solved, settings_.newton, outcome, progress)) {
        return false;
    }
    std::vector<long double> previous = solved;
    std::vector<long double> trial(n, 0.0L);
    ContinuationSchedule schedule;
    while (!schedule.Done()) {
        const long double next = schedule.Next();
        const long double along =
            schedule.Reached() > schedule.Previous()
                ? (next - schedule.Reached()) / (schedule.Reached() - schedule.Previous())
                : 0.0L;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            trial[i] = solved[i] + along * (solved[i] - previous[i]);
        }
        eq.SetEnds(next == 1.0L ? left : next * left, trial);
        if (newton_->Solve(trial, settings_.newton, outcome, progress)) {
            previous.swap(solved);
            solved.swap(trial);
            schedule.Succeeded();
            progress.Step();
        } else if (!schedule.Failed()) {
            return false;
        }
    }
    v.swap(solved);
    return true;
}

// From v (ends in place) with the corners rounded; where that does not converge, the walk from
// 0; then the rounding narrowed to nothing.
bool ConvergedSolver::SolveFrom(std::vector<long double>& v, ProgressReport& progress,
                                NewtonOutcome& outcome) {
    DiscreteEquations& eq = *equations_;
    eq.SetRounding(kFirstWidth * eq.PolarizationLimit());
    std::vector<long double> trial = v;
    if (!newton_->Solve(trial, settings_.newton, outcome, progress)) {
        outcome.startedCold = true;
        trial = v;
        if (!Walk(trial, progress, outcome)) {
            return false;
        }
    }
    if (!Sharpen(trial, outcome, progress)) {
        return false;
    }
    v.swap(trial);
    return true;
}

void ConvergedSolver::SolveCold(long double contactPotential, ProgressReport& progress,
                                NewtonOutcome& outcome) {
    const SolverArithmetic arithmetic;
    outcome.startedCold = true;
    std::vector<long double> v(Points(), 0.0L);
    equations_->StraightLine(contactPotential, v);
    if (!SolveFrom(v, progress, outcome)) {
        equations_->SetRounding(0);
        Fail(outcome);
    }
    Adopt(v, contactPotential, false);
    outcome.converged = true;
}

void ConvergedSolver::Adopt(std::vector<long double>& v, long double contactPotential,
                            bool continuing) {
    // The last solution's tangent, for the next step's second-order guess.
    if (continuing && sensitivity_.size() == Points()) {
        previousSensitivity_.swap(sensitivity_);
        previousContact_ = solvedContact_;
    } else {
        previousSensitivity_.clear();
    }
    sensitivity_.clear();
    potential_.swap(v);
    solvedContact_ = contactPotential;
    solved_ = true;
}

void ConvergedSolver::SolveWarm(const std::vector<long double>& start, long double contactPotential,
                                ProgressReport& progress, NewtonOutcome& outcome) {
    const SolverArithmetic arithmetic;
    DiscreteEquations& eq = *equations_;
    if (start.size() == Points()) {
        std::vector<long double> v = start;
        eq.SetEnds(contactPotential, v);
        eq.SetRounding(0);
        std::vector<long double> trial = v;
        bool done = newton_->Solve(trial, settings_.newton, outcome, progress);
        if (!done) {
            // The continuations, still from the given profile, before starting from scratch.
            trial = v;
            done = SolveFrom(trial, progress, outcome);
        }
        if (done) {
            Adopt(trial, contactPotential, solved_);
            outcome.converged = true;
            return;
        }
    }
    SolveCold(contactPotential, progress, outcome);
}

void ConvergedSolver::SolveNext(long double contactPotential, ProgressReport& progress,
                                NewtonOutcome& outcome) {
    if (!solved_) {
        SolveCold(contactPotential, progress, outcome);
        return;
    }
    const SolverArithmetic arithmetic;
    if (sensitivity_.size() != Points()) {
        newton_->ContactSlope(potential_, sensitivity_);
    }
    // The last solution moved along its tangent, bent by how the tangent changed since the
    // solution before: a guess within the third order of the step, which saves Newton's method
    // an iteration or two at every bias of a sweep.
    std::vector<long double> start = potential_;
    const long double change = contactPotential - solvedContact_;
    const long double span = solvedContact_ - previousContact_;
    const bool bend = previousSensitivity_.size() == start.size() && span != 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        long double moved = start[i] + sensitivity_[i] * change;
        if (bend) {
            moved += (sensitivity_[i] - previousSensitivity_[i]) / span * (change * change * 0.5L);
        }
        if (std::isfinite(moved)) {
            start[i] = moved;
        }
    }
    SolveWarm(start, contactPotential, progress, outcome);
}

ContactCharge ConvergedSolver::Contact() const {
    return equations_->Contact(potential_.data());
}

long double ConvergedSolver::ContactSlope() {
    const SolverArithmetic arithmetic;
    return newton_->ContactSlope(potential_, sensitivity_);
}

void ConvergedSolver::FillProfiles(Simulation& solved) const {
    equations_->FillProfiles(potential_.data(), solved);
}

long double CoarseRatio(std::int32_t finePoints) {
    const std::int32_t coarse = (finePoints - 1) / 2 + 1;
    return static_cast<long double>(finePoints - 1) / static_cast<long double>(coarse - 1);
}

std::unique_ptr<ConvergedSolver> CoarseSolverFor(const Simulation& model,
                                                 const ConvergedSettings& settings) {
    if (settings.discretization != Discretization::Accurate) {
        return nullptr;
    }
    const std::int32_t coarse = (settings.meshPoints - 1) / 2 + 1;
    if (coarse < kFewestAccuratePoints) {
        return nullptr;
    }
    ConvergedSettings coarseSettings = settings;
    coarseSettings.meshPoints = coarse;
    return std::make_unique<ConvergedSolver>(model, coarseSettings);
}

std::vector<long double> Restrict(const std::vector<long double>& fine, std::size_t coarsePoints) {
    std::vector<long double> coarse(coarsePoints, 0.0L);
    if (fine.empty() || coarsePoints == 0) {
        return coarse;
    }
    const long double ratio = coarsePoints > 1 ? static_cast<long double>(fine.size() - 1) /
                                                     static_cast<long double>(coarsePoints - 1)
                                               : 0.0L;
    for (std::size_t j = 0; j < coarsePoints; ++j) {
        const long double at = static_cast<long double>(j) * ratio;
        const auto below = std::min(static_cast<std::size_t>(at), fine.size() - 1);
        const std::size_t above = std::min(below + 1, fine.size() - 1);
        const long double weight = at - static_cast<long double>(below);
        coarse[j] = fine[below] + (fine[above] - fine[below]) * weight;
    }
    return coarse;
}

long double DiscreteResidual(const Simulation& model) {
    const std::size_t n = model.Voltage.size();
    if (n < 3) {
        return 0;
    }
    const SolverArithmetic arithmetic;
    const std::unique_ptr<DiscreteEquations> equations = RelaxationEquations(model);
    if (equations->Points() != n) {
        return std::numeric_limits<long double>::quiet_NaN();
    }
    std::vector<long double> f(n, 0.0L);
    long double squares = 0;
    return equations->Evaluate(model.Voltage.data(), f.data(), squares);
}

namespace {

// The error estimate of a solution of the accurate model from the same solve on the coarse mesh,
// warm-started from the fine solution.
ErrorEstimate EstimateError(const Simulation& model, const ConvergedSettings& settings,
                            const ConvergedSolver& fine, ProgressReport& progress) {
    ErrorEstimate estimate;
    std::unique_ptr<ConvergedSolver> coarse = CoarseSolverFor(model, settings);
    if (coarse == nullptr) {
        return estimate;
    }
    NewtonOutcome coarseOutcome;
    coarse->SolveWarm(Restrict(fine.Potential(), coarse->Points()), model.LeftBoundaryVoltage(),
                      progress, coarseOutcome);
    const long double ratio = CoarseRatio(settings.meshPoints);
    const long double divisor = ratio * ratio - 1.0L;
    const ContactCharge fineContact = fine.Contact();
    const ContactCharge coarseContact = coarse->Contact();
    estimate.made = true;
    estimate.coarsePoints = static_cast<std::int32_t>(coarse->Points());
    // Q_h - Q = (Q_rh - Q_h) / (r^2 - 1) for a second-order Q_h = Q + c h^2.
    estimate.contactCharge = (coarseContact.sigma - fineContact.sigma) / divisor;
    estimate.contactField = (coarseContact.field - fineContact.field) / divisor;
    return estimate;
}

NewtonOutcome Solve(Simulation& model, ProgressReport& progress, const ConvergedSettings& settings,
                    bool warm) {
    model.CheckSolvable();
    const SolverArithmetic arithmetic;
    ConvergedSolver solver(model, settings);
    NewtonOutcome outcome;
    outcome.discretization = settings.discretization;
    outcome.meshPoints = static_cast<std::int32_t>(solver.Points());
    progress.Show();
    try {
        progress.SetMax(kProgressSteps);
        progress.Reset();
        if (warm) {
            solver.SolveWarm(model.Voltage, model.LeftBoundaryVoltage(), progress, outcome);
        } else {
            solver.SolveCold(model.LeftBoundaryVoltage(), progress, outcome);
        }
        outcome.contact = solver.Contact();
        outcome.error = EstimateError(model, settings, solver, progress);
    } catch (...) {
        progress.Close();
        throw;
    }
    progress.Close();
    solver.FillProfiles(model);
    return outcome;
}

}  // namespace

NewtonOutcome SolveConverged(Simulation& model, ProgressReport& progress,
                             const ConvergedSettings& settings) {
    return Solve(model, progress, settings, false);
}

NewtonOutcome SolveConvergedWarm(Simulation& model, ProgressReport& progress,
                                 const ConvergedSettings& settings) {
    return Solve(model, progress, settings, true);
}

std::string DescribeNewtonOutcome(const NewtonOutcome& outcome) {
    std::string text = std::string("Newton solve (") + DiscretizationName(outcome.discretization) +
                       " model, " + std::to_string(outcome.meshPoints) + " points) " +
                       (outcome.converged ? "converged after " : "did not converge after ") +
                       std::to_string(outcome.iterations) +
                       (outcome.iterations == 1 ? " iteration" : " iterations") + ", residual " +
                       ShownVolts(outcome.residual);
    if (outcome.error.made && outcome.contact.sigma != 0) {
        text += "; estimated discretization error of the contact charge " +
                ShownReal(static_cast<double>(
                    std::fabs(outcome.error.contactCharge / outcome.contact.sigma))) +
                " of it";
    }
    return text;
}
