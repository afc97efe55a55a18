#include "engine/CapacitanceVoltage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "service/Conditions.h"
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

// The accurate model on the layer's spacing: thickness / spacing cells.
ConvergedSettings SettingsFor(const Layer& layer) {
    ConvergedSettings settings;
    settings.meshPoints = static_cast<std::int32_t>(std::lround(
                              static_cast<double>(layer.thicknessNm / layer.spacingNm))) +
                          1;
    return settings;
}

CvPoint CapacitanceOf(Simulation& model, const Layer& layer) {
    SilentProgress silent;
    return CapacitanceAt(model, layer.applied, silent, SettingsFor(layer));
}

// An ordinary semiconductor with only majority carriers, rho = q Nd (1 - e^(-V/Vt)) (p-type:
// rho = -q|Nd| (1 - e^(-V/Vt)) for V > 0). Multiplying eps V'' = -rho by V' and integrating from
// the neutral bulk (V = V' = 0) to the contact (V = psi) gives the first integral
//   Es^2 = (2 q Nd / eps) [psi - Vt (1 - e^(-psi/Vt))],
// and the contact's charge eps Es changes with psi = Vbi + Va as C/A = q Nd (1 - e^(-psi/Vt)) / Es.
// Thick layers (1000 nm, several depletion widths) and a mesh of 1 nm, a tenth of the Debye
// length sqrt(eps Vt / (q Nd)) = 12 nm at 1e17 cm^-3 and eps_r 10, keep the accurate model within
// a few parts in a hundred thousand of the continuum (the README's table).
class SemiconductorClosedForm : public ::testing::TestWithParam<Layer> {};

