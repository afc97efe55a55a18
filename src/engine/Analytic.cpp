#include "engine/Analytic.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// The depletion layer of a ferroelectric layer. With the uniform charge q N of the depletion
// approximation the displacement falls linearly from D0 at the contact to 0 at the edge W,
// D(x) = q N (W - x), and the field follows it through the polarization's rule: E(D) =
// D / (eps + chi) up to Dc = (eps + chi) Ecmax, (D - Prmax) / eps beyond (chi = Prmax / Ecmax).
// The potential at x is G(D(x)) / (q N) with G(D) = the integral of E from 0 to D: D^2 /
// (2 (eps + chi)) up to Dc, Prmax Ecmax / 2 + (D - Prmax)^2 / (2 eps) beyond, and the band
// bending less kT/q fixes D0 through G(D0) = q N (Vbi + Va - kT/q). C / A = dD0 / dVa = q N /
// E(D0).
struct SaturatingLayer {
    long double eps;
    long double chi;
    long double prmax;
    long double ecmax;
    long double charge;  // q N

    explicit SaturatingLayer(const Simulation& model)
        : eps(model.Permittivity),
          chi(model.MaxRemanentPolarization / model.MaxCoerciveField),
          prmax(model.MaxRemanentPolarization),
          ecmax(model.MaxCoerciveField),
          charge(static_cast<long double>(ElementaryCharge) * std::fabs(model.DensityOfDopants)) {}

    long double Saturation() const { return (eps + chi) * ecmax; }
    long double Field(long double d) const {
        return d <= Saturation() ? d / (eps + chi) : (d - prmax) / eps;
    }
    long double Integral(long double d) const {
        return d <= Saturation() ? d * d / (2.0L * (eps + chi))
                                 : prmax * ecmax / 2.0L + (d - prmax) * (d - prmax) / (2.0L * eps);
    }
    // D0 with Integral(D0) = g.
    long double Displacement(long double g) const {
        const long double unsaturated = std::sqrt(2.0L * (eps + chi) * g);
        if (unsaturated <= Saturation()) {
            return unsaturated;
        }
        return prmax + std::sqrt(2.0L * eps * (g - prmax * ecmax / 2.0L));
    }
};

bool Saturates(const Simulation& model) {
    return model.IsFerroelectric() && model.MaxCoerciveField > 0;
}

long double Drop(const Simulation& model, long double reverseBias) {
    return model.BuiltInPotential + reverseBias - 1.0L / model.InverseThermalVoltage;
}

}  // namespace

long double DepletionWidth(const Simulation& model, long double reverseBias) {
    const long double drop = Drop(model, reverseBias);
    if (!(drop > 0)) {
        return kNaN;
    }
    const long double charge =
        static_cast<long double>(ElementaryCharge) * std::fabs(model.DensityOfDopants);
    if (Saturates(model)) {
        const SaturatingLayer layer(model);
        return layer.Displacement(charge * drop) / charge;
    }
    return std::sqrt(2.0L * model.Permittivity * drop / charge);
}

Profile DepletionApproximationProfile(const Simulation& model) {
    const Profile& x = model.Distance;
    Profile v(x.size(), kNaN);
    const long double width = DepletionWidth(model, model.AppliedVoltage);
    if (x.empty() || std::isnan(width)) {
        return v;
    }
    const long double v0 = model.LeftBoundaryVoltage();
    // The far side holds what the solved profile holds there: 0 in the accurate model, V0 / N one
    // spacing short of the thickness in the relaxation's. Without a solved profile, what
    // InitializeProfiles pins there.
    long double vr = 0;
    if (model.Voltage.size() == x.size()) {
        vr = model.Voltage.back();
    } else {
        const long double step = (model.RightSideVoltage - v0) / static_cast<long double>(x.size());
        vr = v0 + static_cast<long double>(x.size() - 1) * step;
    }
    const long double depth = x.back();
    if (Saturates(model)) {
        // The potential in proportion to G(D(x)), V0 at the contact; no closed form for a
        // ferroelectric layer depleted through.
        if (depth < width) {
            return v;
        }
        const SaturatingLayer layer(model);
        const long double whole = layer.Integral(layer.charge * width);
        for (std::size_t i = 0; i < x.size(); ++i) {
            v[i] = x[i] < width ? v0 * layer.Integral(layer.charge * (width - x[i])) / whole : 0.0L;
        }
    } else if (depth >= width) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            const long double left = 1.0L - x[i] / width;
            v[i] = x[i] < width ? v0 * left * left : 0.0L;
        }
    } else {
        // Depleted through: the uniform space charge's parabola between the two pinned values.
        const long double curvature =
            (model.IsPType() ? -1.0L : 1.0L) * static_cast<long double>(ElementaryCharge) *
            std::fabs(model.DensityOfDopants) / (2.0L * model.Permittivity);
        for (std::size_t i = 0; i < x.size(); ++i) {
            v[i] = v0 + (vr - v0) * x[i] / depth + curvature * x[i] * (depth - x[i]);
        }
    }
    v.front() = v0;
    v.back() = vr;
    return v;
}

long double ClosedFormCapacitance(const Simulation& model, long double reverseBias) {
    const long double depth = model.Thickness;
    const long double width = DepletionWidth(model, reverseBias);
    if (std::isnan(width)) {
        return kNaN;
    }
    if (Saturates(model)) {
        if (width > depth) {
            return kNaN;
        }
        const SaturatingLayer layer(model);
        return model.ElectrodeArea * layer.charge / layer.Field(layer.charge * width);
    }
    return model.ElectrodeArea * model.Permittivity / std::fmin(width, depth);
}
