#include "engine/DiscreteModel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

const char* DiscretizationName(Discretization discretization) {
    return discretization == Discretization::Accurate ? "accurate" : "relaxation";
}

ClampMean MeanOfClamp(long double a, long double b, long double limit) {
    ClampMean mean;
    if (!(a < b)) {
        // A point: the rule itself, which a NaN passes through unchanged.
        if (a > limit) {
            mean.value = limit;
        } else if (a < -limit) {
            mean.value = -limit;
        } else {
            mean.value = a;
            mean.da = 0.5L;
            mean.db = 0.5L;
        }
        return mean;
    }
    // The interval's lengths below -limit, between the limits (where P = u) and above +limit.
    const long double start = std::max(a, -limit);
    const long double end = std::min(b, limit);
    const long double below = std::max(0.0L, std::min(b, -limit) - a);
    const long double between = std::max(0.0L, end - start);
    const long double above = std::max(0.0L, b - std::max(a, limit));
    const long double width = below + between + above;
    const long double middle = between > 0 ? (start + end) * 0.5L : 0.0L;
    // Written so that the mirrored interval gives the negated mean bit for bit.
    mean.value = (between * middle + (above - below) * limit) / width;
    // d mean / d b = (P(b) - mean) / width and d mean / d a = (mean - P(a)) / width, written as
    // sums of non-negative terms, which stay exact for a short interval.
    const long double square = width * width;
    mean.db = between * (below + between * 0.5L) / square;
    mean.da = between * (above + between * 0.5L) / square;
    return mean;
}

long double ContactFieldOf(long double sigma, long double eps, long double prmax, long double ecmax,
                           bool ferroelectric) {
    if (ferroelectric && ecmax > 0) {
        const long double linear = sigma / (eps + prmax / ecmax);
        if (std::fabs(linear) <= ecmax) {
            return linear;
        }
        return (sigma - (sigma > 0 ? prmax : -prmax)) / eps;
    }
    return sigma / eps;
}

RelaxationModel RelaxationModel::Of(const Simulation& model) {
    RelaxationModel k;
    k.beta = model.InverseThermalVoltage;
    k.pType = model.IsPType();
    // Multiplying by -1 only flips the sign bit and rounding to nearest is symmetric, so
    // V (sign beta) is (sign V) beta bit for bit.
    k.signedBeta = (k.pType ? -1.0L : 1.0L) * k.beta;
    k.dx = model.IncrementOfDistance;
    k.eps = model.Permittivity;
    k.chargeTerm =
        ((k.dx * static_cast<long double>(ElementaryCharge)) * k.dx) * model.DensityOfDopants;
    k.prmax = model.MaxRemanentPolarization;
    k.negPrmax = -model.MaxRemanentPolarization;
    k.ecmax = model.MaxCoerciveField;
    k.ferroelectric = model.IsFerroelectric();
    return k;
}

AccurateModel AccurateModel::Of(const Simulation& model, std::int32_t points) {
    AccurateModel k;
    k.points = static_cast<std::size_t>(points);
    k.h = model.Thickness / static_cast<long double>(points - 1);
    k.eps = model.Permittivity;
    k.qNd = static_cast<long double>(ElementaryCharge) * model.DensityOfDopants;
    k.signedBeta = (model.IsPType() ? -1.0L : 1.0L) * model.InverseThermalVoltage;
    k.ferroelectric = model.IsFerroelectric();
    k.prmax = k.ferroelectric ? model.MaxRemanentPolarization : 0.0L;
    k.ecmax = model.MaxCoerciveField;
    k.chi = k.ferroelectric ? k.prmax / k.ecmax : 0.0L;
    k.slope = k.chi / (k.eps + k.chi);
    return k;
}

long double AccurateModel::ChargeDensity(long double v, long double* derivative) const {
    const long double exponential =
        static_cast<long double>(std::exp(static_cast<double>(v * signedBeta)));
    if (derivative != nullptr) {
        *derivative = -qNd * signedBeta * exponential;
    }
    return qNd * (1.0L - exponential);
}

