// The converged solve. The relaxation's update of interior point i is
//   c_i = (((V[i-1] + V[i+1]) + rho_i) - pol_i) * 0.5,
// with rho_i the space-charge term (its carrier exponential taken in double, as the relaxation
// takes it) and pol_i the centred difference of the polarization, P[j] following its rule from
// V[j] and V[j+1] and clamped to +-Prmax. A profile that the relaxation leaves where it is solves
// F_i = V[i] - c_i = 0 at every interior point; Newton's method finds it directly.
//
// The Jacobian is banded: row i reaches V[i-1] through the Laplacian and P[i-1], V[i+1] through
// the Laplacian and P[i+1], V[i+2] through P[i+1]. A clamped polarization does not move with the
// potential, so its derivative is 0; the equations are then piecewise smooth, and Newton's method
// can circle where the set of clamped points keeps changing (from the straight line, at the
// defaults, it stalls near a residual of 1e-4 V). Hence a limit on each step, a backtracking line
// search on the residual, and two continuations. The clamp's corners are first rounded off, which
// makes the equations smooth, and the rounding is then narrowed to nothing, each width started
// from the last solution. Where even the rounded equations do not converge from the start, the
// contact potential is walked up from 0 in steps, each started from the last solution, a failed
// step retried at half its length.

#include "engine/ConvergedSolve.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/NumberText.h"

