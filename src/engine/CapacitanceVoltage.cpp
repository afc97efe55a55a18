#include "engine/CapacitanceVoltage.h"

#include <cmath>
#include <utility>

#include "engine/SweepBiases.h"
#include "platform/NumberText.h"

ContactCharge ContactChargeOf(const Simulation& solved) {
    // The discrete equations conserve the flux D[i+1/2] = eps (V[i] - V[i+1]) / dx
    // + (P[i] + P[i+1]) / 2: from one half point to the next it grows by exactly the cell's space
    // charge dx q Nd s_i, as dD/dx = rho would have it. At the contact, the half cell from x = 0
    // to dx/2 holds q Nd s_0 dx / 2 more, which the flux at x = 0 does not yet carry.
    const Profile& v = solved.Voltage;
    const Profile& p = solved.RemanentPolarization;
    if (v.size() < 2) {
        throw SolverError("There is no solved profile to take the contact's charge from.");
    }
    const long double dx = solved.IncrementOfDistance;
    const long double eps = solved.Permittivity;
    const bool ferroelectric = solved.IsFerroelectric() && p.size() == v.size();
    const long double polarization = ferroelectric ? (p[0] + p[1]) * 0.5L : 0.0L;
    const long double halfPoint = (eps * (v[0] - v[1])) / dx + polarization;
    const long double sign = solved.IsPType() ? -1.0L : 1.0L;
    const long double s = 1.0L - std::exp((sign * v[0]) * solved.InverseThermalVoltage);
    const long double halfCellCharge =
        static_cast<long double>(ElementaryCharge) * solved.DensityOfDopants * s * dx * 0.5L;

    ContactCharge charge;
    charge.sigma = halfPoint - halfCellCharge;
    // E(0) from D(0) = eps E + P(E), with P following E up to its clamp as the model's rule does.
    if (ferroelectric && solved.MaxCoerciveField > 0) {
        const long double susceptibility =
            solved.MaxRemanentPolarization / solved.MaxCoerciveField;  // dP/dE below the clamp
        const long double linear = charge.sigma / (eps + susceptibility);
        if (std::fabs(linear) <= solved.MaxCoerciveField) {
            charge.field = linear;
        } else {
            const long double saturated =
                charge.sigma > 0 ? solved.MaxRemanentPolarization : -solved.MaxRemanentPolarization;
            charge.field = (charge.sigma - saturated) / eps;
        }
    } else {
        charge.field = charge.sigma / eps;
    }
    return charge;
}

namespace {

// Solves the model at `bias` warm from its present profile; folds the solve into the point.
ContactCharge SolveAt(Simulation& model, long double bias, CvPoint& point) {
    model.AppliedVoltage = bias;
    const NewtonOutcome outcome = SolveConvergedWarm(model);
    point.iterations += outcome.iterations;
    point.residual = std::max(point.residual, outcome.residual);
    return ContactChargeOf(model);
}

}  // namespace

CvPoint CapacitanceAt(Simulation& model, long double bias, long double delta) {
    Simulation work = model;
    CvPoint point;
    point.reverseBias = bias;
    const long double below = SolveAt(work, bias - delta, point).sigma;
    const long double above = SolveAt(work, bias + delta, point).sigma;
    const ContactCharge at = SolveAt(work, bias, point);
    point.capacitance = work.ElectrodeArea * std::fabs((above - below) / (2.0L * delta));
    point.inverseSquare = 1.0L / (point.capacitance * point.capacitance);
    point.sigma = at.sigma;
    point.depletionWidth = work.Permittivity * work.ElectrodeArea / point.capacitance;
    point.contactField = at.field;
    model = std::move(work);
    return point;
}

std::vector<CvPoint> SweepCapacitanceVoltage(Simulation& model, long double from, long double to,
                                             long double step, ProgressReport& progress) {
    if (!std::isfinite(step) || step == 0) {
        throw SolverError("The increment of applied voltage must be a number other than 0.");
    }
    if (!std::isfinite(from) || !std::isfinite(to)) {
        throw SolverError("The reverse biases of a C-V sweep must be numbers.");
    }
    const std::vector<long double> biases = SweepBiases(from, to, step);

    Simulation work = model;
    std::vector<CvPoint> sweep;
    sweep.reserve(biases.size());
    progress.Show();
    try {
        progress.SetMax(static_cast<std::int64_t>(biases.size()));
        progress.Reset();
        for (const long double bias : biases) {
            progress.Step();
            sweep.push_back(CapacitanceAt(work, bias));
        }
    } catch (...) {
        progress.Close();
        throw;
    }
    progress.Close();
    model = std::move(work);
    return sweep;
}

MottSchottkyFit FitMottSchottky(const std::vector<CvPoint>& sweep, const Simulation& model) {
    long double meanX = 0;
    long double meanY = 0;
    for (const CvPoint& point : sweep) {
        meanX += point.reverseBias;
        meanY += point.inverseSquare;
    }
    const auto count = static_cast<long double>(sweep.size());
    meanX /= count;
    meanY /= count;
    long double sxx = 0;
    long double sxy = 0;
    for (const CvPoint& point : sweep) {
        sxx += (point.reverseBias - meanX) * (point.reverseBias - meanX);
        sxy += (point.reverseBias - meanX) * (point.inverseSquare - meanY);
    }
    if (sweep.size() < 2 || !(sxx > 0)) {
        throw SolverError("The Mott-Schottky fit needs at least two different reverse biases.");
    }
    MottSchottkyFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = meanY - fit.slope * meanX;
    if (!(fit.slope > 0) || !std::isfinite(fit.slope)) {
        throw SolverError(
            "The Mott-Schottky fit needs 1/C^2 to rise with the reverse bias; its "
            "slope is " +
            FloatToStr(static_cast<double>(fit.slope)) + " F^-2/V.");
    }
    const long double q = ElementaryCharge;
    const long double area = model.ElectrodeArea;
    fit.densityOfDopants = 2.0L / (((q * model.Permittivity) * (area * area)) * fit.slope);
    const long double crossing = -fit.intercept / fit.slope;
    fit.builtInPotential = -crossing + 1.0L / model.InverseThermalVoltage;
    return fit;
}
