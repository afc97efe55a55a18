/*
 * Sweeps a copy of the model through the reverse biases, taking each point's capacitance from the
 * converged solver's contact slope. When a coarse solver exists, the sweep is repeated on a mesh
 * half as fine to estimate each capacitance's discretization error. The model takes over the copy
 * only after every point succeeds. FitMottSchottky fits 1/C^2 against bias by least squares, turns
 * the slope and the zero crossing into a doping and a built-in potential, and records doubts.
 * DescribeFit writes the result as one line.
 */
#include "engine/CapacitanceVoltage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "engine/SolutionMeasures.h"
#include "engine/SweepBiases.h"
#include "platform/FloatingPointEnvironment.h"
#include "platform/NumberText.h"

namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// The spacing of a solver's mesh: the accurate model spans the layer, the relaxation's keeps its
// own spacing.
long double SpacingOf(const ConvergedSolver& solver, const Simulation& model) {
    // The accurate mesh spans the layer, so 101 points over 1 µm give 10 nm.
    if (solver.Settings().discretization == Discretization::Accurate) {
        return model.Thickness / static_cast<long double>(solver.Points() - 1);
    }
    return model.IncrementOfDistance;
}

// The point of the last solution of `solver`, at the model's AppliedVoltage.
CvPoint PointOf(ConvergedSolver& solver, const Simulation& model, const NewtonOutcome& outcome) {
    CvPoint point;
    point.reverseBias = model.AppliedVoltage;
    const ContactCharge contact = solver.Contact();
    // fabs makes C positive whatever the sign of the slope.
    point.capacitance = model.ElectrodeArea * std::fabs(solver.ContactSlope());
    // A NaN slope, which comes from a singular Jacobian, carries NaN into every derived value.
    point.inverseSquare = 1.0L / (point.capacitance * point.capacitance);
    point.sigma = contact.sigma;
    point.contactField = contact.field;
    point.capacitanceWidth = model.Permittivity * model.ElectrodeArea / point.capacitance;
    const long double spacing = SpacingOf(solver, model);
    point.depletionEdge = DepletionEdge(solver.Potential(), spacing, model);
    // The depth of the last mesh point, which for the relaxation's spacing need not equal
    // Thickness.
    point.depletedThrough = DepletedThrough(
        point.depletionEdge, static_cast<long double>(solver.Points() - 1) * spacing, model);
    point.iterations = outcome.iterations;
    point.residual = outcome.residual;
    // Stays NaN unless a coarse solve fills it in.
    point.capacitanceError = kNaN;
    return point;
}

}  // namespace

std::vector<CvPoint> SweepCapacitanceVoltage(Simulation& model, long double from, long double to,
                                             long double step, ProgressReport& progress,
                                             const ConvergedSettings& settings) {
    const std::vector<long double> biases = SweepBiases(from, to, step);
    model.CheckSolvable();
    const SolverArithmetic arithmetic;
    // Only the copy is solved; model is replaced at the end, so an exception leaves it untouched.
    Simulation work = model;
    ConvergedSolver fine(work, settings);
    std::unique_ptr<ConvergedSolver> coarse = CoarseSolverFor(work, settings);
    // For example, 101 fine points give 51 coarse points and a ratio of 2, while 100 give 50
    // coarse points and a ratio of 99/49.
    const long double ratio = CoarseRatio(settings.meshPoints);
    // The solves receive `inner`, while the sweep itself steps `progress` once per bias.
    PollingOnly inner(progress);

    std::vector<CvPoint> sweep;
    sweep.reserve(biases.size());
    progress.Show();
    // Progress is closed on any exception before it is rethrown.
    try {
        progress.SetMax(static_cast<std::int64_t>(biases.size()));
        progress.Reset();
        for (std::size_t index = 0; index < biases.size(); ++index) {
            progress.Step();
            work.AppliedVoltage = biases[index];
            const long double contact = work.LeftBoundaryVoltage();
            NewtonOutcome outcome;
            // A cold first solve makes the sweep independent of whatever was solved before it.
            if (index == 0) {
                fine.SolveCold(contact, inner, outcome);
            } else {
                fine.SolveNext(contact, inner, outcome);
            }
            CvPoint point = PointOf(fine, work, outcome);
            if (coarse != nullptr) {
                NewtonOutcome coarseOutcome;
                if (index == 0) {
                    // The coarse chain starts from the fine solution restricted to its mesh, then
                    // follows its own solutions.
                    coarse->SolveWarm(Restrict(fine.Potential(), coarse->Points()), contact, inner,
                                      coarseOutcome);
                } else {
                    coarse->SolveNext(contact, inner, coarseOutcome);
                }
                const long double coarseCapacitance =
                    work.ElectrodeArea * std::fabs(coarse->ContactSlope());
                // Richardson's estimate for a second-order C: with r = 2 the divisor is 3, so C =
                // 1.000 nF and a coarse value of 1.003 nF give +1 pF.
                point.capacitanceError =
                    (coarseCapacitance - point.capacitance) / (ratio * ratio - 1.0L);
                // The point's count covers both solves, and its residual is the larger of the two.
                point.iterations += coarseOutcome.iterations;
                point.residual = std::max(point.residual, coarseOutcome.residual);
            }
            sweep.push_back(point);
        }
    } catch (...) {
        progress.Close();
        throw;
    }
    progress.Close();
    // The profiles are those of the last bias.
    fine.FillProfiles(work);
    model = std::move(work);
    return sweep;
}