namespace {

// A continuation step shorter than this fraction of the whole walk means the walk is stuck.
constexpr long double kShortestContinuationStep = 1.0L / 65536.0L;
// The walk's first step, as a fraction of the contact potential.
constexpr long double kFirstContinuationStep = 0.25L;
// How often the line search halves a step before it gives up on the direction.
constexpr int kLineSearchHalvings = 24;
// The clamp's corners are first rounded over this fraction of Prmax, then narrowed step by step
// by a factor (milder after a failure, given up beyond the mildest) down to the narrowest width,
// after which the exact rule follows.
constexpr long double kFirstWidth = 0.5L;
constexpr long double kWidthNarrowing = 1.0L / 16.0L;
constexpr long double kMildestNarrowing = 0.9L;
constexpr long double kNarrowestWidth = 1e-9L;
// The progress range of a cold start: one step per continuation step that succeeds.
constexpr std::int64_t kProgressSteps = 64;

using Matrix = Eigen::SparseMatrix<long double>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// The relaxation's constants, taken from the model the way the relaxation takes them.
struct Equations {
    std::size_t n = 0;
    long double beta = 0;
    long double dx = 0;
    long double eps = 0;
    long double chargeTerm = 0;  // ((dx q) dx) Nd
    long double prmax = 0;
    long double negPrmax = 0;
    long double ecmax = 0;
    long double carrierSign = 1;  // the exponential's argument is carrierSign * V * beta
    bool ferroelectric = false;
};

Equations EquationsOf(const Simulation& model, std::size_t n) {
    Equations k;
    k.n = n;
    k.beta = model.InverseThermalVoltage;
    k.dx = model.IncrementOfDistance;
    k.eps = model.Permittivity;
    k.chargeTerm =
        ((k.dx * static_cast<long double>(ElementaryCharge)) * k.dx) * model.DensityOfDopants;
    k.prmax = model.MaxRemanentPolarization;
    k.negPrmax = -model.MaxRemanentPolarization;
    k.ecmax = model.MaxCoerciveField;
    k.carrierSign = model.IsPType() ? -1.0L : 1.0L;
    k.ferroelectric = model.IsFerroelectric();
    return k;
}

// P[j] by its rule: the local field of V[j] and V[j+1] times Prmax / Ecmax, clamped to +-Prmax;
// `slope` gets dP[j]/d(candidate), 1 where P follows the field and 0 where it is clamped. With a
// `width` above 0 the corners of the clamp are rounded off over candidates within `width` of
// +-Prmax (a quadratic joining the two lines with a continuous slope): the continuation's
// stepping stone, equal to the rule wherever a candidate stays clear of the corners.
long double PolarizationAt(const Equations& k, const long double* v, std::size_t j,
                           long double width, long double* slope) {
    const long double candidate = (((v[j + 1] - v[j]) * k.negPrmax) / k.dx) / k.ecmax;
    if (width > 0) {
        const long double magnitude = std::fabs(candidate);
        const long double sign = candidate < 0 ? -1.0L : 1.0L;
        if (magnitude >= k.prmax + width) {
            *slope = 0;
            return sign * k.prmax;
        }
        if (magnitude > k.prmax - width) {
            const long double gap = k.prmax + width - magnitude;
            *slope = gap / (2.0L * width);
            return sign * (k.prmax - gap * gap / (4.0L * width));
        }
        *slope = 1;
        return candidate;
    }
    if (candidate > k.prmax) {
        *slope = 0;
        return k.prmax;
    }
    if (candidate < k.negPrmax) {
        *slope = 0;
        return k.negPrmax;
    }
    *slope = 1;
    return candidate;
}

// Whether any polarization candidate of the profile lies where a rounding of `width` changes it:
// if none does, a solution of the rounded equations solves the exact ones too.
bool TouchesCorners(const Equations& k, const long double* v, long double width) {
    for (std::size_t j = 0; j + 1 < k.n; ++j) {
        const long double candidate = (((v[j + 1] - v[j]) * k.negPrmax) / k.dx) / k.ecmax;
        if (std::fabs(std::fabs(candidate) - k.prmax) < width) {
            return true;
        }
    }
    return false;
}

// Newton's method on F(V) = 0 for one model, with the buffers it reuses from iteration to
// iteration and the sparsity pattern of the Jacobian, which never changes.

// The Jacobian's sparsity pattern and its analysis (the column ordering and the elimination tree),
// which depend only on the number of unknowns: a C-V sweep makes three solves per bias point, and
// analysing the same pattern again for each cost a quarter of the sweep. Kept per thread, for the
// last size asked; each Newton iteration fills the values and factorizes before it solves, so
// solvers that use it one after the other (a warm start falling back to a cold one) never see
// each other's numbers.
struct JacobianPattern {
    std::size_t unknowns = 0;
    Matrix jacobian;
    Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> lu;
};

JacobianPattern& PatternFor(std::size_t unknowns) {
    thread_local std::unique_ptr<JacobianPattern> cached;
    if (cached == nullptr || cached->unknowns != unknowns) {
        auto fresh = std::make_unique<JacobianPattern>();
        fresh->unknowns = unknowns;
        if (unknowns > 0) {
            // Row r (point r + 1) reaches columns r - 1 .. r + 2.
            std::vector<Eigen::Triplet<long double>> pattern;
            for (std::size_t r = 0; r < unknowns; ++r) {
                for (std::size_t c = r > 0 ? r - 1 : 0; c <= r + 2 && c < unknowns; ++c) {
                    pattern.emplace_back(static_cast<int>(r), static_cast<int>(c), 0.0L);
                }
            }
            const auto size = static_cast<Eigen::Index>(unknowns);
            fresh->jacobian.resize(size, size);
            fresh->jacobian.setFromTriplets(pattern.begin(), pattern.end());
            fresh->jacobian.makeCompressed();
            fresh->lu.analyzePattern(fresh->jacobian);
        }
        cached = std::move(fresh);
    }
    return *cached;
}

class NewtonSolver {
public:
    explicit NewtonSolver(const Equations& k)
        : k_(k),
          p_(k.n, 0.0L),
          slope_(k.n, 0.0L),
          exponentials_(k.n, 0.0),
          f_(k.n, 0.0L),
          trial_(k.n, 0.0L),
          band_(k.n > 2 ? 4 * (k.n - 2) : 0, 0.0L),
          pattern_(PatternFor(k.n > 2 ? k.n - 2 : 0)),
          jacobian_(pattern_.jacobian),
          lu_(pattern_.lu) {}

    // The rounding of the clamp's corners (0: the exact rule).
    void SetWidth(long double width) { width_ = width; }
    long double Width() const { return width_; }