void EquationBand::Clear() {
    std::fill(values_.begin(), values_.end(), 0.0);
}

void DiscreteEquations::StraightLine(long double left, std::vector<long double>& v) const {
    const std::size_t n = v.size();
    SetEnds(left, v);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        v[i] = v[0] +
               (v[n - 1] - v[0]) * static_cast<long double>(i) / static_cast<long double>(n - 1);
    }
}

namespace {

struct MeanField {
    long double d = 0;
    ClampMean mean;
};

// The displacement D that solves D - mean P = target, with that mean, the mean of P = clamp(u,
// +-limit) taken over u in [k D - half, k D + half] (0 < k < 1): the left side rises with D (its
// slope is at least 1 - k), and between the four values of D where an end of the interval meets a
// corner of the clamp it is a polynomial of at most second degree, so the root follows in closed
// form once the piece that holds it is known. The piece is found by the sign of the left side at
// those four values; the root is kept within it against rounding.
MeanField DisplacementForMeanField(long double target, long double half, long double k,
                                   long double inverseOneMinusK, long double limit) {
    // Most cells lie wholly on one piece of the clamp: try those first.
    MeanField solution;
    if (const long double d = target * inverseOneMinusK;
        k * d - half >= -limit && k * d + half <= limit) {
        solution.d = d;
        solution.mean.value = k * d;
        solution.mean.da = 0.5L;
        solution.mean.db = 0.5L;
        return solution;
    }
    if (const long double d = target - limit; k * d + half <= -limit) {
        solution.d = d;
        solution.mean.value = -limit;
        return solution;
    }
    if (const long double d = target + limit; k * d - half >= limit) {
        solution.d = d;
        solution.mean.value = limit;
        return solution;
    }
    const auto excess = [&](long double d) {
        return d - MeanOfClamp(k * d - half, k * d + half, limit).value - target;
    };
    long double corners[4] = {(-limit - half) / k, (-limit + half) / k, (limit - half) / k,
                              (limit + half) / k};
    std::sort(std::begin(corners), std::end(corners));
    long double low = -std::numeric_limits<long double>::infinity();
    long double high = std::numeric_limits<long double>::infinity();
    for (const long double corner : corners) {
        if (excess(corner) >= 0) {
            high = corner;
            break;
        }
        low = corner;
    }
    // Which parts of the clamp the interval covers, in the middle of the piece.
    const long double probe =
        std::isinf(low) ? high - 1.0L : (std::isinf(high) ? low + 1.0L : (low + high) * 0.5L);
    const long double centre = k * probe;
    const bool startsInside = centre - half >= -limit;
    const bool endsInside = centre + half <= limit;
    long double d;
    if (centre + half <= -limit) {
        d = target - limit;  // all below: P = -limit
    } else if (centre - half >= limit) {
        d = target + limit;  // all above: P = +limit
    } else if (startsInside && endsInside) {
        d = target * inverseOneMinusK;  // P = k D
    } else if (!startsInside && !endsInside) {
        d = target / (1.0L - k * limit / half);  // both corners inside: P = limit k D / half
    } else {
        // One corner inside: mean P = (y)^2 / (4 half) - limit with y = k D + half + limit for
        // the lower one (mirrored for the upper), so k y^2 - 4 half y + 4 half (half + limit
        // (1 - k) +- k target) = 0, whose smaller root is taken without cancellation.
        const long double sign = startsInside ? -1.0L : 1.0L;  // -1: the upper corner
        const long double constant = 4.0L * half * (half + limit * (1.0L - k) + sign * k * target);
        const long double root =
            std::sqrt(std::max(0.0L, 16.0L * half * half - 4.0L * k * constant));
        const long double y = 2.0L * constant / (4.0L * half + root);
        // The same operations for both corners, so that mirrored cells give mirrored bits.
        const long double magnitude = ((limit + half) - y) / k;
        d = sign > 0 ? -magnitude : magnitude;
    }
    solution.d = std::clamp(d, low, high);
    solution.mean = MeanOfClamp(k * solution.d - half, k * solution.d + half, limit);
    return solution;
}

// Largest |F| and the sum of squares, the way both models report them.
struct ResidualTally {
    long double largest = 0;
    long double squares = 0;
    bool finite = true;
    void Add(long double f) {
        const long double magnitude = std::fabs(f);
        finite = finite && std::isfinite(magnitude);
        largest = std::max(largest, magnitude);
        squares += f * f;
    }
    long double Largest() const {
        return finite ? largest : std::numeric_limits<long double>::infinity();
    }
};

class RelaxationDiscrete final : public DiscreteEquations {
public:
    RelaxationDiscrete(const Simulation& model, std::size_t n)
        : DiscreteEquations(Discretization::Relaxation, n),
          k_(RelaxationModel::Of(model)),
          rightSide_(model.RightSideVoltage),
          p_(n, 0.0L),
          slope_(n, 0.0L),
          exponentials_(n, 0.0) {}

