#include "engine/Analytic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>

#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "engine/SolutionMeasures.h"
#include "service/Conditions.h"
#include "support/PreparedModel.h"

namespace {

// An ordinary semiconductor (Prmax = Ecmax = 0) at 300 K, meshed at a tenth of its Debye length
// sqrt(eps kT / (q^2 N)) or finer.
struct Device {
    const char* name;
    const char* type;
    long double dopants;  // cm^-3
    long double bias;     // V
    long double thicknessNm;
    long double spacingNm;
};

void PrintTo(const Device& device, std::ostream* os) {
    *os << device.name;
}

Simulation Prepared(const Device& d) {
    return PreparedModel({.type = d.type,
                          .thicknessNm = d.thicknessNm,
                          .spacingNm = d.spacingNm,
                          .dielectric = 10,
                          .dopants = d.dopants,
                          .applied = d.bias,
                          .maxVoltageStep = 0.001L,
                          .maxPolarizationStep = 0.01L});
}

// The accurate model on the device's spacing.
ConvergedSettings SettingsFor(const Device& d) {
    ConvergedSettings settings;
    settings.meshPoints =
        static_cast<std::int32_t>(std::lround(static_cast<double>(d.thicknessNm / d.spacingNm))) +
        1;
    return settings;
}

Simulation Solved(const Device& d) {
    Simulation m = Prepared(d);
    SilentProgress silent;
    SolveConverged(m, silent, SettingsFor(d));
    return m;
}

CvPoint CapacitanceOf(Simulation& model, const Device& d) {
    SilentProgress silent;
    return CapacitanceAt(model, d.bias, silent, SettingsFor(d));
}

// Layers several depletion widths and many Debye lengths thick, so the bulk is neutral.
const Device kThick[] = {
    {"PType1e17At0V", "p-type", 1e17L, 0, 1000, 1},
    {"PType1e17At2V", "p-type", 1e17L, 2, 1000, 1},
    {"PType1e16At1V", "p-type", 1e16L, 1, 2000, 2},
    {"NType1e17At1V", "n-type", 1e17L, 1, 1000, 1},
    {"NType1e18Forward", "n-type", 1e18L, -0.4L, 500, 0.25L},
    {"NType1e16At0V", "n-type", 1e16L, 0, 2000, 2},
};

// The error of the depletion approximation. With the majority carriers, u = |V| q / kT obeys
// u'^2 = 2 (u - 1 + e^-u) / Ld^2 from the neutral bulk, Ld the Debye length. Its solution reaches
// each level u sooner than the curve u'^2 = 2 (u - 1) / Ld^2 through the same contact value (the
// integrand of x(u) is smaller), which is kT/q + (|V0| - kT/q) (1 - x/W)^2 up to W, at most kT/q
// there; and later than the curve u'^2 = 2 u / Ld^2, the parabola |V0| (1 - x/W0)^2 with the
// wider W0 = sqrt(2 eps |V0| / (q N)), which lies above |V0| (1 - x/W)^2. So, with D the depletion
// profile,
//   0 <= |V| - |D| <= kT/q (1 - (1 - x/W)^2) for x < W,  0 <= |V| - |D| <= kT/q beyond.
// The discrete model at a tenth of the Debye length is within a small fraction of kT/q of the
// continuum (in these rows the bound holds to rounding), hence a small margin.
constexpr long double kMeshMargin = 0.01L;  // in units of kT/q

class DepletionProfile : public ::testing::TestWithParam<Device> {};

TEST_P(DepletionProfile, LiesWithinKTOverQOfTheConvergedSolution) {
    const Simulation model = Solved(GetParam());
    const Profile depletion = DepletionApproximationProfile(model);
    const Profile& v = model.Voltage;
    ASSERT_EQ(depletion.size(), v.size());
    EXPECT_EQ(depletion.front(), v.front());
    EXPECT_EQ(depletion.front(), model.LeftBoundaryVoltage());
    EXPECT_EQ(depletion.back(), v.back());

    const long double vt = 1.0L / model.InverseThermalVoltage;
    const long double w = DepletionWidth(model, model.AppliedVoltage);
    ASSERT_LT(w, model.Distance.back() / 2);
    const long double sign = model.IsPType() ? 1.0L : -1.0L;
    long double largest = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const long double x = model.Distance[i];
        const long double left = 1.0L - x / w;
        const long double bound = x < w ? vt * (1.0L - left * left) : vt;
        const long double error = sign * (v[i] - depletion[i]);
        ASSERT_GE(sign * depletion[i], 0.0L) << "at point " << i;
        ASSERT_GE(error, -kMeshMargin * vt) << "at point " << i;
        ASSERT_LE(error, bound + kMeshMargin * vt) << "at point " << i;
        largest = std::max(largest, error);
    }
    // The bound is reached in earnest near the edge: the carriers' tail is what it describes.
    EXPECT_GT(largest, 0.5L * vt);
}

INSTANTIATE_TEST_SUITE_P(Devices, DepletionProfile, ::testing::ValuesIn(kThick),
                         [](const ::testing::TestParamInfo<Device>& param) {
                             return std::string(param.param.name);
                         });

