#include "engine/CapacitanceVoltage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "results/Conditions.h"
#include "support/PreparedModel.h"

namespace {

struct Layer {
    const char* name;
    const char* type = "p-type";
    long double applied = 0;      // V
    long double prmax = 0;        // microC/cm^2
    long double ecmax = 0;        // kV/cm
    long double dopants = 1e17L;  // cm^-3
    long double dielectric = 10;
    long double thicknessNm = 1000;
    long double spacingNm = 1;
};

void PrintTo(const Layer& layer, std::ostream* os) {
    *os << layer.name;
}

Simulation Prepared(const Layer& d) {
    return PreparedModel({.type = d.type,
                          .thicknessNm = d.thicknessNm,
                          .spacingNm = d.spacingNm,
                          .dielectric = d.dielectric,
                          .prmax = d.prmax,
                          .ecmax = d.ecmax,
                          .dopants = d.dopants,
                          .applied = d.applied,
                          .maxVoltageStep = 0.001L,
                          .maxPolarizationStep = 0.01L});
}

long double Relative(long double value, long double exact) {
    return std::fabs(value / exact - 1.0L);
}

// An ordinary semiconductor with only majority carriers, rho = q Nd (1 - e^(-V/Vt)) (p-type:
// rho = -q|Nd| (1 - e^(-V/Vt)) for V > 0). Multiplying eps V'' = -rho by V' and integrating from
// the neutral bulk (V = V' = 0) to the contact (V = psi) gives the first integral
//   Es^2 = (2 q Nd / eps) [psi - Vt (1 - e^(-psi/Vt))],
// and the contact's charge eps Es changes with psi = Vbi + Va as C/A = q Nd (1 - e^(-psi/Vt)) / Es.
// Thick layers (1000 nm, several depletion widths) and a mesh of 1 nm, a tenth of the Debye
// length sqrt(eps Vt / (q Nd)) = 12 nm at 1e17 cm^-3 and eps_r 10, keep the discrete model within
// a few parts in ten thousand of the continuum.
class SemiconductorClosedForm : public ::testing::TestWithParam<Layer> {};

TEST_P(SemiconductorClosedForm, FieldAndCapacitance) {
    Simulation model = Prepared(GetParam());
    const CvPoint point = CapacitanceAt(model, GetParam().applied);
    const long double q = ElementaryCharge;
    const long double nd = std::fabs(model.DensityOfDopants);
    const long double eps = model.Permittivity;
    const long double vt = 1.0L / model.InverseThermalVoltage;
    const long double psi = model.BuiltInPotential + GetParam().applied;
    const long double carriers = 1.0L - std::exp(-psi / vt);
    const long double es = std::sqrt((2.0L * q * nd / eps) * (psi - vt * carriers));
    const long double perArea = q * nd * carriers / es;
    const long double capacitance = point.capacitance / model.ElectrodeArea;

    EXPECT_LT(Relative(std::fabs(point.contactField), es), 0.005L);
    EXPECT_LT(Relative(std::fabs(point.sigma), eps * es), 0.005L);
    EXPECT_LT(Relative(capacitance, perArea), 0.005L);
    // The signs: the contact takes the charge opposite to the depletion layer's.
    EXPECT_EQ(point.sigma > 0, model.IsPType());
    EXPECT_EQ(point.contactField > 0, model.IsPType());
    // The derived columns.
    EXPECT_EQ(point.reverseBias, GetParam().applied);
    EXPECT_EQ(model.AppliedVoltage, GetParam().applied);
    EXPECT_LE(DiscreteResidual(model), 1e-12L);
    EXPECT_LE(point.residual, 1e-12L);
    EXPECT_GT(point.iterations, 0);
    EXPECT_NEAR(static_cast<double>(point.inverseSquare * point.capacitance * point.capacitance),
                1.0, 1e-15);
    EXPECT_NEAR(
        static_cast<double>(point.depletionWidth * point.capacitance / (eps * model.ElectrodeArea)),
        1.0, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, SemiconductorClosedForm,
    ::testing::Values(Layer{"PType0V", "p-type", 0}, Layer{"PType2V", "p-type", 2},
                      Layer{"NType1V", "n-type", 1}, Layer{"NTypeForward", "n-type", -0.6L},
                      Layer{"PTypeDenseForward", "p-type", -0.3L, 0, 0, 1e18L, 10, 500, 0.5L}),
    [](const ::testing::TestParamInfo<Layer>& param) { return std::string(param.param.name); });

// A ferroelectric layer whose field at the contact exceeds Ecmax: P = (Prmax/Ecmax) E below the
// coercive field and +-Prmax beyond. With D = eps E + P(E), Poisson's dD/dx = rho times E = -V'
// integrates to G(E0) = -integral_0^psi rho dV = q|Nd| [psi - Vt (1 - e^(-psi/Vt))], where
// G(E) = integral_0^E e dD(e) = (eps + Prmax/Ecmax) E^2 / 2 up to Ecmax and, beyond it,
// eps E^2 / 2 + Prmax Ecmax / 2. With D0 = eps E0 + Prmax in the saturated case:
//   (D0 - Prmax)^2 = 2 eps (q|Nd| (psi - Vt (1 - e^(-psi/Vt))) - Prmax Ecmax / 2),
// and differentiating in psi, C/A = dD0/dpsi = q|Nd| eps (1 - e^(-psi/Vt)) / (D0 - Prmax). At
// psi >> Vt this is the depletion approximation with psi - Vt. The mesh is a fifth of the Debye
// length of the saturated layer, so the discrete model agrees within about a percent.
class FerroelectricClosedForm : public ::testing::TestWithParam<Layer> {};

TEST_P(FerroelectricClosedForm, ChargeAndCapacitance) {
    Simulation model = Prepared(GetParam());
    const CvPoint point = CapacitanceAt(model, GetParam().applied);
    const long double q = ElementaryCharge;
    const long double nd = std::fabs(model.DensityOfDopants);
    const long double eps = model.Permittivity;
    const long double vt = 1.0L / model.InverseThermalVoltage;
    const long double prmax = model.MaxRemanentPolarization;
    const long double ecmax = model.MaxCoerciveField;
    const long double psi = model.BuiltInPotential + GetParam().applied;
    const long double carriers = 1.0L - std::exp(-psi / vt);
    const long double bound =
        std::sqrt(2.0L * eps * (q * nd * (psi - vt * carriers) - prmax * ecmax / 2.0L));
    const long double perArea = q * nd * eps * carriers / bound;
    const long double capacitance = point.capacitance / model.ElectrodeArea;
    const long double computed = std::fabs(point.sigma) - prmax;

    ASSERT_GT(std::fabs(point.contactField), ecmax) << "not saturated at the contact";
    EXPECT_EQ(std::fabs(model.RemanentPolarization[0]), prmax);
    EXPECT_LT(Relative(computed, bound), 0.02L);
    EXPECT_LT(Relative(capacitance, perArea), 0.02L);
    EXPECT_LT(Relative(std::fabs(point.contactField), bound / eps), 0.02L);
    EXPECT_LE(DiscreteResidual(model), 1e-12L);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, FerroelectricClosedForm,
    ::testing::Values(Layer{"DefaultDevice", "p-type", 0, 10, 100, 5e18L, 100, 1000, 1},
                      Layer{"DefaultDevice2V", "p-type", 2, 10, 100, 5e18L, 100, 1000, 1},
                      Layer{"NType1V", "n-type", 1, 10, 100, 5e18L, 100, 1000, 1},
                      Layer{"WeakerDoping", "p-type", 1, 5, 100, 1e18L, 100, 2000, 1}),
    [](const ::testing::TestParamInfo<Layer>& param) { return std::string(param.param.name); });

// 1/C^2 = 2 (psi - Vt) / (q Nd eps A^2) for psi >> Vt: the slope gives Nd and the line crosses 0
// at Va = Vt - Vbi. For the saturated ferroelectric, (D0 - Prmax)^2 / (q Nd eps)^2 in place of
// (eps Es)^2 / (q Nd eps)^2 gives 1/C^2 = 2 (psi - Vt - Prmax Ecmax / (2 q Nd)) / (q Nd eps A^2):
// the same slope, the crossing shifted by Prmax Ecmax / (2 q Nd).
struct FitCase {
    Layer layer;
    long double from;
    long double to;
    long double densityTolerance;  // relative
    long double builtInTolerance;  // V
};

void PrintTo(const FitCase& fitCase, std::ostream* os) {
    *os << fitCase.layer.name;
}

class MottSchottky : public ::testing::TestWithParam<FitCase> {};

TEST_P(MottSchottky, SlopeGivesTheDopingAndTheCrossingTheBuiltInPotential) {
    const FitCase& c = GetParam();
    Simulation model = Prepared(c.layer);
    SilentProgress silent;
    const std::vector<CvPoint> sweep = SweepCapacitanceVoltage(model, c.from, c.to, 0.1L, silent);
    const MottSchottkyFit fit = FitMottSchottky(sweep, model);
    const long double q = ElementaryCharge;
    const long double nd = std::fabs(model.DensityOfDopants);
    const long double shift =
        model.MaxRemanentPolarization * model.MaxCoerciveField / (2.0L * q * nd);
    const long double expected = model.BuiltInPotential - shift;
    EXPECT_LT(Relative(fit.densityOfDopants, nd), c.densityTolerance);
    EXPECT_NEAR(static_cast<double>(fit.builtInPotential), static_cast<double>(expected),
                static_cast<double>(c.builtInTolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, MottSchottky,
    ::testing::Values(FitCase{Layer{"PTypeSemiconductor", "p-type"}, 0, 1, 0.01L, 0.01L},
                      FitCase{Layer{"NTypeSemiconductor", "n-type"}, -0.5L, 1, 0.01L, 0.01L},
                      FitCase{Layer{"SaturatedFerroelectric", "p-type", 0, 10, 100, 5e18L, 100,
                                    1000, 1},
                              0.5L, 2, 0.02L, 0.02L}),
    [](const ::testing::TestParamInfo<FitCase>& param) {
        return std::string(param.param.layer.name);
    });

// The fit itself, on points that lie on a known line.
TEST(MottSchottkyFit, RecoversAKnownLine) {
    Simulation model = Prepared(Layer{"Line"});
    const long double q = ElementaryCharge;
    const long double nd = 3e23L;
    const long double builtIn = 0.8L;
    const long double vt = 1.0L / model.InverseThermalVoltage;
    const long double area = model.ElectrodeArea;
    std::vector<CvPoint> sweep;
    for (const long double bias : {0.0L, 0.3L, 0.5L, 1.25L}) {
        CvPoint point;
        point.reverseBias = bias;
        point.inverseSquare =
            2.0L * (builtIn + bias - vt) / (q * nd * model.Permittivity * area * area);
        sweep.push_back(point);
    }
    const MottSchottkyFit fit = FitMottSchottky(sweep, model);
    EXPECT_LT(Relative(fit.densityOfDopants, nd), 1e-15L);
    EXPECT_NEAR(static_cast<double>(fit.builtInPotential), 0.8, 1e-15);
    EXPECT_NEAR(static_cast<double>(-fit.intercept / fit.slope), static_cast<double>(vt - builtIn),
                1e-15);

    EXPECT_THROW(FitMottSchottky({sweep[0]}, model), SolverError);
    EXPECT_THROW(FitMottSchottky({sweep[1], sweep[1]}, model), SolverError);
    std::vector<CvPoint> falling = sweep;
    std::swap(falling[0].inverseSquare, falling[3].inverseSquare);
    EXPECT_THROW(FitMottSchottky(falling, model), SolverError);
}

class RecordingProgress : public ProgressReport {
public:
    void Show() override { calls += "show "; }
    void SetMax(std::int64_t value) override { calls += "max" + std::to_string(value) + " "; }
    void Reset() override { calls += "reset "; }
    void Step() override { calls += "step "; }
    void Close() override { calls += "close"; }
    std::string calls;
};

std::vector<long double> BiasesOf(const std::vector<CvPoint>& sweep) {
    std::vector<long double> biases;
    for (const CvPoint& point : sweep) {
        biases.push_back(point.reverseBias);
    }
    return biases;
}

// Biases from + k step are exact only up to the rounding of k step.
void ExpectBiases(const std::vector<CvPoint>& sweep, const std::vector<long double>& expected) {
    ASSERT_EQ(sweep.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(sweep[i].reverseBias), static_cast<double>(expected[i]),
                    1e-17)
            << i;
    }
    EXPECT_EQ(sweep.back().reverseBias, expected.back());
}

// Both directions on a small ferroelectric mesh (300 nm in 100 points of 3 nm): the last step is
// shortened to land on the target, the sign of the step does not matter, each point is solved
// at its own bias whichever side the sweep comes from, and the model is left at the last bias.
TEST(CapacitanceVoltageSweep, RunsInBothDirections) {
    const Layer layer{"Small", "p-type", 0, 10, 100, 5e18L, 100, 300, 3};
    Simulation up = Prepared(layer);
    RecordingProgress upProgress;
    const std::vector<CvPoint> rising = SweepCapacitanceVoltage(up, 0, 0.05L, 0.02L, upProgress);
    ExpectBiases(rising, {0, 0.02L, 0.04L, 0.05L});
    EXPECT_EQ(upProgress.calls, "show max4 reset step step step step close");
    EXPECT_EQ(up.AppliedVoltage, 0.05L);
    EXPECT_EQ(up.NumberOfPoints, 100);
    EXPECT_LE(DiscreteResidual(up), 1e-12L);

    Simulation down = Prepared(layer);
    RecordingProgress downProgress;
    const std::vector<CvPoint> falling =
        SweepCapacitanceVoltage(down, 0.05L, 0, 0.02L, downProgress);
    ExpectBiases(falling, {0.05L, 0.03L, 0.01L, 0});
    EXPECT_EQ(down.AppliedVoltage, 0);
    Simulation negative = Prepared(layer);
    SilentProgress silent;
    EXPECT_EQ(BiasesOf(SweepCapacitanceVoltage(negative, 0.05L, 0, -0.02L, silent)),
              BiasesOf(falling));

    // The same bias from either side: the same converged point.
    EXPECT_NEAR(static_cast<double>(falling.back().capacitance / rising.front().capacitance), 1.0,
                1e-9);
    EXPECT_NEAR(static_cast<double>(falling.front().capacitance / rising.back().capacitance), 1.0,
                1e-9);
    EXPECT_NEAR(static_cast<double>(falling.front().sigma / rising.back().sigma), 1.0, 1e-12);
    // Reverse bias widens the depletion layer: the capacitance falls along the rising sweep.
    for (std::size_t i = 0; i + 1 < rising.size(); ++i) {
        EXPECT_GT(rising[i].capacitance, rising[i + 1].capacitance) << i;
        EXPECT_LT(rising[i].sigma, rising[i + 1].sigma) << i;
        EXPECT_LE(rising[i].residual, 1e-12L);
    }
}

// The capacitance belongs to its bias, not to the difference step.
TEST(CapacitanceVoltageSweep, CapacitanceDoesNotDependOnTheDifferenceStep) {
    Simulation model = Prepared(Layer{"Default", "p-type", 1, 10, 100, 5e18L, 100, 1000, 1});
    const long double fine = CapacitanceAt(model, 1, 1e-3L).capacitance;
    const long double coarse = CapacitanceAt(model, 1, 4e-3L).capacitance;
    EXPECT_LT(Relative(coarse, fine), 1e-4L);
}

// A bad step or bias is refused before anything is solved; a failed point leaves the model.
TEST(CapacitanceVoltageSweep, RefusesBadStepsAndLeavesTheModelOnFailure) {
    Simulation model = Prepared(Layer{"Small", "p-type", 0, 10, 100, 5e18L, 100, 300, 3});
    const Simulation before = model;
    SilentProgress silent;
    for (const long double step : {0.0L, std::nanl(""), HUGE_VALL}) {
        EXPECT_THROW(SweepCapacitanceVoltage(model, 0, 1, step, silent), SolverError);
    }
    EXPECT_THROW(SweepCapacitanceVoltage(model, 0, std::nanl(""), 0.1L, silent), SolverError);
    EXPECT_TRUE(model.Voltage.empty());

    Simulation extreme = before;
    extreme.SetDensityOfDopants(1e27L);
    RecordingProgress progress;
    EXPECT_THROW(SweepCapacitanceVoltage(extreme, 0, 0.1L, 0.05L, progress), NewtonError);
    EXPECT_EQ(progress.calls, "show max3 reset step close");
    EXPECT_TRUE(extreme.Voltage.empty());
    EXPECT_EQ(extreme.AppliedVoltage, before.AppliedVoltage);
}

}  // namespace