    long double PolarizationLimit() const override { return k_.ferroelectric ? k_.prmax : 0.0L; }
    // Row i reaches V[i-1] through the Laplacian and P[i-1], V[i+2] through P[i+1].
    int DiagonalsBelow() const override { return 1; }
    int DiagonalsAbove() const override { return k_.ferroelectric ? 2 : 1; }

    void SetEnds(long double left, std::vector<long double>& v) const override {
        // As InitializeProfiles lays them: the straight line towards the right side stops one
        // step short of it.
        const std::size_t n = v.size();
        v[0] = left;
        const long double step = (rightSide_ - left) / static_cast<long double>(n);
        v[n - 1] = left + static_cast<long double>(n - 1) * step;
    }
    long double FarEndFollowsContact() const override {
        return 1.0L / static_cast<long double>(Points());
    }

    long double Evaluate(const long double* v, long double* f, long double& squares) override {
        const std::size_t n = Points();
        if (k_.ferroelectric) {
            for (std::size_t j = 0; j + 1 < n; ++j) {
                p_[j] = Polarization(v, j, &slope_[j]);
            }
            p_[n - 1] = p_[n - 2];
        }
        for (std::size_t i = 1; i + 1 < n; ++i) {
            exponentials_[i] = std::exp(k_.ExponentArgument(v[i]));
        }
        ResidualTally tally;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const long double rho = k_.SpaceCharge(exponentials_[i]);
            const long double pol =
                k_.ferroelectric ? k_.PolarizationTerm(p_[i - 1], p_[i + 1]) : 0.0L;
            f[i] = v[i] - k_.PointUpdate(v[i - 1], v[i + 1], rho, pol);
            tally.Add(f[i]);
        }
        squares = tally.squares;
        return tally.Largest();
    }