    // The largest |F_i| of the profile, infinite when any is not a number; F goes to `f`, the sum
    // of the squares to squares_.
    long double Evaluate(const long double* v, long double* f) {
        const Equations& k = k_;
        const std::size_t n = k.n;
        if (k.ferroelectric) {
            for (std::size_t j = 0; j + 1 < n; ++j) {
                p_[j] = PolarizationAt(k, v, j, width_, &slope_[j]);
            }
            p_[n - 1] = p_[n - 2];
        }
        for (std::size_t i = 1; i + 1 < n; ++i) {
            exponentials_[i] = std::exp(static_cast<double>((k.carrierSign * v[i]) * k.beta));
        }
        long double largest = 0;
        long double squares = 0;
        bool finite = true;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const long double s = 1.0L - static_cast<long double>(exponentials_[i]);
            const long double rho = (s * k.chargeTerm) / k.eps;
            const long double pol =
                k.ferroelectric ? (((p_[i + 1] - p_[i - 1]) * k.dx) / k.eps) * 0.5L : 0.0L;
            const long double c = (((v[i - 1] + v[i + 1]) + rho) - pol) * 0.5L;
            f[i] = v[i] - c;
            const long double magnitude = std::fabs(f[i]);
            finite = finite && std::isfinite(magnitude);
            largest = std::max(largest, magnitude);
            squares += f[i] * f[i];
        }
        squares_ = finite ? squares : std::numeric_limits<long double>::infinity();
        return finite ? largest : std::numeric_limits<long double>::infinity();
    }

