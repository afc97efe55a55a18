/*
 * Checks Simulation's setters, derived quantities and mesh construction against exact bit-level
 * expectations. Setters scale display units into SI through double factors widened to long double,
 * so getters return the argument only up to that rounding, and the dopant's sign is fixed by the
 * conduction type set before it. InitializeProfiles sizes every profile from the quotient of
 * thickness over spacing, rounded to double and then truncated. It lays a straight voltage line
 * from the left boundary and throws SolverError on meshes below two points or far too large.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Simulation.h"
#include "service/Conditions.h"

namespace {

// Exact equality holds only because the factors are double constants widened, not long double
// literals; 100 kV/cm comes out as exactly 1e7 V/m.
TEST(Setters, StoreSIUnitsThroughTheWidenedDecimalFactors) {
    Simulation m;
    m.SetThickness(1000);
    EXPECT_EQ(m.Thickness, 1000.0L * static_cast<long double>(1e-9));
    m.SetMaxRemanentPolarization(10);
    EXPECT_EQ(m.MaxRemanentPolarization, 10.0L * static_cast<long double>(0.01));
    m.SetMaxCoerciveField(100);
    EXPECT_EQ(m.MaxCoerciveField, 1e7L);
    m.SetElectrodeArea(1);
    EXPECT_EQ(m.ElectrodeArea, static_cast<long double>(1e-6));
    m.SetDielectricConstant(100);
    EXPECT_EQ(m.Permittivity, 100.0L * static_cast<long double>(8.854e-12));
    EXPECT_NEAR(static_cast<double>(m.Permittivity), 8.854e-10, 1e-24);
    m.SetMaxIncrementOfRemanentPolarization(0.01L);
    EXPECT_EQ(m.MaxIncrementOfRemanentPolarization, 0.01L * static_cast<long double>(0.01));
    m.SetBuiltInPotential(0.8L);
    m.SetAppliedVoltage(0.4L);
    m.SetRightSideVoltage(0.1L);
    m.SetMaxIncrementOfVoltage(0.001L);
    EXPECT_EQ(m.BuiltInPotential, 0.8L);
    EXPECT_EQ(m.AppliedVoltage, 0.4L);
    EXPECT_EQ(m.RightSideVoltage, 0.1L);
    EXPECT_EQ(m.GetMaxIncrementOfVoltage(), 0.001L);
}

// Setting 1 nm and reading it back gives 1 plus about 6.2e-17, because the double factor's
// rounding survives the division.
TEST(Setters, GettersReturnTheArgumentOnlyUpToTheFactorsRounding) {
    Simulation m;
    m.SetIncrementOfDistance(1);
    EXPECT_NE(m.GetIncrementOfDistance(), 1.0L);
    EXPECT_NEAR(static_cast<double>(m.GetIncrementOfDistance() - 1.0L), 6.2e-17, 0.1e-17);
    m.SetMaxIncrementOfRemanentPolarization(0.01L);
    EXPECT_NEAR(static_cast<double>(m.GetMaxIncrementOfRemanentPolarization() / 0.01L - 1.0L), 0,
                1e-16);
}

// The expected value is q/k over T, with both constants as doubles widened; at 300 K it is about
// 38.68 per volt.
TEST(Setters, TemperatureDerivesTheInverseThermalVoltage) {
    Simulation m;
    m.SetMeasurementTemperature(300);
    const long double expected =
        (static_cast<long double>(1.6021e-19) / static_cast<long double>(1.38054e-23)) / 300.0L;
    EXPECT_EQ(m.InverseThermalVoltage, expected);
    EXPECT_NEAR(static_cast<double>(m.InverseThermalVoltage), 38.6829, 1e-4);
    EXPECT_EQ(m.MeasurementTemperature, 300.0L);
}

// Only the exact string p-type stores a negative density; a different case, a trailing space or an
// empty type keep it positive. The 1e17 argument is stored as 1e23, and setting the type
// afterwards does not re-sign a density already stored.
TEST(Setters, DopantSignFollowsTheConductionTypeAtTheTimeOfTheCall) {
    const std::pair<const char*, long double> cases[] = {
        {"p-type", -1e23L}, {"n-type", 1e23L}, {"P-type", 1e23L}, {"", 1e23L}, {"p-type ", 1e23L},
    };
    for (const auto& [type, stored] : cases) {
        SCOPED_TRACE(type);
        Simulation m;
        m.SetConductionType(type);
        m.SetDensityOfDopants(1e17L);
        EXPECT_EQ(m.DensityOfDopants, stored);
    }
    Simulation late;
    late.SetDensityOfDopants(1e17L);
    late.SetConductionType("p-type");
    EXPECT_EQ(late.DensityOfDopants, 1e23L);
}

// Start-up conditions leave no mesh and zero permittivity, so profiles exist only after
// InitializeProfiles.
TEST(Setters, StartUpConditions) {
    Simulation m;
    StoreStartupConditions(m);
    EXPECT_EQ(m.IncrementOfDistance, static_cast<long double>(1e-9));
    EXPECT_EQ(m.MeasurementTemperature, 300.0L);
    EXPECT_EQ(m.GetRepeatOfCalculation(), 10000);
    EXPECT_EQ(m.IncrementOfAppliedVoltage, static_cast<long double>(0.01));
    EXPECT_EQ(m.GetNumberOfPoints(), 0);
    EXPECT_TRUE(m.Voltage.empty());
    EXPECT_TRUE(m.Distance.empty());
    EXPECT_EQ(m.Permittivity, 0.0L);
}

// With zero applied and right-side voltage, a p-type mesh starts at the built-in potential and
// slopes toward zero.
Simulation Meshed(long double thicknessNm, long double spacingNm, const char* type = "p-type",
                  long double builtIn = 1.2L) {
    Simulation m;
    m.SetConductionType(type);
    m.SetThickness(thicknessNm);
    m.SetIncrementOfDistance(spacingNm);
    m.SetBuiltInPotential(builtIn);
    m.SetAppliedVoltage(0);
    m.SetRightSideVoltage(0);
    m.InitializeProfiles();
    return m;
}

// The static run sets the spacing to a thousandth of the thickness; the mesh must have 1000
// points whatever the thickness. For several of these the extended quotient is just below 1000
// and only its rounding to double brings it back.
TEST(Mesh, AThousandthOfAnyThicknessGivesAThousandPoints) {
    // The thicknesses span 1e-3 to 1e6 nm, each meshed with spacing t / 1000.
    const long double thicknesses[] = {1,     3,    7,  250,  1e-3L, 1000, 0.1L,
                                       33.3L, 1e6L, 17, 0.7L, 149,   267,  1.1L};
    for (const long double t : thicknesses) {
        SCOPED_TRACE(static_cast<double>(t));
        const Simulation m = Meshed(t, t * 0.001L);
        EXPECT_EQ(m.NumberOfPoints, 1000);
        EXPECT_EQ(m.Voltage.size(), 1000u);
    }
}

// These pass only in 80-bit arithmetic with the rounding to double in between: for 149 nm the
// extended quotient is one unit of the last place short of 1000, so truncating it directly gives
// 999; for 1 nm a chain carried out in double gives 999.
TEST(Mesh, NeedsTheExtendedQuotientAndItsRoundingToDouble) {
    // The same quotient kept in long double, without the rounding to double, truncates to 999 for
    // 149 and 267 nm.
    const auto extendedQuotient = [](long double t) {
        return (t * static_cast<long double>(1e-9)) /
               ((t * 0.001L) * static_cast<long double>(1e-9));
    };
    EXPECT_EQ(static_cast<int>(extendedQuotient(149)), 999);
    EXPECT_EQ(static_cast<int>(extendedQuotient(267)), 999);
    EXPECT_EQ(Meshed(149, 149 * 0.001L).NumberOfPoints, 1000);
    EXPECT_EQ(Meshed(267, 267 * 0.001L).NumberOfPoints, 1000);

    // volatile forces the division to run at run time in double, where 1 nm over 0.001 nm also
    // truncates to 999.
    volatile double one = 1.0;  // kept from constant folding
    const double inDouble = (one * 1e-9) / ((one * 0.001) * 1e-9);
    EXPECT_EQ(static_cast<int>(inDouble), 999);
    EXPECT_EQ(Meshed(1, 0.001L).NumberOfPoints, 1000);
}

TEST(Mesh, TruncatesTheQuotient) {
    // The quotient is truncated, not rounded: 10.5 gives 10 and 2.9 gives 2.
    EXPECT_EQ(Meshed(10.5L, 1).NumberOfPoints, 10);
    EXPECT_EQ(Meshed(2.9L, 1).NumberOfPoints, 2);
}

// A quotient of exactly 2 is the smallest mesh: two points, both boundaries, no interior.
TEST(Mesh, AQuotientOfExactlyTwoIsTheSmallestMesh) {
    const Simulation m = Meshed(2, 1);
    ASSERT_EQ(m.NumberOfPoints, 2);
    EXPECT_EQ(m.Voltage[0], 1.2L);
    // With n = 2 the step is (0 - 1.2) / 2, so the far point sits at 0.6, midway, not at the
    // right-side voltage.
    EXPECT_EQ(m.Voltage[1], 1.2L + 1.0L * ((0.0L - 1.2L) / 2.0L));
    Simulation below;
    // 1.9999 over 1 truncates to one point, one short of the smallest mesh.
    below.SetThickness(1.9999L);
    below.SetIncrementOfDistance(1);
    EXPECT_THROW(below.InitializeProfiles(), SolverError);
}

TEST(Mesh, StraightLineFromTheLeftBoundaryDividedByN) {
    const Simulation m = Meshed(1000, 1);
    ASSERT_EQ(m.NumberOfPoints, 1000);
    EXPECT_EQ(m.Voltage[0], 1.2L);
    // Dividing by 1000 points rather than 999 intervals leaves Voltage[999] at 0.0012, one step
    // above the right-side voltage.
    const long double step = (0.0L - 1.2L) / 1000.0L;
    EXPECT_EQ(m.Voltage[500], 1.2L + 500.0L * step);
    EXPECT_NEAR(static_cast<double>(m.Voltage[500]), 0.6, 1e-15);
    EXPECT_EQ(m.Voltage[999], 1.2L + 999.0L * step);
    EXPECT_NEAR(static_cast<double>(m.Voltage[999]), 0.0012, 1e-15);
    EXPECT_EQ(m.Distance[0], 0.0L);
    EXPECT_EQ(m.Distance[999], 999.0L * m.IncrementOfDistance);
    EXPECT_NEAR(static_cast<double>(m.GetDistanceProfileInNm()[999]), 999.0, 1e-12);
}

TEST(Mesh, LeftBoundaryCarriesTheConductionType) {
    const std::pair<const char*, long double> cases[] = {
        {"p-type", 1.2L}, {"n-type", -1.2L}, {"P-type", -1.2L}, {"", -1.2L}};
    for (const auto& [type, v0] : cases) {
        SCOPED_TRACE(type);
        Simulation m;
        m.SetConductionType(type);
        m.SetThickness(1000);
        m.SetIncrementOfDistance(1);
        m.SetBuiltInPotential(0.8L);
        m.SetAppliedVoltage(0.4L);
        m.InitializeProfiles();
        EXPECT_EQ(m.Voltage[0], v0 > 0 ? 0.8L + 0.4L : -(0.8L + 0.4L));
        EXPECT_NEAR(static_cast<double>(m.Voltage[0]), static_cast<double>(v0), 1e-18);
    }
}

// Reinitializing after a thickness change resizes every profile to the new count and zeroes it,
// whatever it held.
TEST(Mesh, ReplacesWhateverTheProfilesHeld) {
    Simulation m = Meshed(10, 1);
    m.RemanentPolarization.assign(m.RemanentPolarization.size(), 0.2L);
    m.CoerciveField.assign(m.CoerciveField.size(), 5.0L);
    m.Field.assign(m.Field.size(), -3.0L);
    m.SetThickness(20);
    m.InitializeProfiles();
    EXPECT_EQ(m.NumberOfPoints, 20);
    for (const auto* profile : {&m.RemanentPolarization, &m.CoerciveField, &m.Field}) {
        ASSERT_EQ(profile->size(), 20u);
        for (const long double x : *profile) {
            EXPECT_EQ(x, 0.0L);
        }
    }
}

TEST(Mesh, RefusesMeshesWithTooFewOrTooManyPoints) {
    // Quotients of 1, 0.5, x / 0, 0 / 0 and 1e19 points each throw SolverError.
    const std::pair<long double, long double> cases[] = {
        {1, 1},     // one point
        {0.5L, 1},  // none
        {1, 0},     // spacing 0
        {0, 0},     // 0 / 0
        {1e10L, 1e-9L},
    };
    for (const auto& [thickness, spacing] : cases) {
        SCOPED_TRACE(static_cast<double>(thickness));
        Simulation m;
        m.SetThickness(thickness);
        m.SetIncrementOfDistance(spacing);
        EXPECT_THROW(m.InitializeProfiles(), SolverError);
    }
}

TEST(DisplayProfiles, ConvertToDisplayUnits) {
    Simulation m = Meshed(5, 1);
    // 0.2 C/m^2 reads back as 20 microC/cm^2, while distances come back in nm only within 1e-12.
    m.RemanentPolarization[2] = 0.2L;
    const Profile microC = m.GetRemanentPolarizationProfileInMicroC();
    EXPECT_EQ(microC[2], 20.0L);
    const Profile nm = m.GetDistanceProfileInNm();
    ASSERT_EQ(nm.size(), 5u);
    for (std::size_t i = 0; i < nm.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(nm[i]), static_cast<double>(i), 1e-12);
    }
    const Profile v = m.GetVoltageProfile();
    EXPECT_EQ(v, m.Voltage);
}

}  // namespace
