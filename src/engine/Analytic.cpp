#include "engine/Analytic.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

}  // namespace

long double DepletionWidth(const Simulation& model, long double reverseBias) {
    const long double drop =
        model.BuiltInPotential + reverseBias - 1.0L / model.InverseThermalVoltage;
    if (!(drop > 0)) {
        return kNaN;
    }
    const long double charge =
        static_cast<long double>(ElementaryCharge) * std::fabs(model.DensityOfDopants);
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
    if (depth >= width) {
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
    return model.ElectrodeArea * model.Permittivity / std::fmin(width, depth);
}