CvPoint CapacitanceAt(Simulation& model, long double bias, ProgressReport& progress,
                      const ConvergedSettings& settings) {
    // A sweep whose ends are both the given bias; the model is left solved there.
    return SweepCapacitanceVoltage(model, bias, bias, 1.0L, progress, settings).front();
}

namespace {

// Reverse biases compare with a little room, so that a range typed as 0.5 holds the bias the
// sweep reached as 0.49999999999999999.
bool Within(long double bias, const FitRange& range) {
    const long double room = 1e-9L;
    // An unset end leaves that side open.
    return (!range.from || bias >= *range.from - room) && (!range.to || bias <= *range.to + room);
}

}  // namespace

MottSchottkyFit FitMottSchottky(const std::vector<CvPoint>& sweep, const Simulation& model,
                                const FitRange& range) {
    MottSchottkyFit fit;
    std::vector<const CvPoint*> fitted;
    for (const CvPoint& point : sweep) {
        if (Within(point.reverseBias, range)) {
            fitted.push_back(&point);
        }
    }
    // Set before any check, so a failed fit still reports how many points it had.
    fit.points = fitted.size();
    long double meanX = 0;
    long double meanY = 0;
    long double lowest = std::numeric_limits<long double>::infinity();
    long double highest = -lowest;
    for (const CvPoint* point : fitted) {
        meanX += point->reverseBias;
        meanY += point->inverseSquare;
        lowest = std::min(lowest, point->reverseBias);
        highest = std::max(highest, point->reverseBias);
    }
    // With nothing fitted, from and to stay 0.
    if (!fitted.empty()) {
        fit.from = lowest;
        fit.to = highest;
        const auto count = static_cast<long double>(fitted.size());
        meanX /= count;
        meanY /= count;
    }
    long double sxx = 0;
    long double sxy = 0;
    for (const CvPoint* point : fitted) {
        sxx += (point->reverseBias - meanX) * (point->reverseBias - meanX);
        sxy += (point->reverseBias - meanX) * (point->inverseSquare - meanY);
    }
    // !(sxx > 0) also catches a NaN; repeated copies of a single bias give sxx = 0.
    if (fitted.size() < 2 || !(sxx > 0)) {
        fit.problem = "The Mott-Schottky fit needs at least two different reverse biases";
        if (range.from || range.to) {
            fit.problem += " within its range";
        }
        fit.problem += ".";
        return fit;
    }
    // For example, the points (0, 1) and (1, 3) give sxx = 0.5, sxy = 1, a slope of 2 and an
    // intercept of 1.
    fit.slope = sxy / sxx;
    fit.intercept = meanY - fit.slope * meanX;
    if (!(fit.slope > 0) || !std::isfinite(fit.slope)) {
        fit.problem =
            "The Mott-Schottky fit needs 1/C^2 to rise with the reverse bias; its slope is " +
            ShownReal(static_cast<double>(fit.slope)) + " F^-2/V.";
        return fit;
    }
    fit.made = true;
    const long double q = ElementaryCharge;
    const long double area = model.ElectrodeArea;
    // From 1/C^2 = 2 (Vbi + Va - kT/q) / (q N eps A^2): the slope is 2 / (q N eps A^2).
    fit.densityOfDopants = 2.0L / (((q * model.Permittivity) * (area * area)) * fit.slope);
    const long double crossing = -fit.intercept / fit.slope;
    // 1/C^2 vanishes at Va = kT/q - Vbi, so a crossing at -0.5 V with kT/q = 0.0259 V gives Vbi =
    // 0.5259 V.
    fit.builtInPotential = -crossing + 1.0L / model.InverseThermalVoltage;

    std::size_t depleted = 0;
    long double firstDepleted = 0;
    for (const CvPoint* point : fitted) {
        const long double line = fit.intercept + fit.slope * point->reverseBias;
        fit.largestDeparture = std::max(fit.largestDeparture,
                                        std::fabs(point->inverseSquare - line) / std::fabs(line));
        if (point->depletedThrough) {
            // Keeps the lowest depleted bias whatever order the sweep ran in.
            if (depleted == 0 || point->reverseBias < firstDepleted) {
                firstDepleted = point->reverseBias;
            }
            ++depleted;
        }
    }
    if (depleted > 0) {
        fit.doubts.push_back("The layer is depleted through at " + std::to_string(depleted) +
                             " of the " + std::to_string(fitted.size()) + " fitted points (from " +
                             ShownVolts(firstDepleted) +
                             "): there 1/C^2 no longer measures the doping; fit below that bias.");
    }
    // Written as !(x <= 1 %) so that a NaN departure also raises the doubt.
    if (!(fit.largestDeparture <= 0.01L)) {
        fit.doubts.push_back("1/C^2 departs from the fitted line by up to " +
                             ShownReal(static_cast<double>(fit.largestDeparture * 100.0L)) +
                             " %: it is not straight over the fitted range.");
    }
    return fit;
}

std::string DescribeFit(const MottSchottkyFit& fit) {
    if (!fit.made) {
        return fit.problem;
    }
    // m^-3 to cm^-3: 1e22 m^-3 is shown as 1e16 cm^-3.
    const long double perCubicCentimetre = static_cast<long double>(1e-6);
    return "Mott-Schottky fit over " + std::to_string(fit.points) + " points from " +
           ShownVolts(fit.from) + " to " + ShownVolts(fit.to) + ": density of dopants " +
           ShownReal(static_cast<double>(fit.densityOfDopants * perCubicCentimetre)) +
           " cm^-3, apparent built-in potential " + ShownVolts(fit.builtInPotential) +
           "; 1/C^2 departs from the line by at most " +
           ShownReal(static_cast<double>(fit.largestDeparture * 100.0L)) + " %.";
}