    void Differentiate(const long double*, EquationBand& band) const override {
        const std::size_t n = Points();
        band.Clear();
        // d(candidate P[j]) / d V[j + 1]; the negative for V[j].
        const long double gain = k_.ferroelectric ? (k_.negPrmax / k_.dx) / k_.ecmax : 0.0L;
        const long double half = (k_.dx / k_.eps) * 0.5L;  // d pol_i / d (P[i+1] - P[i-1])
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const long double dRho = -k_.signedBeta * static_cast<long double>(exponentials_[i]) *
                                     k_.chargeTerm / k_.eps;
            band.Add(i, i, 1.0L - 0.5L * dRho);
            band.Add(i, i - 1, -0.5L);
            band.Add(i, i + 1, -0.5L);
            if (k_.ferroelectric) {
                // F_i holds +0.5 pol_i = 0.5 half (P[i+1] - P[i-1]); P[n-1] is P[n-2].
                const std::size_t ahead = i + 1 < n - 1 ? i + 1 : n - 2;
                const long double aheadGain = 0.5L * half * gain * slope_[ahead];
                band.Add(i, ahead + 1, aheadGain);
                band.Add(i, ahead, -aheadGain);
                const long double behindGain = 0.5L * half * gain * slope_[i - 1];
                band.Add(i, i, -behindGain);
                band.Add(i, i - 1, behindGain);
            }
        }
    }

    bool RoundingMatters(const long double* v, long double width) const override {
        if (!k_.ferroelectric) {
            return false;
        }
        for (std::size_t j = 0; j + 1 < Points(); ++j) {
            const long double candidate = k_.PolarizationCandidate(v[j], v[j + 1]);
            if (std::fabs(std::fabs(candidate) - k_.prmax) < width) {
                return true;
            }
        }
        return false;
    }

    ContactCharge Contact(const long double* v, long double* gradient) const override {
        // The discrete equations conserve the flux D[i+1/2] = eps (V[i] - V[i+1]) / dx
        // + (P[i] + P[i+1]) / 2: from one half point to the next it grows by exactly the cell's
        // space charge. The half cell from the contact to the first half point holds the rest.
        long double slope0 = 0;
        long double slope1 = 0;
        long double p0 = 0;
        long double p1 = 0;
        if (k_.ferroelectric) {
            p0 = ExactPolarization(v, 0, &slope0);
            p1 = Points() > 2 ? ExactPolarization(v, 1, &slope1) : p0;
        }
        const long double flux = (k_.eps * (v[0] - v[1])) / k_.dx + (p0 + p1) * 0.5L;
        long double d0 = 0;
        long double dMiddle = 0;
        const long double middle = (v[0] + v[1]) * 0.5L;
        const long double charge =
            (k_.dx * 0.25L) * (ChargeDensity(v[0], &d0) + ChargeDensity(middle, &dMiddle));
        ContactCharge contact;
        contact.sigma = flux - charge;
        contact.field = ContactFieldOf(contact.sigma, k_.eps, k_.prmax, k_.ecmax, k_.ferroelectric);
        if (gradient != nullptr) {
            const long double gain = k_.ferroelectric ? (k_.negPrmax / k_.dx) / k_.ecmax : 0.0L;
            gradient[0] =
                k_.eps / k_.dx - 0.5L * gain * slope0 - (k_.dx * 0.25L) * (d0 + 0.5L * dMiddle);
            gradient[1] = -k_.eps / k_.dx + 0.5L * gain * slope0 - 0.5L * gain * slope1 -
                          (k_.dx * 0.25L) * (0.5L * dMiddle);
            gradient[2] = Points() > 2 ? 0.5L * gain * slope1 : 0.0L;
        }
        return contact;
    }

    void FillProfiles(const long double* v, Simulation& solved) const override {
        const std::size_t n = Points();
        solved.NumberOfPoints = static_cast<std::int32_t>(n);
        solved.Voltage.assign(v, v + n);
        solved.Distance.assign(n, 0.0L);
        for (std::size_t i = 0; i < n; ++i) {
            solved.Distance[i] = static_cast<long double>(i) * k_.dx;
        }
        solved.RemanentPolarization.assign(n, 0.0L);
        solved.CoerciveField.assign(n, 0.0L);
        solved.Field.assign(n, 0.0L);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            solved.Field[i] = k_.FieldBetween(v[i], v[i + 1]);
        }
        solved.Field[n - 1] = solved.Field[n - 2];
        if (k_.ferroelectric) {
            for (std::size_t j = 0; j + 1 < n; ++j) {
                long double slope = 0;
                solved.RemanentPolarization[j] = ExactPolarization(v, j, &slope);
                solved.CoerciveField[j] = k_.CoerciveOf(solved.Field[j]);
            }
            solved.RemanentPolarization[n - 1] = solved.RemanentPolarization[n - 2];
            solved.CoerciveField[n - 1] = solved.CoerciveField[n - 2];
        }
    }

