/*
 * Runs the relaxation as a straightforward loop over the model's long double profiles.
 * RelaxPlainly refuses an unsolvable model, lays the mesh and start profile, then calls
 * PlainRelaxationSweep until a sweep converges or the budget is spent. It steps the progress
 * report before each sweep and closes it on every way out. Each sweep first updates the interior
 * potentials in place, then refreshes polarization, field and coercive field from them, or zeroes
 * polarization and coercive field for an ordinary semiconductor.
 */
#include "engine/PlainRelaxation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/DiscreteModel.h"
#include "platform/FloatingPointEnvironment.h"

namespace {

// The convergence thresholds are this fraction of the per-sweep limits.
constexpr long double kConvergenceFraction = static_cast<long double>(0.0001);

}  // namespace

PlainSweep PlainRelaxationSweep(Simulation& m) {
    const RelaxationModel k = RelaxationModel::Of(m);
    const std::size_t n = static_cast<std::size_t>(m.NumberOfPoints);
    Profile& v = m.Voltage;
    Profile& p = m.RemanentPolarization;
    Profile& field = m.Field;
    Profile& coercive = m.CoerciveField;
    const long double dVmax = m.MaxIncrementOfVoltage;
    const long double dPmax = m.MaxIncrementOfRemanentPolarization;

    PlainSweep sweep;
    long double& maxDV = sweep.largestVoltageChange;
    long double& maxDP = sweep.largestPolarizationChange;
    // Potentials, in place: V[i-1] is already this sweep's, V[i+1] still the last one's.
    for (std::size_t i = 1; i + 2 <= n; ++i) {
        // i runs from 1 to n-2, so both boundary potentials stay as InitializeProfiles set them;
        // with n = 2 no point is updated.
        const long double old = v[i];
        // The exponential is held as a double, so it is rounded to double before SpaceCharge sees
        // it.
        const double exponential = std::exp(k.ExponentArgument(v[i]));
        const long double rho = k.SpaceCharge(exponential);
        const long double pol = k.PolarizationTerm(p[i - 1], p[i + 1]);
        const long double candidate = k.PointUpdate(v[i - 1], v[i + 1], rho, pol);
        const long double delta = candidate - old;
        // A change below the limit is applied whole; otherwise the point moves exactly dVmax
        // toward the candidate, e.g. dVmax 0.01 and delta -0.03 give old - 0.01.
        if (std::fabs(delta) < dVmax) {
            v[i] = candidate;
        } else if (delta > 0) {
            v[i] = old + dVmax;
        } else {
            v[i] = old - dVmax;
        }
        // The recorded change is the unclipped delta rounded through double, so maxDV can exceed
        // dVmax.
        const long double change = std::fabs(static_cast<double>(delta));
        if (maxDV < change) {
            maxDV = change;
        }
    }
    if (k.ferroelectric) {
        // Polarizations, from this sweep's potentials, each limited to one step and to +-Prmax.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const long double oldP = p[i];
            // Each polarization i is computed from the potentials on both sides of segment i.
            const long double candidate = k.PolarizationCandidate(v[i], v[i + 1]);
            const long double dP = candidate - oldP;
            if (std::fabs(dP) < dPmax) {
                p[i] = candidate;
            } else if (dP >= 0) {
                p[i] = oldP + dPmax;
            } else {
                p[i] = oldP - dPmax;
            }
            // The change measured below is between the old value and the clipped, limited one,
            // unlike the unclipped voltage change.
            p[i] = k.LimitPolarization(p[i]);
            const long double change = std::fabs(oldP - p[i]);
            if (maxDP < change) {
                maxDP = change;
            }
        }
        // The last point has no segment to its right and copies its neighbour; CheckMesh
        // guarantees n >= 2, so n - 2 is valid.
        p[n - 1] = p[n - 2];
        for (std::size_t i = 0; i + 1 < n; ++i) {
            field[i] = k.FieldBetween(v[i], v[i + 1]);
            coercive[i] = k.CoerciveOf(field[i]);
        }
        coercive[n - 1] = coercive[n - 2];
        field[n - 1] = field[n - 2];
        // Both the voltage and polarization changes must fall below their thresholds in the same
        // sweep.
        sweep.converged =
            maxDV < kConvergenceFraction * dVmax && maxDP < kConvergenceFraction * dPmax;
    } else {
        // Polarization and coercive field are reset to zero on every sweep, not only on the first.
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = 0;
            coercive[i] = 0;
        }
        for (std::size_t i = 0; i + 1 < n; ++i) {
            field[i] = k.FieldBetween(v[i], v[i + 1]);
        }
        field[n - 1] = field[n - 2];
        sweep.converged = maxDV < kConvergenceFraction * dVmax;
    }
    return sweep;
}

RelaxationOutcome RelaxPlainly(Simulation& m, ProgressReport& progress) {
    const SolverArithmetic arithmetic;
    // Checked before InitializeProfiles, so a refused model keeps its previous profiles.
    m.CheckSolvable();
    m.InitializeProfiles();
    // Read after InitializeProfiles because the budget depends on Voltage[0].
    const long double budget = m.SweepBudget();

    RelaxationOutcome outcome;
    outcome.ferroelectric = m.IsFerroelectric();
    outcome.voltageThreshold = kConvergenceFraction * m.MaxIncrementOfVoltage;
    outcome.polarizationThreshold =
        outcome.ferroelectric ? kConvergenceFraction * m.MaxIncrementOfRemanentPolarization : 0.0L;
    progress.Show();
    try {
        const long double top = budget + 1.0L;
        // A budget of 10 gives a bar range of 11; a zero or negative budget gives 0 and no sweep.
        progress.SetMax(top > 0 ? static_cast<std::int64_t>(top) : 0);
        progress.Reset();
        std::int64_t sweep = 0;
        PlainSweep last;
        // The count is compared as an extended real, so a budget of 10.5 allows sweeps 0 through
        // 10.
        while (static_cast<long double>(sweep) < budget) {
            progress.Step();
            last = PlainRelaxationSweep(m);
            if (last.converged) {
                outcome.converged = true;
                break;
            }
            ++sweep;
        }
        // The converging sweep broke out before ++sweep, so it is counted here.
        outcome.sweeps = outcome.converged ? sweep + 1 : sweep;
        if (!outcome.converged) {
            outcome.lastVoltageChange = last.largestVoltageChange;
            outcome.lastPolarizationChange = last.largestPolarizationChange;
        }
    } catch (...) {
        progress.Close();
        throw;
    }
    progress.Close();
    return outcome;
}
