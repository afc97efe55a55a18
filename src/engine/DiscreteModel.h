#pragma once

// The discrete models of the layer, each written out once: its constants, the equation of an
// interior mesh point, the polarization rule, how the field profiles follow from the potential,
// and the charge on the Schottky contact. The relaxation (its fast path and its plain loop), the
// converged solve and the capacitance all take their physics from here.
//
// Both discretize the same continuum problem: with E = -dV/dx, D = eps E + P(E) and
// dD/dx = rho(V), where rho = q Nd s(V), s = 1 - exp(-V q/kT) in a p-type layer (Nd < 0) and
// 1 - exp(V q/kT) otherwise, and in a ferroelectric layer P(E) follows E linearly with slope
// Prmax / Ecmax up to +-Prmax (0 in an ordinary semiconductor). They differ in the mesh, the far
// side and how P enters:
//
// The relaxation's model (the program's own, first order in a ferroelectric layer):
//  - mesh: N = Thickness / IncrementOfDistance points at i dx; the last point lies one spacing
//    short of the thickness and holds what the straight start line leaves there (V0 / N for a right
//    side of 0);
//  - point equation: V[i] = c_i = (((V[i-1] + V[i+1]) + rho_i) - pol_i) * 0.5 with
//    rho_i = ((1 - exp(V[i] sign beta)) ((dx q) dx) Nd) / eps (the exponential of a double) and
//    pol_i = (((P[i+1] - P[i-1]) dx) / eps) * 0.5;
//  - polarization rule: P[j] = (((V[j+1] - V[j]) (-Prmax)) / dx) / Ecmax, limited to +-Prmax,
//    P[N-1] = P[N-2];
//  - field: Field[j] = (V[j+1] - V[j]) / dx (the forward difference, +dV/dx), Field[N-1] =
//    Field[N-2]; CoerciveField is Field limited to +-Ecmax in a ferroelectric layer, else 0.
//
// The accurate model (finite volumes, second order):
//  - mesh: M points spanning the whole layer, x_i = i h with h = Thickness / (M - 1); the far
//    contact is ohmic at the neutral bulk, V[M-1] = 0;
//  - on the edge k (from point k to k + 1): the mean field e_k = -(V[k+1] - V[k]) / h and the
//    displacement D_k at the cell's middle, such that the mean over the cell of the field E(D)
//    that the displacement asks for is e_k, the displacement changing linearly across the cell
//    by its charge (dD/dx = rho, rho the mean of the two points'); P_k = D_k - eps e_k, the
//    cell's mean polarization;
//  - point equation (flux balance of the cell around point i): D_i - D_{i-1} = h rho(V[i]);
//  - profiles: Field[k] = -e_k (+dV/dx, as in the relaxation's), RemanentPolarization[k] = P_k,
//    the last point repeating the last edge.
// Taking the cell's mean field of a linearly changing displacement keeps D a smooth function of
// the potentials where the clamp's corner passes through a cell, with the cell's saturated and
// unsaturated parts acting in series as they do in the layer: the capacitance varies smoothly
// with the bias instead of in steps as one cell after the other saturates, and to second order.
//
// The contact's charge per area is the displacement at x = 0 (the free charge on the metal, not
// the bound charge -dP/dx): the flux through the first edge less the charge of the half cell
// [0, h/2], by the trapezoid rule.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Simulation.h"

// The two discretizations the converged solve offers.
enum class Discretization {
    Accurate,    // finite volumes over the whole layer (the default of the converged solve)
    Relaxation,  // the relaxation's own equations, to find its fixed point
};

// "accurate" or "relaxation", as the command line spells them.
const char* DiscretizationName(Discretization discretization);

// The mean of P = clamp(u, -limit, +limit) over u in [a, b] (a <= b), and its derivatives with
// respect to a and b; at a == b the rule itself. Exact piece by piece, without the cancellation a
// difference of antiderivatives would suffer for a short interval.
struct ClampMean {
    long double value = 0;
    long double da = 0;
    long double db = 0;
};
ClampMean MeanOfClamp(long double a, long double b, long double limit);

