// The discrete models as written once in DiscreteModel.h: the relaxation's point formulas against
// the arithmetic written out by hand, the polarization's mean, and every derivative the converged
// solve and the capacitance take against finite differences of the equations themselves.

#include "engine/DiscreteModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ConvergedSolve.h"
#include "engine/PlainRelaxation.h"
#include "support/CsvText.h"
#include "support/PreparedModel.h"

namespace {

// The mean of clamp(u, +-limit) over [a, b] by the midpoint rule on a fine grid.
long double NumericMean(long double a, long double b, long double limit) {
    const int steps = 200000;
    long double sum = 0;
    for (int i = 0; i < steps; ++i) {
        const long double u = a + (b - a) * (static_cast<long double>(i) + 0.5L) / steps;
        sum += std::clamp(u, -limit, limit);
    }
    return sum / steps;
}

TEST(MeanOfClamp, IsTheMeanOfTheRuleAndItsDerivativesTheMeansSlopes) {
    struct Interval {
        long double a;
        long double b;
    };
    const long double limit = 0.1L;
    for (const Interval& i :
         {Interval{-0.05L, 0.07L}, Interval{0.05L, 0.3L}, Interval{-0.4L, -0.02L},
          Interval{-0.3L, 0.25L}, Interval{0.2L, 0.5L}, Interval{-0.5L, -0.2L},
          Interval{0.0999L, 0.1001L}, Interval{-0.1001L, 0.1002L}}) {
        SCOPED_TRACE(static_cast<double>(i.a));
        const ClampMean mean = MeanOfClamp(i.a, i.b, limit);
        EXPECT_NEAR(static_cast<double>(mean.value),
                    static_cast<double>(NumericMean(i.a, i.b, limit)), 1e-9);
        const long double h = 1e-7L;
        const long double da =
            (MeanOfClamp(i.a + h, i.b, limit).value - MeanOfClamp(i.a - h, i.b, limit).value) /
            (2 * h);
        const long double db =
            (MeanOfClamp(i.a, i.b + h, limit).value - MeanOfClamp(i.a, i.b - h, limit).value) /
            (2 * h);
        EXPECT_NEAR(static_cast<double>(mean.da), static_cast<double>(da), 1e-7);
        EXPECT_NEAR(static_cast<double>(mean.db), static_cast<double>(db), 1e-7);
    }
    // A point is the rule itself, exactly, with the rule's slope split over both ends; a NaN
    // passes through as the rule lets it.
    EXPECT_EQ(MeanOfClamp(0.03L, 0.03L, limit).value, 0.03L);
    EXPECT_EQ(MeanOfClamp(0.03L, 0.03L, limit).da + MeanOfClamp(0.03L, 0.03L, limit).db, 1.0L);
    EXPECT_EQ(MeanOfClamp(0.3L, 0.3L, limit).value, limit);
    EXPECT_EQ(MeanOfClamp(-0.3L, -0.3L, limit).value, -limit);
    EXPECT_EQ(MeanOfClamp(0.3L, 0.3L, limit).db, 0.0L);
    EXPECT_TRUE(std::isnan(MeanOfClamp(std::nanl(""), std::nanl(""), limit).value));
    // A short interval across a corner keeps its exactness: no cancellation.
    const ClampMean across = MeanOfClamp(limit - 1e-15L, limit + 1e-15L, limit);
    EXPECT_NEAR(static_cast<double>((limit - across.value) / 1e-15L), 0.25, 1e-3);
}

// One sweep of the plain loop on a five-point ferroelectric model, against the relaxation's
// formulas written out here operation by operation: a change of the model's description shows
// here, not only as a difference between the fast and the plain loop, which share it.
TEST(RelaxationModel, OneSweepIsTheProgramsArithmetic) {
    Simulation m = PreparedModel({.thicknessNm = 5,
                                  .spacingNm = 1,
                                  .prmax = 10,
                                  .ecmax = 100,
                                  .dopants = 5e18L,
                                  .builtIn = 1,
                                  .maxVoltageStep = 0.3L,
                                  .maxPolarizationStep = 1});
    m.InitializeProfiles();
    ASSERT_EQ(m.NumberOfPoints, 5);
    m.RemanentPolarization = {0.02L, -0.01L, 0.03L, 0.05L, 0.05L};
    const Profile v0 = m.Voltage;
    const Profile p0 = m.RemanentPolarization;
    Simulation swept = m;
    PlainRelaxationSweep(swept);

    const long double q = ElementaryCharge;
    const long double dx = m.IncrementOfDistance;
    const long double eps = m.Permittivity;
    const long double beta = m.InverseThermalVoltage;
    const long double prmax = m.MaxRemanentPolarization;
    const long double ecmax = m.MaxCoerciveField;
    Profile v = v0;
    for (int i = 1; i <= 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const long double s = 1.0L - std::exp(static_cast<double>(-v[k] * beta));
        const long double rho = s * (((dx * q) * dx) * m.DensityOfDopants) / eps;
        const long double pol = (p0[k + 1] - p0[k - 1]) * dx / eps * 0.5L;
        const long double c = (v[k - 1] + v[k + 1] + rho - pol) * 0.5L;
        const long double delta = c - v[k];
        v[k] = std::fabs(delta) < m.MaxIncrementOfVoltage
                   ? c
                   : (delta > 0 ? v[k] + m.MaxIncrementOfVoltage : v[k] - m.MaxIncrementOfVoltage);
    }
    Profile p = p0;
    for (std::size_t j = 0; j < 4; ++j) {
        const long double cp = (v[j + 1] - v[j]) * (-prmax) / dx / ecmax;
        const long double step = m.MaxIncrementOfRemanentPolarization;
        const long double dp = cp - p[j];
        p[j] = std::fabs(dp) < step ? cp : (dp >= 0 ? p[j] + step : p[j] - step);
        p[j] = std::clamp(p[j], -prmax, prmax);
    }
    p[4] = p[3];
    EXPECT_TRUE(SameBits(swept.Voltage, v));
    EXPECT_TRUE(SameBits(swept.RemanentPolarization, p));
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_TRUE(SameBits(swept.Field[j], (v[j + 1] - v[j]) / dx)) << j;
    }
    // Not a trivial case: the step limits clipped some of these updates and let others through.
    EXPECT_NE(swept.Voltage, v0);
}