    // Newton iterations from `v` (all n points, the boundary values in place) until the largest
    // residual is within the tolerance. Counts its iterations into `iterations` and leaves the
    // last largest residual in `residual`. On failure `v` holds the last accepted iterate.
    bool Solve(std::vector<long double>& v, const NewtonOptions& options, std::int64_t& iterations,
               long double& residual) {
        const std::size_t n = k_.n;
        residual = Evaluate(v.data(), f_.data());
        long double merit = squares_;
        if (n <= 2) {
            return true;
        }
        const std::size_t unknowns = n - 2;
        Vector rhs(static_cast<Eigen::Index>(unknowns));
        for (int iteration = 0;; ++iteration) {
            if (residual <= options.tolerance) {
                return true;
            }
            if (iteration >= options.maxIterations || !std::isfinite(residual)) {
                return false;
            }
            ++iterations;
            Assemble();
            lu_.factorize(jacobian_);
            if (lu_.info() != Eigen::Success) {
                return false;
            }
            for (std::size_t r = 0; r < unknowns; ++r) {
                rhs[static_cast<Eigen::Index>(r)] = -f_[r + 1];
            }
            const Vector step = lu_.solve(rhs);
            long double longest = 0;
            for (Eigen::Index r = 0; r < step.size(); ++r) {
                longest = std::max(longest, std::fabs(step[r]));
            }
            if (!std::isfinite(longest)) {
                return false;
            }
            const long double limit = longest > options.maxStep ? options.maxStep / longest : 1.0L;
            // The linear model promises F(V + t d) = (1 - t) F(V); ask for a small part of that, of
            // the sum of squares rather than the largest |F_i|: near a corner of the clamp one
            // point can get worse for a step or two while the rest converge, which the largest
            // value alone would refuse (it takes half again as many iterations at the defaults).
            bool accepted = false;
            long double t = limit;
            for (int halving = 0; halving <= kLineSearchHalvings; ++halving, t *= 0.5L) {
                trial_[0] = v[0];
                trial_[n - 1] = v[n - 1];
                for (std::size_t i = 1; i + 1 < n; ++i) {
                    trial_[i] = v[i] + t * step[static_cast<Eigen::Index>(i - 1)];
                }
                const long double trialResidual = Evaluate(trial_.data(), f_.data());
                const long double trialMerit = squares_;
                if (trialMerit <= (1.0L - 1e-4L * t) * merit) {
                    v.swap(trial_);
                    residual = trialResidual;
                    merit = trialMerit;
                    accepted = true;
                    break;
                }
            }
            if (!accepted) {
                residual = Evaluate(v.data(), f_.data());
                return false;
            }
        }
    }

private:
    // dF_i/dV_x into the band, then into the sparse matrix. Needs Evaluate of the same profile
    // just before, for the exponentials and the slopes of the polarization.
    void Assemble() {
        const Equations& k = k_;
        const std::size_t n = k.n;
        std::fill(band_.begin(), band_.end(), 0.0L);
        // band_[4 r + (c - r + 1)] holds row r, column c.
        auto add = [&](std::size_t i, std::size_t x, long double value) {
            if (x >= 1 && x + 1 < n) {
                band_[4 * (i - 1) + (x + 1 - i)] += value;
            }
        };
        // d(candidate P[j]) / d V[j + 1]; the negative for V[j].
        const long double gain = k.ferroelectric ? (k.negPrmax / k.dx) / k.ecmax : 0.0L;
        const long double half = (k.dx / k.eps) * 0.5L;  // d pol_i / d (P[i+1] - P[i-1])
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // rho_i = (1 - exp(sign V beta)) chargeTerm / eps
            const long double dRho = -(k.carrierSign * k.beta) *
                                     static_cast<long double>(exponentials_[i]) * k.chargeTerm /
                                     k.eps;
            add(i, i, 1.0L - 0.5L * dRho);
            add(i, i - 1, -0.5L);
            add(i, i + 1, -0.5L);
            if (k.ferroelectric) {
                // F_i holds +0.5 pol_i = 0.5 half (P[i+1] - P[i-1]); P[n-1] is P[n-2].
                const std::size_t ahead = i + 1 < n - 1 ? i + 1 : n - 2;
                const long double aheadGain = 0.5L * half * gain * slope_[ahead];
                add(i, ahead + 1, aheadGain);
                add(i, ahead, -aheadGain);
                const long double behindGain = 0.5L * half * gain * slope_[i - 1];
                add(i, i, -behindGain);
                add(i, i - 1, behindGain);
            }
        }
        for (Eigen::Index c = 0; c < jacobian_.outerSize(); ++c) {
            for (Matrix::InnerIterator it(jacobian_, c); it; ++it) {
                const auto r = static_cast<std::size_t>(it.row());
                const auto column = static_cast<std::size_t>(it.col());
                it.valueRef() = band_[4 * r + (column + 1 - r)];
            }
        }
    }

    Equations k_;
    std::vector<long double> p_;
    std::vector<long double> slope_;
    long double width_ = 0;
    long double squares_ = 0;
    std::vector<double> exponentials_;
    std::vector<long double> f_;
    std::vector<long double> trial_;
    std::vector<long double> band_;
    JacobianPattern& pattern_;
    Matrix& jacobian_;
    Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>>& lu_;
};

[[noreturn]] void Fail(const NewtonOptions& options, const NewtonOutcome& outcome) {
    throw NewtonError("The converged solve did not reach its tolerance of " +
                      FloatToStr(static_cast<double>(options.tolerance)) + " V: the residual is " +
                      FloatToStr(static_cast<double>(outcome.residual)) + " V after " +
                      std::to_string(outcome.iterations) + " iterations.");
}

// The boundary values the start profile of a contact potential `left` would have: the right end
// one step of the straight line short of the right-side voltage.
void SetBoundary(std::vector<long double>& v, long double left, long double rightSide) {
    const std::size_t n = v.size();
    v[0] = left;
    const long double step = (rightSide - left) / static_cast<long double>(n);
    v[n - 1] = left + static_cast<long double>(n - 1) * step;
}