// The relaxation's model: its constants, taken from the model as the relaxation takes them, and
// its point formulas, in the order of operations the relaxation's results depend on.
struct RelaxationModel {
    long double beta = 0;        // q / kT
    long double signedBeta = 0;  // -beta for p-type, beta otherwise: the exponent is V signedBeta
    long double dx = 0;
    long double eps = 0;
    long double chargeTerm = 0;  // ((dx q) dx) Nd
    long double prmax = 0;
    long double negPrmax = 0;
    long double ecmax = 0;
    bool pType = false;
    bool ferroelectric = false;

    static RelaxationModel Of(const Simulation& model);

    // The argument of the carrier exponential, taken in double.
    double ExponentArgument(long double v) const { return static_cast<double>(v * signedBeta); }
    // The space-charge term rho_i from the carrier exponential.
    long double SpaceCharge(double exponential) const {
        const long double s = 1.0L - static_cast<long double>(exponential);
        return (s * chargeTerm) / eps;
    }
    // The polarization term pol_i from the polarizations on both sides of point i.
    long double PolarizationTerm(long double behind, long double ahead) const {
        return (((ahead - behind) * dx) / eps) * 0.5L;
    }
    // The potential the point equation asks for, from its neighbours and its two terms.
    long double PointUpdate(long double left, long double right, long double rho,
                            long double pol) const {
        return (((left + right) + rho) - pol) * 0.5L;
    }
    // The polarization the field between two neighbours asks for, before the limits.
    long double PolarizationCandidate(long double left, long double right) const {
        return (((right - left) * negPrmax) / dx) / ecmax;
    }
    long double LimitPolarization(long double p) const {
        if (p > prmax) {
            p = prmax;
        }
        if (p < negPrmax) {
            p = negPrmax;
        }
        return p;
    }
    long double FieldBetween(long double left, long double right) const {
        return (right - left) / dx;
    }
    long double CoerciveOf(long double field) const {
        return field > ecmax ? ecmax : (field < -ecmax ? -ecmax : field);
    }
};

// The accurate (finite-volume) model's constants for a mesh of `points` points over the layer.
struct AccurateModel {
    std::size_t points = 0;
    long double h = 0;  // Thickness / (points - 1)
    long double eps = 0;
    long double qNd = 0;         // q Nd, C/m^3, signed as Nd
    long double signedBeta = 0;  // the carrier exponent is V signedBeta
    long double prmax = 0;
    long double ecmax = 0;
    long double chi = 0;    // Prmax / Ecmax, the slope of P against E below saturation
    long double slope = 0;  // chi / (eps + chi), the slope of P against D below saturation
    bool ferroelectric = false;

    static AccurateModel Of(const Simulation& model, std::int32_t points);

    long double LimitedPolarization(long double p) const {
        return p > prmax ? prmax : (p < -prmax ? -prmax : p);
    }

    // rho(V) and its derivative, with the exponential of a double as the relaxation takes it.
    long double ChargeDensity(long double v, long double* derivative = nullptr) const;
};

// The fewest points the accurate model accepts: four cells, so that every edge has neighbours to
// take the field's slope from.
inline constexpr std::int32_t kFewestAccuratePoints = 5;

// The contact's charge per area and the field there, in SI units.
struct ContactCharge {
    long double sigma = 0;  // C/m^2, the displacement D(0): positive on a p-type layer
    long double field = 0;  // V/m, E(0) = -dV/dx at the contact, from D(0) = eps E + P(E)
};

// The field at the contact from its charge, through D = eps E + P(E) with P following E up to
// its limit as the rule has it.
long double ContactFieldOf(long double sigma, long double eps, long double prmax, long double ecmax,
                           bool ferroelectric);