struct Layer {
    const char* name;
    Discretization discretization;
    long double prmax;  // microC/cm^2
    long double ecmax;  // kV/cm
    const char* type = "p-type";
    long double dielectric = 100;
};

std::string NameOf(const Layer& layer) {
    return std::string(layer.name) +
           (layer.discretization == Discretization::Accurate ? "Accurate" : "Relaxation");
}

// A model with its converged solution moved off it a little, where the equations' derivatives are
// checked: every regime of the polarization rule (saturated, linear, cells with a corner inside)
// and of the carriers appears on the profile.
struct Perturbed {
    Simulation model;
    std::unique_ptr<DiscreteEquations> equations;
    std::vector<long double> v;
};

Perturbed PerturbedSolution(const Layer& layer) {
    Perturbed p;
    p.model = PreparedModel({.type = layer.type,
                             .thicknessNm = 200,
                             .dielectric = layer.dielectric,
                             .prmax = layer.prmax,
                             .ecmax = layer.ecmax,
                             .dopants = 5e18L,
                             .applied = 0.5L});
    ConvergedSettings settings;
    settings.discretization = layer.discretization;
    settings.meshPoints = 201;
    ConvergedSolver solver(p.model, settings);
    SilentProgress silent;
    NewtonOutcome outcome;
    solver.SolveCold(p.model.LeftBoundaryVoltage(), silent, outcome);
    p.v = solver.Potential();
    for (std::size_t i = 1; i + 1 < p.v.size(); ++i) {
        p.v[i] *= 1.0L + 1e-4L * std::sin(static_cast<long double>(i));
    }
    p.equations = layer.discretization == Discretization::Accurate
                      ? AccurateEquations(p.model, settings.meshPoints)
                      : RelaxationEquations(p.model);
    return p;
}

class Derivatives : public ::testing::TestWithParam<Layer> {};

// dF_i / dV_j from the band against central differences of F, over every point the row reaches
// and the two beyond it (which must be 0), the fixed end points included.
TEST_P(Derivatives, JacobianIsTheEquationsDerivative) {
    Perturbed p = PerturbedSolution(GetParam());
    DiscreteEquations& eq = *p.equations;
    const std::size_t n = p.v.size();
    std::vector<long double> f(n, 0.0L);
    std::vector<long double> up(n, 0.0L);
    std::vector<long double> down(n, 0.0L);
    long double squares = 0;
    eq.Evaluate(p.v.data(), f.data(), squares);
    EquationBand band(n);
    eq.Differentiate(p.v.data(), band);
    long double largestEntry = 0;
    long double worst = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const long double h = 1e-7L;
        std::vector<long double> w = p.v;
        w[j] += h;
        eq.Evaluate(w.data(), up.data(), squares);
        w[j] = p.v[j] - h;
        eq.Evaluate(w.data(), down.data(), squares);
        for (std::size_t i = j > 3 ? j - 3 : 1; i + 1 < n && i <= j + 3; ++i) {
            const long double difference = (up[i] - down[i]) / (2 * h);
            largestEntry = std::max(largestEntry, std::fabs(difference));
            worst = std::max(worst, std::fabs(difference - band.At(i, j)));
        }
    }
    EXPECT_GT(largestEntry, 0.5L);
    EXPECT_LT(worst, 1e-6L * largestEntry);
}