// Walks the contact potential from 0 to the laid start profile's own, each step warm-started
// from the last solution (extrapolated along the last two), a failed step retried at half its
// length. `laid` is the start profile of the asked model; the result replaces it.
bool Continue(NewtonSolver& solver, std::vector<long double>& laid, long double rightSide,
              const NewtonOptions& options, ProgressReport& progress, NewtonOutcome& outcome) {
    const std::size_t n = laid.size();
    const long double left = laid[0];
    const long double right = laid[n - 1];
    std::vector<long double> v(n, 0.0L);
    SetBoundary(v, 0.0L, rightSide);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        v[i] = v[n - 1] * static_cast<long double>(i) / static_cast<long double>(n - 1);
    }
    if (!solver.Solve(v, options, outcome.iterations, outcome.residual)) {
        return false;
    }
    std::vector<long double> previous = v;
    std::vector<long double> trial(n);
    long double reached = 0;
    long double previousReached = 0;
    long double length = kFirstContinuationStep;
    while (reached < 1.0L) {
        const long double next = std::min(1.0L, reached + length);
        const long double along =
            reached > previousReached ? (next - reached) / (reached - previousReached) : 0.0L;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            trial[i] = v[i] + along * (v[i] - previous[i]);
        }
        if (next == 1.0L) {
            trial[0] = left;
            trial[n - 1] = right;
        } else {
            SetBoundary(trial, next * left, rightSide);
        }
        if (solver.Solve(trial, options, outcome.iterations, outcome.residual)) {
            previous.swap(v);
            v.swap(trial);
            trial.assign(n, 0.0L);
            previousReached = reached;
            reached = next;
            length = std::min(2.0L * length, 1.0L);
            progress.Step();
        } else {
            length *= 0.5L;
            if (length < kShortestContinuationStep) {
                return false;
            }
        }
    }
    laid.swap(v);
    return true;
}

// Fills the other profiles from the converged potential the way the relaxation fills them.
void FillProfiles(Simulation& solved, const Equations& k) {
    const std::size_t n = k.n;
    const long double* v = solved.Voltage.data();
    solved.RemanentPolarization.assign(n, 0.0L);
    solved.CoerciveField.assign(n, 0.0L);
    solved.Field.assign(n, 0.0L);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        solved.Field[i] = (v[i + 1] - v[i]) / k.dx;
    }
    solved.Field[n - 1] = solved.Field[n - 2];
    if (k.ferroelectric) {
        for (std::size_t j = 0; j + 1 < n; ++j) {
            long double slope = 0;
            solved.RemanentPolarization[j] = PolarizationAt(k, v, j, 0.0L, &slope);
            const long double f = solved.Field[j];
            solved.CoerciveField[j] = f > k.ecmax ? k.ecmax : (f < -k.ecmax ? -k.ecmax : f);
        }
        solved.RemanentPolarization[n - 1] = solved.RemanentPolarization[n - 2];
        solved.CoerciveField[n - 1] = solved.CoerciveField[n - 2];
    }
}

// Moves the solved profiles into the model; nothing else of it changes.
void Adopt(Simulation& model, Simulation& solved) {
    model.NumberOfPoints = solved.NumberOfPoints;
    model.Voltage.swap(solved.Voltage);
    model.RemanentPolarization.swap(solved.RemanentPolarization);
    model.CoerciveField.swap(solved.CoerciveField);
    model.Field.swap(solved.Field);
    model.Distance.swap(solved.Distance);
}

// Walks the rounding of the clamp's corners from the solver's present width down to the exact
// rule, each width started from the last solution; a failed step is retried with a milder
// narrowing. Once no candidate lies near a corner the rounded solution is the exact one.
bool Sharpen(NewtonSolver& solver, std::vector<long double>& v, const Equations& k,
             const NewtonOptions& options, NewtonOutcome& outcome) {
    std::vector<long double> trial;
    long double factor = kWidthNarrowing;
    while (solver.Width() > 0) {
        const long double width = solver.Width();
        long double next = width * factor;
        if (next < kNarrowestWidth * k.prmax || !TouchesCorners(k, v.data(), width)) {
            next = 0;
        }
        trial = v;
        solver.SetWidth(next);
        if (solver.Solve(trial, options, outcome.iterations, outcome.residual)) {
            v.swap(trial);
        } else {
            solver.SetWidth(width);
            factor = std::sqrt(factor);
            if (factor > kMildestNarrowing) {
                return false;
            }
        }
    }
    return true;
}