private:
    // q Nd s(V), the charge density the relaxation's space-charge term stands for.
    long double ChargeDensity(long double v, long double* derivative) const {
        const long double exponential = static_cast<long double>(std::exp(k_.ExponentArgument(v)));
        const long double qNd = k_.chargeTerm / (k_.dx * k_.dx);
        *derivative = -qNd * k_.signedBeta * exponential;
        return qNd * (1.0L - exponential);
    }

    long double ExactPolarization(const long double* v, std::size_t j, long double* slope) const {
        const long double candidate = k_.PolarizationCandidate(v[j], v[j + 1]);
        *slope = std::fabs(candidate) <= k_.prmax ? 1.0L : 0.0L;
        return k_.LimitPolarization(candidate);
    }

    // P[j] by the rule, its corners rounded by the present rounding; `slope` gets
    // dP[j] / d(candidate).
    long double Polarization(const long double* v, std::size_t j, long double* slope) const {
        const long double width = Rounding();
        if (width > 0) {
            const long double candidate = k_.PolarizationCandidate(v[j], v[j + 1]);
            const ClampMean mean = MeanOfClamp(candidate - width, candidate + width, k_.prmax);
            *slope = mean.da + mean.db;
            return mean.value;
        }
        return ExactPolarization(v, j, slope);
    }

    RelaxationModel k_;
    long double rightSide_;
    std::vector<long double> p_;
    std::vector<long double> slope_;
    std::vector<double> exponentials_;
};

// Per edge of the accurate model: the displacement, its derivatives by the potentials of the
// edge's two points, and the polarization.
struct EdgeFlux {
    long double d = 0;
    long double byLeft = 0;   // d D / d V[k]
    long double byRight = 0;  // d D / d V[k+1]
    long double polarization = 0;
};

class AccurateDiscrete final : public DiscreteEquations {
public:
    AccurateDiscrete(const Simulation& model, std::size_t n)
        : DiscreteEquations(Discretization::Accurate, n),
          k_(AccurateModel::Of(model, static_cast<std::int32_t>(n))),
          scale_(k_.h / (2.0L * k_.eps)),
          inverseH_(1.0L / k_.h),
          inverseOneMinusSlope_(1.0L / (1.0L - k_.slope)),
          edges_(n, EdgeFlux{}),
          density_(n, 0.0L),
          densitySlope_(n, 0.0L) {}

    long double PolarizationLimit() const override { return k_.prmax; }
    // Each edge reads its two points only: the flux balance of point i reaches V[i-1 .. i+1].
    int DiagonalsBelow() const override { return 1; }
    int DiagonalsAbove() const override { return 1; }

    void SetEnds(long double left, std::vector<long double>& v) const override {
        v[0] = left;
        v[v.size() - 1] = 0.0L;  // the ohmic back contact at the neutral bulk
    }
    long double FarEndFollowsContact() const override { return 0.0L; }