// d sigma / d V[0 .. 2] against central differences of the contact charge.
TEST_P(Derivatives, ContactGradientIsTheChargesDerivative) {
    Perturbed p = PerturbedSolution(GetParam());
    long double gradient[3] = {0, 0, 0};
    const ContactCharge contact = p.equations->Contact(p.v.data(), gradient);
    EXPECT_EQ(contact.sigma > 0, p.model.IsPType());
    for (std::size_t j = 0; j < 3; ++j) {
        const long double h = 1e-7L;
        std::vector<long double> w = p.v;
        w[j] += h;
        const long double up = p.equations->Contact(w.data()).sigma;
        w[j] = p.v[j] - h;
        const long double down = p.equations->Contact(w.data()).sigma;
        const long double difference = (up - down) / (2 * h);
        EXPECT_NEAR(static_cast<double>(gradient[j]), static_cast<double>(difference),
                    1e-6 * std::fabs(static_cast<double>(gradient[0])))
            << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, Derivatives,
    ::testing::Values(Layer{"Ferroelectric", Discretization::Accurate, 10, 100},
                      Layer{"Ferroelectric", Discretization::Relaxation, 10, 100},
                      Layer{"StronglyPolarized", Discretization::Accurate, 10, 10, "n-type", 10},
                      Layer{"Semiconductor", Discretization::Accurate, 0, 0, "n-type"},
                      Layer{"Semiconductor", Discretization::Relaxation, 0, 0}),
    [](const ::testing::TestParamInfo<Layer>& param) { return NameOf(param.param); });

// Both models conserve their flux: from the contact's charge, each cell adds its space charge, up
// to the flux through the last cell, which the test takes from the far end of the profile alone.
// With the contact not saturated (a weak field, a small bias) the polarization differs from cell
// to cell, so taking the contact's flux from the wrong cell's polarization shows.
TEST(DiscreteModels, ConserveTheFluxFromTheContactToTheFarSide) {
    for (const Discretization discretization :
         {Discretization::Accurate, Discretization::Relaxation}) {
        Simulation model = PreparedModel(
            {.thicknessNm = 200, .prmax = 1, .ecmax = 1000, .dopants = 1e18L, .builtIn = 0.3L});
        ConvergedSettings settings;
        settings.discretization = discretization;
        settings.meshPoints = 201;
        // Solved far below the default tolerance, so that the flux balance holds to rounding.
        settings.newton.tolerance = 1e-17L;
        SilentProgress silent;
        const NewtonOutcome outcome = SolveConverged(model, silent, settings);
        const std::size_t n = model.Voltage.size();
        const long double h = model.Distance[1] - model.Distance[0];
        const long double eps = model.Permittivity;
        const Profile& v = model.Voltage;
        const Profile& p = model.RemanentPolarization;
        ASSERT_LT(std::fabs(p[0]), model.MaxRemanentPolarization);
        ASSERT_GT(std::fabs(p[0] - p[1]), 1e-6L * model.MaxRemanentPolarization);
        const long double signedBeta = -model.InverseThermalVoltage;  // p-type
        const auto rho = [&](long double potential) {
            return static_cast<long double>(ElementaryCharge) * model.DensityOfDopants *
                   (1.0L - static_cast<long double>(
                               std::exp(static_cast<double>(potential * signedBeta))));
        };
        // The flux through the last cell, and the charge between it and the contact.
        long double last = 0;
        if (discretization == Discretization::Accurate) {
            last = eps * (v[n - 2] - v[n - 1]) / h + p[n - 2];
        } else {
            last = eps * (v[n - 2] - v[n - 1]) / h + (p[n - 2] + p[n - 1]) * 0.5L;
        }
        long double charge = (h * 0.25L) * (rho(v[0]) + rho((v[0] + v[1]) * 0.5L));
        for (std::size_t i = 1; i + 1 < n; ++i) {
            charge += h * rho(v[i]);
        }
        // Taking the contact's flux from P[0] alone would be off by (P[0] - P[1]) / 2.
        const long double slip = std::fabs(p[0] - p[1]) * 0.5L;
        EXPECT_LT(std::fabs(outcome.contact.sigma + charge - last), 1e-3L * slip)
            << DiscretizationName(discretization);
    }
}

}  // namespace