// Newton's method from `v` (boundary values in place); where it does not get through, the
// continuations: for a ferroelectric layer the clamp rounded first and sharpened at the end, and,
// if even the rounded equations do not converge from `v`, the contact potential walked up from 0.
bool SolveFrom(NewtonSolver& solver, std::vector<long double>& v, const Equations& k,
               long double rightSide, const NewtonOptions& options, ProgressReport& progress,
               NewtonOutcome& outcome) {
    solver.SetWidth(k.ferroelectric ? kFirstWidth * k.prmax : 0.0L);
    std::vector<long double> trial = v;
    if (!solver.Solve(trial, options, outcome.iterations, outcome.residual)) {
        trial = v;
        if (!Continue(solver, trial, rightSide, options, progress, outcome)) {
            return false;
        }
    }
    if (!Sharpen(solver, trial, k, options, outcome)) {
        return false;
    }
    v.swap(trial);
    return true;
}

// The cold start on a laid copy; throws NewtonError when the walk does not get through.
NewtonOutcome SolveLaid(Simulation& trial, NewtonSolver& solver, const Equations& k,
                        const NewtonOptions& options, ProgressReport& progress,
                        NewtonOutcome outcome) {
    if (!SolveFrom(solver, trial.Voltage, k, trial.RightSideVoltage, options, progress, outcome)) {
        Fail(options, outcome);
    }
    outcome.converged = true;
    return outcome;
}

}  // namespace

long double DiscreteResidual(const Simulation& model) {
    const std::size_t n = model.Voltage.size();
    if (n < 3) {
        return 0;
    }
    NewtonSolver solver(EquationsOf(model, n));
    std::vector<long double> f(n, 0.0L);
    return solver.Evaluate(model.Voltage.data(), f.data());
}

NewtonOutcome SolveConverged(Simulation& model, ProgressReport& progress,
                             const NewtonOptions& options) {
    model.CheckSolvable();
    Simulation trial = model;
    trial.InitializeProfiles();
    const Equations k = EquationsOf(trial, trial.Voltage.size());
    NewtonSolver solver(k);
    progress.Show();
    NewtonOutcome outcome;
    try {
        progress.SetMax(kProgressSteps);
        progress.Reset();
        outcome = SolveLaid(trial, solver, k, options, progress, outcome);
    } catch (...) {
        progress.Close();
        throw;
    }
    progress.Close();
    FillProfiles(trial, k);
    Adopt(model, trial);
    return outcome;
}

NewtonOutcome SolveConvergedWarm(Simulation& model, const NewtonOptions& options) {
    model.CheckSolvable();
    Simulation trial = model;
    trial.InitializeProfiles();
    const std::size_t n = trial.Voltage.size();
    const Equations k = EquationsOf(trial, n);
    NewtonSolver solver(k);
    NewtonOutcome outcome;
    bool warm = false;
    if (model.Voltage.size() == n) {
        std::vector<long double> v = trial.Voltage;
        std::copy(model.Voltage.begin() + 1, model.Voltage.end() - 1, v.begin() + 1);
        if (solver.Solve(v, options, outcome.iterations, outcome.residual)) {
            trial.Voltage.swap(v);
            outcome.converged = true;
            warm = true;
        }
    }
    SilentProgress silent;
    if (!warm && model.Voltage.size() == n) {
        // The continuations, still from the given profile, before starting from scratch.
        std::vector<long double> v = trial.Voltage;
        std::copy(model.Voltage.begin() + 1, model.Voltage.end() - 1, v.begin() + 1);
        warm = SolveFrom(solver, v, k, trial.RightSideVoltage, options, silent, outcome);
        if (warm) {
            trial.Voltage.swap(v);
            outcome.converged = true;
        }
    }
    if (!warm) {
        outcome = SolveLaid(trial, solver, k, options, silent, outcome);
    }
    FillProfiles(trial, k);
    Adopt(model, trial);
    return outcome;
}

std::string DescribeNewtonOutcome(const NewtonOutcome& outcome) {
    return std::string(outcome.converged ? "converged after " : "did not converge after ") +
           std::to_string(outcome.iterations) +
           (outcome.iterations == 1 ? " iteration" : " iterations") + ", residual " +
           FloatToStr(static_cast<double>(outcome.residual)) + " V";
}