// dF_i / dV_j of a model's equations, rows i (the interior points, 1 .. n-2) by columns
// j = i-2 .. i+2 over every point, the two fixed end points included; in double, for the band LU.
class EquationBand {
public:
    explicit EquationBand(std::size_t points) : points_(points), values_(5 * points, 0.0) {}
    std::size_t Points() const { return points_; }
    void Clear();
    // Adds to dF_row / dV_column; a column outside the mesh is dropped.
    void Add(std::size_t row, std::size_t column, long double value) {
        if (column < points_ && column + 2 >= row && column <= row + 2) {
            values_[5 * row + (column + 2 - row)] += static_cast<double>(value);
        }
    }
    double At(std::size_t row, std::size_t column) const {
        if (column < points_ && column + 2 >= row && column <= row + 2) {
            return values_[5 * row + (column + 2 - row)];
        }
        return 0.0;
    }

private:
    std::size_t points_;
    std::vector<double> values_;
};

// The equations of one discrete model on its mesh, in the form Newton's method and the
// capacitance need: F_i(V) = 0 at every interior point, with F in volts (the distance of V[i] from
// what its equation asks for), its derivatives, the contact's charge and the profiles.
//
// The polarization rule's corners can be rounded off for the continuation of a cold start: the
// rule is then averaged over a further `rounding` (C/m^2) on either side, which makes the
// equations smooth; 0 is the model itself.
class DiscreteEquations {
public:
    virtual ~DiscreteEquations() = default;

    Discretization Kind() const { return kind_; }
    std::size_t Points() const { return points_; }
    long double Rounding() const { return rounding_; }
    void SetRounding(long double width) { rounding_ = width; }
    // The largest polarization, the scale of the rounding; 0 in an ordinary semiconductor.
    virtual long double PolarizationLimit() const = 0;

    // How many diagonals below and above the main one the Jacobian has.
    virtual int DiagonalsBelow() const = 0;
    virtual int DiagonalsAbove() const = 0;

    // The fixed end values for a contact potential `left` (v[0] and v[n-1]; the rest untouched),
    // and how the far one moves with the contact's (d v[n-1] / d v[0]).
    virtual void SetEnds(long double left, std::vector<long double>& v) const = 0;
    virtual long double FarEndFollowsContact() const = 0;
    // The straight line between the ends: a cold start's first profile.
    void StraightLine(long double left, std::vector<long double>& v) const;

    // F at the interior points into f[1 .. n-2]; returns the largest |F_i| (infinity when any is
    // not a finite number) and the sum of their squares in `squares`.
    virtual long double Evaluate(const long double* v, long double* f, long double& squares) = 0;
    // The derivatives at v, which must be the profile Evaluate saw last.
    virtual void Differentiate(const long double* v, EquationBand& band) const = 0;
    // Whether a rounding of `width` changes the rule anywhere on this profile: if not, a solution
    // of the rounded equations solves the model itself.
    virtual bool RoundingMatters(const long double* v, long double width) const = 0;

    // The contact's charge and field; with `gradient`, also d sigma / d v[0 .. 2] (the points it
    // reads, for the exact rule).
    virtual ContactCharge Contact(const long double* v, long double* gradient = nullptr) const = 0;
    // Fills NumberOfPoints and the five profiles of `solved` from the potential v.
    virtual void FillProfiles(const long double* v, Simulation& solved) const = 0;

protected:
    DiscreteEquations(Discretization kind, std::size_t points) : kind_(kind), points_(points) {}

private:
    Discretization kind_;
    std::size_t points_;
    long double rounding_ = 0;
};

// The relaxation's equations on the relaxation's mesh (CheckMesh's number of points), and the
// accurate model's on `meshPoints` points (at least kFewestAccuratePoints).
std::unique_ptr<DiscreteEquations> RelaxationEquations(const Simulation& model);
std::unique_ptr<DiscreteEquations> AccurateEquations(const Simulation& model,
                                                     std::int32_t meshPoints);