TEST_P(SemiconductorClosedForm, FieldAndCapacitance) {
    Simulation model = Prepared(GetParam());
    const CvPoint point = CapacitanceOf(model, GetParam());
    const long double q = ElementaryCharge;
    const long double nd = std::fabs(model.DensityOfDopants);
    const long double eps = model.Permittivity;
    const long double vt = 1.0L / model.InverseThermalVoltage;
    const long double psi = model.BuiltInPotential + GetParam().applied;
    const long double carriers = 1.0L - std::exp(-psi / vt);
    const long double es = std::sqrt((2.0L * q * nd / eps) * (psi - vt * carriers));
    const long double perArea = q * nd * carriers / es;
    const long double capacitance = point.capacitance / model.ElectrodeArea;

    EXPECT_LT(Relative(std::fabs(point.contactField), es), 1e-4L);
    EXPECT_LT(Relative(std::fabs(point.sigma), eps * es), 1e-4L);
    EXPECT_LT(Relative(capacitance, perArea), 1e-4L);
    EXPECT_LT(std::fabs(point.capacitanceError / point.capacitance), 1e-4L);
    // The signs: the contact takes the charge opposite to the depletion layer's.
    EXPECT_EQ(point.sigma > 0, model.IsPType());
    EXPECT_EQ(point.contactField > 0, model.IsPType());
    // The derived columns.
    EXPECT_EQ(point.reverseBias, GetParam().applied);
    EXPECT_EQ(model.AppliedVoltage, GetParam().applied);
    EXPECT_LE(point.residual, 1e-12L);
    EXPECT_GT(point.iterations, 0);
    EXPECT_NEAR(static_cast<double>(point.inverseSquare * point.capacitance * point.capacitance),
                1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(point.capacitanceWidth * point.capacitance /
                                    (eps * model.ElectrodeArea)),
                1.0, 1e-15);
    // The depletion edge lies where the depletion approximation's width puts it (the kT/q term
    // of the README's width stands for the carriers' tail, within a Debye length of the edge).
    if (psi > 10 * vt) {
        const long double width = std::sqrt(2.0L * eps * (psi - vt) / (q * nd));
        const long double debye = std::sqrt(eps * vt / (q * nd));
        EXPECT_LT(std::fabs(point.depletionEdge - width), debye);
        EXPECT_FALSE(point.depletedThrough);
    }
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
// psi >> Vt this is the depletion approximation with psi - Vt. The accurate model on 1 nm cells
// agrees within a few parts in a hundred thousand (the README's table).
class FerroelectricClosedForm : public ::testing::TestWithParam<Layer> {};

TEST_P(FerroelectricClosedForm, ChargeAndCapacitance) {
    Simulation model = Prepared(GetParam());
    const CvPoint point = CapacitanceOf(model, GetParam());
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
    EXPECT_LT(Relative(computed, bound), 1e-4L);
    EXPECT_LT(Relative(capacitance, perArea), 1e-4L);
    EXPECT_LT(Relative(std::fabs(point.contactField), bound / eps), 1e-4L);
    EXPECT_LE(point.residual, 1e-12L);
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
// the same slope, the crossing shifted by Prmax Ecmax / (2 q Nd). The accurate model's C is
// within a few parts in a million of the continuum's, so the fit finds Nd within 1e-6 and the
// crossing within 50 microvolts (the README's table: 1e-9 and 8 microvolts).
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
    const std::vector<CvPoint> sweep =
        SweepCapacitanceVoltage(model, c.from, c.to, 0.1L, silent, SettingsFor(c.layer));
    const MottSchottkyFit fit = FitMottSchottky(sweep, model);
    ASSERT_TRUE(fit.made) << fit.problem;
    EXPECT_EQ(fit.points, sweep.size());
    EXPECT_EQ(fit.from, c.from);
    EXPECT_EQ(fit.to, c.to);
    EXPECT_TRUE(fit.doubts.empty()) << fit.doubts.front();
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
    ::testing::Values(FitCase{Layer{"PTypeSemiconductor", "p-type"}, 0, 1, 1e-6L, 5e-5L},
                      FitCase{Layer{"NTypeSemiconductor", "n-type"}, -0.5L, 1, 1e-6L, 5e-5L},
                      FitCase{Layer{"SaturatedFerroelectric", "p-type", 0, 10, 100, 5e18L, 100,
                                    1000, 1},
                              0.5L, 2, 1e-6L, 5e-5L}),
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

    EXPECT_LT(fit.largestDeparture, 1e-15L);
    EXPECT_TRUE(fit.doubts.empty());
    EXPECT_EQ(DescribeFit(fit).rfind(
                  "Mott-Schottky fit over 4 points from 0 V to 1.25 V: density of dopants 3E17 "
                  "cm^-3, apparent built-in potential 0.8 V; 1/C^2 departs from the line by at "
                  "most ",
                  0),
              0u)
        << DescribeFit(fit);

    // A range picks the points it holds, its ends included.
    FitRange range;
    range.from = 0.3L;
    range.to = 1.25L;
    const MottSchottkyFit part = FitMottSchottky(sweep, model, range);
    EXPECT_TRUE(part.made);
    EXPECT_EQ(part.points, 3u);
    EXPECT_EQ(part.from, 0.3L);
    EXPECT_LT(Relative(part.densityOfDopants, nd), 1e-15L);

    // Where no fit can be made it says why, and the sweep is not in question.
    struct Refused {
        std::vector<CvPoint> points;
        FitRange range;
        const char* problem;
    };
    FitRange beyond;
    beyond.from = 2;
    for (const Refused& r : {Refused{{sweep[0]},
                                     {},
                                     "The Mott-Schottky fit needs at least two different reverse "
                                     "biases."},
                             Refused{{sweep[1], sweep[1]},
                                     {},
                                     "The Mott-Schottky fit needs at least two different "
                                     "reverse biases."},
                             Refused{sweep, beyond,
                                     "The Mott-Schottky fit needs at least two different reverse "
                                     "biases within its range."}}) {
        const MottSchottkyFit none = FitMottSchottky(r.points, model, r.range);
        EXPECT_FALSE(none.made);
        EXPECT_EQ(none.problem, r.problem);
        EXPECT_EQ(DescribeFit(none), r.problem);
    }
    std::vector<CvPoint> falling = sweep;
    std::swap(falling[0].inverseSquare, falling[3].inverseSquare);
    const MottSchottkyFit down = FitMottSchottky(falling, model);
    EXPECT_FALSE(down.made);
    EXPECT_EQ(
        down.problem.rfind(
            "The Mott-Schottky fit needs 1/C^2 to rise with the reverse bias; its slope is -", 0),
        0u)
        << down.problem;

    // A fit it can make but that may mislead carries its doubts: a bent 1/C^2, a point depleted
    // through.
    std::vector<CvPoint> bent = sweep;
    bent[2].inverseSquare *= 1.05L;
    const MottSchottkyFit curved = FitMottSchottky(bent, model);
    EXPECT_TRUE(curved.made);
    EXPECT_GT(curved.largestDeparture, 0.01L);
    ASSERT_EQ(curved.doubts.size(), 1u);
    EXPECT_NE(curved.doubts[0].find("departs from the fitted line by up to"), std::string::npos);
    std::vector<CvPoint> through = sweep;
    through[3].depletedThrough = true;
    const MottSchottkyFit punched = FitMottSchottky(through, model);
    ASSERT_EQ(punched.doubts.size(), 1u);
    EXPECT_EQ(punched.doubts[0],
              "The layer is depleted through at 1 of the 4 fitted points (from 1.25 V): there "
              "1/C^2 no longer measures the doping; fit below that bias.");
}

// A layer thinner than its depletion layer (100 nm at 1e16 cm^-3, eps_r 10, swept to 2 V, W = 330
// nm at 0 V): C is the geometric eps A / L at every bias and 1/C^2 is flat, so a fit would give a
// doping far off (5.6E20 cm^-3 and a built-in potential of 5000 V). Every point says it is
// depleted through, and so does the fit.
TEST(MottSchottkyFit, DoubtsAFitOverALayerDepletedThrough) {
    const Layer layer{"Thin", "p-type", 0, 0, 0, 1e16L, 10, 100, 0.1L};
    Simulation model = Prepared(layer);
    SilentProgress silent;
    const std::vector<CvPoint> sweep =
        SweepCapacitanceVoltage(model, 0, 2, 0.1L, silent, SettingsFor(layer));
    const long double geometric = model.Permittivity * model.ElectrodeArea / model.Thickness;
    for (const CvPoint& point : sweep) {
        EXPECT_TRUE(point.depletedThrough) << static_cast<double>(point.reverseBias);
        EXPECT_LE(point.depletionEdge, model.Thickness);
        EXPECT_LT(Relative(point.capacitance, geometric), 0.01L);
    }
    const MottSchottkyFit fit = FitMottSchottky(sweep, model);
    ASSERT_FALSE(fit.doubts.empty());
    EXPECT_EQ(fit.doubts[0].rfind("The layer is depleted through at 21 of the 21 fitted points", 0),
              0u)
        << fit.doubts[0];
}

// A layer that punches through part way (600 nm: W = 330 nm at 0 V, 570 nm at 2 V, a Debye
// length of 38 nm): the points whose depletion edge comes within three Debye lengths of the far
// side are marked, 1/C^2 bends off the line there, and a fit over the range below them is sound.
TEST(MottSchottkyFit, IsSoundBelowTheBiasWhereTheLayerIsDepletedThrough) {
    const Layer layer{"Thicker", "p-type", 0, 0, 0, 1e16L, 10, 600, 0.6L};
    Simulation model = Prepared(layer);
    SilentProgress silent;
    const std::vector<CvPoint> sweep =
        SweepCapacitanceVoltage(model, 0, 2, 0.1L, silent, SettingsFor(layer));
    std::size_t first = 0;
    while (first < sweep.size() && !sweep[first].depletedThrough) {
        ++first;
    }
    ASSERT_GE(first, 3u);
    ASSERT_LT(first, sweep.size());
    for (std::size_t i = first; i < sweep.size(); ++i) {
        EXPECT_TRUE(sweep[i].depletedThrough) << i;
    }
    const MottSchottkyFit whole = FitMottSchottky(sweep, model);
    ASSERT_EQ(whole.doubts.size(), 2u);
    EXPECT_NE(whole.doubts[1].find("departs from the fitted line"), std::string::npos);
    FitRange below;
    below.to = sweep[first - 1].reverseBias;
    const MottSchottkyFit sound = FitMottSchottky(sweep, model, below);
    EXPECT_TRUE(sound.made);
    EXPECT_EQ(sound.points, first);
    EXPECT_TRUE(sound.doubts.empty()) << sound.doubts.front();
    EXPECT_LT(Relative(sound.densityOfDopants, std::fabs(model.DensityOfDopants)), 0.01L);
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
    const ConvergedSettings settings = SettingsFor(layer);
    Simulation up = Prepared(layer);
    RecordingProgress upProgress;
    const std::vector<CvPoint> rising =
        SweepCapacitanceVoltage(up, 0, 0.05L, 0.02L, upProgress, settings);
    ExpectBiases(rising, {0, 0.02L, 0.04L, 0.05L});
    EXPECT_EQ(upProgress.calls, "show max4 reset step step step step close");
    EXPECT_EQ(up.AppliedVoltage, 0.05L);
    EXPECT_EQ(up.NumberOfPoints, 101);

    Simulation down = Prepared(layer);
    RecordingProgress downProgress;
    const std::vector<CvPoint> falling =
        SweepCapacitanceVoltage(down, 0.05L, 0, 0.02L, downProgress, settings);
    ExpectBiases(falling, {0.05L, 0.03L, 0.01L, 0});
    EXPECT_EQ(down.AppliedVoltage, 0);
    Simulation negative = Prepared(layer);
    SilentProgress silent;
    EXPECT_EQ(BiasesOf(SweepCapacitanceVoltage(negative, 0.05L, 0, -0.02L, silent, settings)),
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

// The capacitance is the derivative of the discrete model's contact charge: a central difference
// of converged charges at the bias +- 0.1 mV agrees with it to the difference's own error, in
// both models (the relaxation's on an ordinary semiconductor, where its equations are smooth).
TEST(CapacitanceVoltageSweep, CapacitanceIsTheDerivativeOfTheContactCharge) {
    struct Derivative {
        Layer layer;
        Discretization discretization;
    };
    for (const Derivative& c :
         {Derivative{Layer{"Ferroelectric", "p-type", 1, 10, 100, 5e18L, 100, 1000, 1},
                     Discretization::Accurate},
          Derivative{Layer{"Semiconductor", "n-type", 0.5L}, Discretization::Accurate},
          Derivative{Layer{"Semiconductor", "p-type", 0.5L}, Discretization::Relaxation}}) {
        ConvergedSettings settings = SettingsFor(c.layer);
        settings.discretization = c.discretization;
        SilentProgress silent;
        const auto at = [&](long double bias) {
            Simulation model = Prepared(c.layer);
            return CapacitanceAt(model, bias, silent, settings);
        };
        const CvPoint point = at(c.layer.applied);
        const long double delta = 1e-4L;
        const long double difference =
            std::fabs(at(c.layer.applied + delta).sigma - at(c.layer.applied - delta).sigma) /
            (2.0L * delta);
        EXPECT_LT(Relative(point.capacitance / Prepared(c.layer).ElectrodeArea, difference), 1e-6L)
            << c.layer.name;
    }
}

// Each sweep starts from a cold solve at its first bias: it gives the same bits whatever the
// model held before, a relaxation's profile, another sweep's last solution or nothing.
TEST(CapacitanceVoltageSweep, GivesTheSameBitsWhateverTheModelHeldBefore) {
    const Layer layer{"Default", "p-type", 0, 10, 100, 5e18L, 100, 300, 1};
    SilentProgress silent;
    const auto sweep = [&](Simulation model) {
        return SweepCapacitanceVoltage(model, 0, 0.2L, 0.05L, silent, SettingsFor(layer));
    };
    const Simulation fresh = Prepared(layer);
    Simulation relaxed = fresh;
    relaxed.CalculateBandBending();
    Simulation swept = fresh;
    SweepCapacitanceVoltage(swept, 0.5L, 0.1L, 0.2L, silent, SettingsFor(layer));
    swept.AppliedVoltage = fresh.AppliedVoltage;
    const std::vector<CvPoint> first = sweep(fresh);
    for (const Simulation& before : {relaxed, swept, fresh}) {
        const std::vector<CvPoint> again = sweep(before);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(again[i].capacitance, first[i].capacitance) << i;
            EXPECT_EQ(again[i].sigma, first[i].sigma) << i;
            EXPECT_EQ(again[i].iterations, first[i].iterations) << i;
        }
    }
}

// A sweep that has been asked to stop is heard at the next Newton iteration of the point it is
// at: it throws SolveCancelled, closes its report and leaves the model as it was.
TEST(CapacitanceVoltageSweep, StopsWithinAPointOnceCancelled) {
    class CancelAfter : public ProgressReport {
    public:
        void Show() override {}
        void SetMax(std::int64_t) override {}
        void Reset() override {}
        void Step() override { ++steps; }
        void Close() override { ++closes; }
        void Poll() override {
            if (steps == 2 && ++polls > 1) {
                throw SolveCancelled();
            }
        }
        int steps = 0;
        int polls = 0;
        int closes = 0;
    };
    const Layer layer{"Small", "p-type", 0, 10, 100, 5e18L, 100, 300, 3};
    Simulation model = Prepared(layer);
    const Simulation before = model;
    CancelAfter progress;
    EXPECT_THROW(SweepCapacitanceVoltage(model, 0, 1, 0.1L, progress, SettingsFor(layer)),
                 SolveCancelled);
    EXPECT_EQ(progress.steps, 2);
    EXPECT_EQ(progress.closes, 1);
    EXPECT_TRUE(model.Voltage.empty());
    EXPECT_EQ(model.AppliedVoltage, before.AppliedVoltage);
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
    // More bias points than a sweep may hold, refused by their count before any solve.
    try {
        SweepCapacitanceVoltage(model, 0, 1, 1e-5L, silent);
        ADD_FAILURE() << "a sweep of 100001 points was run";
    } catch (const SolverError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The C-V sweep would have 100001 bias points; at most 100000 are allowed: use "
                  "a larger increment of applied voltage.");
    }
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