// C = A eps / W against the converged solve's capacitance, within the 0.5 % the closed forms of
// CapacitanceVoltageTest allow: the kT/q term makes W exact up to terms in e^(-(Vbi + Va) q / kT).
class DepletionCapacitance : public ::testing::TestWithParam<Device> {};

TEST_P(DepletionCapacitance, AgreesWithTheConvergedCapacitance) {
    Simulation model = Prepared(GetParam());
    const long double closed = ClosedFormCapacitance(model, GetParam().bias);
    const CvPoint point = CapacitanceOf(model, GetParam());
    EXPECT_LT(std::fabs(closed / point.capacitance - 1.0L), 0.005L);
    EXPECT_LT(std::fabs(DepletionWidth(model, GetParam().bias) / point.capacitanceWidth - 1.0L),
              0.005L);
}

INSTANTIATE_TEST_SUITE_P(Devices, DepletionCapacitance, ::testing::ValuesIn(kThick),
                         [](const ::testing::TestParamInfo<Device>& param) {
                             return std::string(param.param.name);
                         });

// Layers thinner than W, depleted through: the closed form is the uniform charge between the two
// pinned potentials. With D that profile and V the solution, eps (V - D)'' = -q N e^(-|V| q/kT)
// (p-type; n-type mirrored) with V - D = 0 at both ends: V - D is concave, so |V| >= |D|. The
// carriers are there only where |V| is within a few kT/q of 0, a distance d = (kT/q) / |E(L)|
// before the far side, E(L) the field the uniform charge leaves there. Their charge, at most
// q N d per area, moves the potential by about q N d^2 / eps, a fraction q N (kT/q) / (eps E(L)^2)
// of kT/q, and the charge's centroid by d, so C differs from A eps / L by about d / L. The tests
// allow twice the first estimate and the second as it is.
const Device kThin[] = {
    {"PType1e16DepletedThrough", "p-type", 1e16L, 1, 200, 1},
    {"NType1e16DepletedThrough", "n-type", 1e16L, 0.5L, 150, 0.5L},
};

class DepletedThrough : public ::testing::TestWithParam<Device> {};

TEST_P(DepletedThrough, IsTheUniformChargeBetweenThePinnedPotentials) {
    const Simulation model = Solved(GetParam());
    const Profile depletion = DepletionApproximationProfile(model);
    const Profile& v = model.Voltage;
    ASSERT_EQ(depletion.size(), v.size());
    EXPECT_EQ(depletion.front(), v.front());
    EXPECT_EQ(depletion.back(), v.back());
    const long double depth = model.Distance.back();
    EXPECT_NEAR(static_cast<double>(depth / model.Thickness), 1.0, 1e-15);
    ASSERT_GT(DepletionWidth(model, model.AppliedVoltage), depth);

    const long double vt = 1.0L / model.InverseThermalVoltage;
    const long double q = ElementaryCharge;
    const long double n = std::fabs(model.DensityOfDopants);
    const long double eps = model.Permittivity;
    const long double sign = model.IsPType() ? 1.0L : -1.0L;
    const long double drop = sign * (v.front() - v.back());
    const long double farField = (drop - q * n * depth * depth / (2.0L * eps)) / depth;
    ASSERT_GT(farField, 0.0L) << "the uniform charge must leave a field at the far side";
    const long double tolerance = 2.0L * q * n * vt / (eps * farField * farField);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const long double error = sign * (v[i] - depletion[i]) / vt;
        ASSERT_GE(error, -1e-12L) << "at point " << i;
        ASSERT_LE(error, tolerance) << "at point " << i;
    }

    Simulation fresh = Prepared(GetParam());
    const long double closed = ClosedFormCapacitance(fresh, GetParam().bias);
    EXPECT_EQ(closed, fresh.ElectrodeArea * eps / fresh.Thickness);
    const CvPoint point = CapacitanceOf(fresh, GetParam());
    EXPECT_TRUE(point.depletedThrough);
    EXPECT_LT(std::fabs(closed / point.capacitance - 1.0L), vt / farField / depth);
}

INSTANTIATE_TEST_SUITE_P(Devices, DepletedThrough, ::testing::ValuesIn(kThin),
                         [](const ::testing::TestParamInfo<Device>& param) {
                             return std::string(param.param.name);
                         });