    long double Evaluate(const long double* v, long double* f, long double& squares) override {
        const std::size_t n = Points();
        for (std::size_t i = 0; i < n; ++i) {
            density_[i] = k_.ChargeDensity(v[i], &densitySlope_[i]);
        }
        for (std::size_t e = 0; e + 1 < n; ++e) {
            edges_[e] = Edge(v, e, Rounding(), density_.data(), densitySlope_.data());
        }
        ResidualTally tally;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            f[i] = scale_ * ((edges_[i].d - edges_[i - 1].d) - k_.h * density_[i]);
            tally.Add(f[i]);
        }
        squares = tally.squares;
        return tally.Largest();
    }

    void Differentiate(const long double*, EquationBand& band) const override {
        const std::size_t n = Points();
        band.Clear();
        for (std::size_t i = 1; i + 1 < n; ++i) {
            band.Add(i, i,
                     scale_ * (edges_[i].byLeft - edges_[i - 1].byRight - k_.h * densitySlope_[i]));
            band.Add(i, i + 1, scale_ * edges_[i].byRight);
            band.Add(i, i - 1, -scale_ * edges_[i - 1].byLeft);
        }
    }

    bool RoundingMatters(const long double* v, long double width) const override {
        if (!k_.ferroelectric) {
            return false;
        }
        for (std::size_t e = 0; e + 1 < Points(); ++e) {
            const EdgeFlux edge = Edge(v, e, 0.0L);
            const long double half = HalfWidth(v, e, nullptr, nullptr);
            const long double low = k_.slope * (edge.d - half);
            const long double high = k_.slope * (edge.d + half);
            for (const long double corner : {-k_.prmax, k_.prmax}) {
                const bool inside = low <= corner && corner <= high;
                if (!inside && corner > low - width && corner < high + width) {
                    return true;
                }
            }
        }
        return false;
    }

    ContactCharge Contact(const long double* v, long double* gradient) const override {
        const EdgeFlux first = Edge(v, 0, 0.0L);
        long double d0 = 0;
        long double dMiddle = 0;
        const long double middle = (v[0] + v[1]) * 0.5L;
        const long double charge =
            (k_.h * 0.25L) * (k_.ChargeDensity(v[0], &d0) + k_.ChargeDensity(middle, &dMiddle));
        ContactCharge contact;
        contact.sigma = first.d - charge;
        contact.field = ContactFieldOf(contact.sigma, k_.eps, k_.prmax, k_.ecmax, k_.ferroelectric);
        if (gradient != nullptr) {
            gradient[0] = first.byLeft - (k_.h * 0.25L) * (d0 + 0.5L * dMiddle);
            gradient[1] = first.byRight - (k_.h * 0.25L) * (0.5L * dMiddle);
            gradient[2] = 0;
        }
        return contact;
    }

    void FillProfiles(const long double* v, Simulation& solved) const override {
        const std::size_t n = Points();
        solved.NumberOfPoints = static_cast<std::int32_t>(n);
        solved.Voltage.assign(v, v + n);
        solved.Distance.assign(n, 0.0L);
        solved.RemanentPolarization.assign(n, 0.0L);
        solved.CoerciveField.assign(n, 0.0L);
        solved.Field.assign(n, 0.0L);
        for (std::size_t i = 0; i < n; ++i) {
            solved.Distance[i] = static_cast<long double>(i) * k_.h;
        }
        for (std::size_t e = 0; e + 1 < n; ++e) {
            solved.Field[e] = (v[e + 1] - v[e]) / k_.h;
            if (k_.ferroelectric) {
                solved.RemanentPolarization[e] = Edge(v, e, 0.0L).polarization;
                const long double field = solved.Field[e];
                solved.CoerciveField[e] =
                    field > k_.ecmax ? k_.ecmax : (field < -k_.ecmax ? -k_.ecmax : field);
            }
        }
        solved.Field[n - 1] = solved.Field[n - 2];
        solved.RemanentPolarization[n - 1] = solved.RemanentPolarization[n - 2];
        solved.CoerciveField[n - 1] = solved.CoerciveField[n - 2];
    }

