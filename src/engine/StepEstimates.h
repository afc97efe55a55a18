#pragma once

#include <cmath>

// Double-precision estimates that settle, with a proven margin, how an extended-precision step of
// the relaxation is limited, so that the solver can skip the extended work where they are sure.
// Where they are not, the solver does the step in full; either way every bit is the same.

// Late in a ferroelectric relaxation almost every polarization update is limited by the step
// limit: the polarization the local field asks for lies more than one step away, and the update
// is the old value plus or minus the step. Which of the two needs only the sign of the difference
// and the fact that it reaches the step, and both are usually so far from deciding otherwise that
// double-precision estimates settle them, without the two extended-precision divisions of the
// candidate. Where the estimate cannot be sure, the caller computes the candidate exactly.
//
// The estimate works on the nearest doubles of the extended values (the high halves of the pairs
// the solve keeps them in, which differ from them by at most half a unit in the last place of a
// double, or by nothing below the double range). Against the extended candidate
//     c = (((V[i+1] - V[i]) * -Prmax) / dx) / Ecmax
// it takes a = (v1 - v0) * slope with slope the nearest double of -Prmax / dx / Ecmax, and
// A = a - p with p the old polarization's nearest double. Every error between A and the extended
// c - P is below 2^-50 (|slope| (|v0| + |v1|) + |a| + |p|) (the halves, the slope's rounding, two
// double roundings, four extended roundings), plus a few units of the smallest subnormal times
// (1 + |slope|). With V and P no larger than Vmax and Pmax anywhere on the mesh, |a| stays below
// 2.01 |slope| Vmax, so the margin
//     2^-39 (2 |slope| Vmax + Pmax) + 2^-1000 (1 + |slope|)
// is more than five hundred times every error, whichever point. So when |A| exceeds the step
// limit by the margin, the exact difference c - P reaches the step limit too and has A's sign,
// whatever the roundings; the pass computes the sum of the two once (doubling the margin covers
// the rounding of that sum and of the margin itself).
struct PolarizationStepEstimate {
    double slope = 0;  // -Prmax / dx / Ecmax
    double step = 0;   // the smallest double at or above the step limit, and at least 0
    // Old polarizations whose nearest double is at most this far from 0 stay within the limits
    // +-Prmax after a step of the step limit either way, so the update needs no clip to them;
    // below 0 where no polarization is that far inside.
    double inside = -1;
    bool usable = false;

    // The least |A| that decides a point, for potentials and polarizations of magnitude at most
    // vmax and pmax; infinity or NaN (nothing decided) where those are not finite.
    double Threshold(double vmax, double pmax) const {
        const double margin =
            0x1p-39 * (2.0 * std::fabs(slope) * vmax + pmax) + 0x1p-1000 * (1.0 + std::fabs(slope));
        return step + 2.0 * margin;
    }
};

// Sets up the estimate for these constants; unusable where any of them is not a finite number.
inline PolarizationStepEstimate MakePolarizationStepEstimate(long double negPrmax, long double dx,
                                                             long double ecmax, long double dPmax) {
    PolarizationStepEstimate e;
    const long double slope = (negPrmax / dx) / ecmax;
    e.slope = static_cast<double>(slope);
    double step = static_cast<double>(dPmax);
    if (static_cast<long double>(step) < dPmax) {
        step = std::nextafter(step, HUGE_VAL);
    }
    e.step = step > 0 ? step : 0.0;
    // |P| <= |p| (1 + 2^-53) + 2^-1075 for p the nearest double of P; shrinking the room left by
    // a step by 2^-40 and 2^-1000 keeps |P| + |step limit| at or below Prmax, and rounding to the
    // extended format cannot carry P plus or minus the step past Prmax, which it holds exactly.
    const double room = static_cast<double>(-negPrmax - std::fabs(dPmax));
    const double inside = room * (1.0 - 0x1p-40) - 0x1p-1000;
    e.inside = std::isfinite(inside) && inside > 0 ? inside : -1.0;
    e.usable = std::isfinite(e.slope) && std::isfinite(step) && std::isfinite(negPrmax) &&
               std::isfinite(dPmax);
    return e;
}

// +1 when the update is certainly the old polarization plus the step, -1 when certainly minus it,
// 0 when the estimate cannot tell; `threshold` is Threshold() for bounds of v0, v1 and oldP.
// Every comparison with a NaN fails, so a NaN anywhere decides nothing.
inline int CertainPolarizationStep(double slope, double threshold, double leftV, double rightV,
                                   double oldP) {
    const double difference = (rightV - leftV) * slope - oldP;
    if (std::fabs(difference) > threshold) {
        return difference > 0 ? 1 : -1;
    }
    return 0;
}

// The potential's step limit is almost never reached once a run is under way. A bound on |nearest
// double of the candidate - nearest double of the old potential| below which the extended change
// (candidate - old) is certainly below the step limit dVmax, for old potentials no larger than
// vmax: the two nearest doubles are each within 2^-53 of their values (or 2^-1075 below the double
// range), so the real change exceeds their difference by at most 2^-51 of it plus 2^-52 vmax plus
// 2^-1074, and the margins below allow 2^-40 and 2^-39 of those, and keep the real change a
// relative 2^-41 below dVmax, so that rounding it to the extended format cannot reach dVmax. 0
// (nothing certain) where dVmax or vmax is not a positive finite number.
inline double PotentialStepBound(long double dVmax, double vmax) {
    const double limit = static_cast<double>(dVmax) * (1.0 - 0x1p-40);
    const double bound = (limit - 0x1p-39 * vmax - 0x1p-1000) * (1.0 - 0x1p-40);
    return std::isfinite(bound) && bound > 0 ? bound : 0.0;
}