// A ferroelectric layer: the closed forms with the saturating polarization against the accurate
// model, at biases where the contact is saturated (the defaults), where it is not (a coercive
// field of 1000 kV/cm), and in an n-type layer. The capacitance agrees within 0.5 % as the
// semiconductor's does, and the potential stays within kT/q of the solution at every point but
// near the depletion edge, where the carriers' tail is what the kT/q term stands for.
TEST(DepletionApproximation, FollowsTheSaturatingPolarizationOfAFerroelectricLayer) {
    struct Case {
        const char* name;
        const char* type;
        long double ecmax;  // kV/cm
        long double bias;
    };
    for (const Case& c :
         {Case{"SaturatedAt0V", "p-type", 100, 0}, Case{"SaturatedAt2V", "p-type", 100, 2},
          Case{"UnsaturatedAt1V", "p-type", 1000, 1}, Case{"NTypeAt1V", "n-type", 100, 1}}) {
        SCOPED_TRACE(c.name);
        Simulation model = PreparedModel({.type = c.type,
                                          .dielectric = 100,
                                          .prmax = 10,
                                          .ecmax = c.ecmax,
                                          .dopants = 5e18L,
                                          .applied = c.bias});
        SilentProgress silent;
        const CvPoint point = CapacitanceAt(model, c.bias, silent);
        const long double closed = ClosedFormCapacitance(model, c.bias);
        EXPECT_LT(std::fabs(closed / point.capacitance - 1.0L), 0.005L);
        // The semiconductor's form of the same permittivity is far off: the polarization counts.
        Simulation plain = model;
        plain.MaxRemanentPolarization = 0;
        EXPECT_GT(std::fabs(ClosedFormCapacitance(plain, c.bias) / point.capacitance - 1.0L), 0.1L);

        const Profile depletion = DepletionApproximationProfile(model);
        const long double vt = 1.0L / model.InverseThermalVoltage;
        const long double width = DepletionWidth(model, c.bias);
        ASSERT_EQ(depletion.size(), model.Voltage.size());
        EXPECT_EQ(depletion.front(), model.Voltage.front());
        for (std::size_t i = 0; i < depletion.size(); ++i) {
            if (std::fabs(model.Distance[i] - width) > 5 * DebyeLength(model)) {
                ASSERT_LT(std::fabs(depletion[i] - model.Voltage[i]), 1.5L * vt) << i;
            }
        }
    }
}

// W^2 = 2 eps (Vbi + Va - kT/q) / (q N): W grows as the square root of the band bending less kT/q,
// C^-2 = W^2 / (A eps)^2 is linear in the bias with slope 2 / (q eps N A^2) and crosses 0 at
// Va = kT/q - Vbi, where the depletion layer vanishes; from there on there is no closed form.
TEST(DepletionApproximation, WidthAndInverseSquareCapacitanceFollowTheBias) {
    for (const char* type : {"p-type", "n-type"}) {
        SCOPED_TRACE(type);
        const Simulation model = Prepared({"Thick", type, 1e17L, 0, 1000, 1});
        const long double q = ElementaryCharge;
        const long double n = std::fabs(model.DensityOfDopants);
        const long double eps = model.Permittivity;
        const long double area = model.ElectrodeArea;
        const long double vt = 1.0L / model.InverseThermalVoltage;
        const long double slope = 2.0L / (q * eps * n * area * area);

        long double previousWidth = 0;
        long double previousInverse = 0;
        long double previousBias = 0;
        for (const long double bias : {-0.9L, -0.5L, 0.0L, 0.5L, 2.0L, 5.0L}) {
            SCOPED_TRACE(static_cast<double>(bias));
            const long double width = DepletionWidth(model, bias);
            const long double drop = model.BuiltInPotential + bias - vt;
            EXPECT_NEAR(static_cast<double>(width * width / drop),
                        static_cast<double>(slope) * static_cast<double>(eps) *
                            static_cast<double>(eps) * static_cast<double>(area) *
                            static_cast<double>(area),
                        1e-14 * static_cast<double>(width * width / drop));
            const long double c = ClosedFormCapacitance(model, bias);
            EXPECT_EQ(c, area * eps / width);
            const long double inverse = 1.0L / (c * c);
            EXPECT_LT(std::fabs(inverse / (slope * drop) - 1.0L), 1e-15L);
            if (previousWidth > 0) {
                EXPECT_GT(width, previousWidth);
                EXPECT_LT(
                    std::fabs((inverse - previousInverse) / (bias - previousBias) / slope - 1.0L),
                    1e-12L);
            }
            previousWidth = width;
            previousInverse = inverse;
            previousBias = bias;
        }
        // Far above kT/q, four times the band bending is twice the width.
        EXPECT_NEAR(static_cast<double>(DepletionWidth(model, 4.0L * 50 - model.BuiltInPotential) /
                                        DepletionWidth(model, 50 - model.BuiltInPotential)),
                    2.0, 1e-3);

        // No depletion at or beyond the flat band less kT/q: NaN, and a profile of NaN.
        for (const long double bias : {vt - model.BuiltInPotential - 1e-9L, -1.0L, -3.0L}) {
            EXPECT_TRUE(std::isnan(DepletionWidth(model, bias)));
            EXPECT_TRUE(std::isnan(ClosedFormCapacitance(model, bias)));
            Simulation meshed = model;
            meshed.AppliedVoltage = bias;
            meshed.InitializeProfiles();
            const Profile profile = DepletionApproximationProfile(meshed);
            ASSERT_EQ(profile.size(), meshed.Distance.size());
            EXPECT_TRUE(std::all_of(profile.begin(), profile.end(),
                                    [](long double value) { return std::isnan(value); }));
        }
        EXPECT_FALSE(std::isnan(ClosedFormCapacitance(model, vt - model.BuiltInPotential + 1e-6L)));
    }
}

}  // namespace