private:
    // Half the change of the displacement across cell e, |rho| h / 2 with rho the charge density
    // at the cell's middle (the mean of its two points'), and its derivatives by V[e], V[e+1].
    long double HalfWidth(const long double* v, std::size_t e, long double* byLeft,
                          long double* byRight) const {
        long double slopeLeft = 0;
        long double slopeRight = 0;
        const long double rho =
            (k_.ChargeDensity(v[e], &slopeLeft) + k_.ChargeDensity(v[e + 1], &slopeRight)) * 0.5L;
        return HalfWidthOf(rho, slopeLeft, slopeRight, byLeft, byRight);
    }

    long double HalfWidthOf(long double rho, long double slopeLeft, long double slopeRight,
                            long double* byLeft, long double* byRight) const {
        const long double sign = rho < 0 ? -1.0L : 1.0L;
        if (byLeft != nullptr) {
            *byLeft = sign * slopeLeft * k_.h * 0.25L;
            *byRight = sign * slopeRight * k_.h * 0.25L;
        }
        return std::fabs(rho) * k_.h * 0.5L;
    }

    // The displacement through edge e. The potential difference fixes the cell's mean field e;
    // across the cell the displacement changes by the cell's charge (dD/dx = rho), linearly where
    // the charge is uniform, and the field follows it through E(D) = (D - P(D)) / eps, P(D) the
    // polarization at that displacement, kD limited to +-Prmax with k = chi / (eps + chi). So D of
    // the edge's middle solves eps e = D - mean P over [D - w, D + w], w the half change: the
    // cell's series response, which makes the scheme second order where the clamp's corner lies
    // inside a cell (a mean of P over a linear field would add the cell's two permittivities where
    // they act in series). The mean is P's exact one (MeanOfClamp), the equation monotone in D;
    // It is solved in closed form piece by piece. `rounding` widens the mean on both sides.
    EdgeFlux Edge(const long double* v, std::size_t e, long double rounding,
                  const long double* density = nullptr,
                  const long double* densitySlope = nullptr) const {
        EdgeFlux edge;
        const long double inverse = inverseH_;
        const long double field = -(v[e + 1] - v[e]) * inverse;
        if (!k_.ferroelectric) {
            edge.d = k_.eps * field;
            edge.byLeft = k_.eps * inverse;
            edge.byRight = -k_.eps * inverse;
            return edge;
        }
        long double halfByLeft = 0;
        long double halfByRight = 0;
        const long double half =
            density != nullptr ? HalfWidthOf((density[e] + density[e + 1]) * 0.5L, densitySlope[e],
                                             densitySlope[e + 1], &halfByLeft, &halfByRight)
                               : HalfWidth(v, e, &halfByLeft, &halfByRight);
        const long double target = k_.eps * field;
        const MeanField solution = DisplacementForMeanField(
            target, k_.slope * half + rounding, k_.slope, inverseOneMinusSlope_, k_.prmax);
        const long double d = solution.d;
        const ClampMean& mean = solution.mean;
        const long double slope = 1.0L - k_.slope * (mean.da + mean.db);
        edge.d = d;
        edge.polarization = mean.value;
        // Implicit derivatives: d D / d e = eps / slope, d D / d w = k (db - da) / slope.
        const long double byField = k_.eps / slope;
        const long double byHalf = k_.slope * (mean.db - mean.da) / slope;
        edge.byLeft = byField * inverse + byHalf * halfByLeft;
        edge.byRight = -byField * inverse + byHalf * halfByRight;
        return edge;
    }

    AccurateModel k_;
    long double scale_;  // h / (2 eps): the flux balance in volts, as the relaxation's F reads
    long double inverseH_;
    long double inverseOneMinusSlope_;
    std::vector<EdgeFlux> edges_;
    std::vector<long double> density_;
    std::vector<long double> densitySlope_;
};

}  // namespace

std::unique_ptr<DiscreteEquations> RelaxationEquations(const Simulation& model) {
    return std::make_unique<RelaxationDiscrete>(model, static_cast<std::size_t>(model.CheckMesh()));
}

std::unique_ptr<DiscreteEquations> AccurateEquations(const Simulation& model,
                                                     std::int32_t meshPoints) {
    if (meshPoints < kFewestAccuratePoints) {
        throw SolverError("The accurate model needs at least " +
                          std::to_string(kFewestAccuratePoints) + " mesh points, not " +
                          std::to_string(meshPoints) + ".");
    }
    return std::make_unique<AccurateDiscrete>(model, static_cast<std::size_t>(meshPoints));
}
