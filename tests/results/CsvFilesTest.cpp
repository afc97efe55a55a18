// The comma-separated files: their columns, and that every long double they write reads back to
// the same bits.

#include "results/CsvFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "service/Conditions.h"
#include "support/CommaLocale.h"
#include "support/CsvText.h"

namespace {

// The cell is compared to the expected value bit by bit, so a sign of zero or a last bit that
// differs is caught.
void ExpectReadsBack(const std::string& cell, long double expected) {
    const long double read = ReadReal(cell);
    EXPECT_TRUE(SameBits(read, expected)) << cell << " read as " << read << ", wrote " << expected;
}

// Reals from all over the extended range: random significands with random exponents, both signs,
// subnormals, the extremes and the values next to 1.
std::vector<long double> AwkwardReals(std::size_t count) {
    std::vector<long double> values = {0.0L,
                                       -0.0L,
                                       1.0L,
                                       std::nextafter(1.0L, 2.0L),
                                       std::nextafter(1.0L, 0.0L),
                                       std::numeric_limits<long double>::max() / 1e12L,
                                       std::numeric_limits<long double>::min(),
                                       std::numeric_limits<long double>::denorm_min(),
                                       -std::numeric_limits<long double>::denorm_min() * 12345,
                                       0.1L,
                                       1e-9L};
    // A fixed seed gives the same values on every run, so failures can be reproduced.
    std::mt19937_64 random(20260612);
    std::uniform_int_distribution<int> exponent(-16300, 16300);
    while (values.size() < count) {
        // A full 64-bit significand with its top bit set, so every bit counts.
        const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
        // The significand lies in [2^63, 2^64), so scaling by 2^(e-63) puts the value in [2^e,
        // 2^(e+1)); for example, e = 0 gives a value between 1 and 2.
        long double value =
            std::ldexp(static_cast<long double>(significand), exponent(random) - 63);
        if (random() % 2 == 0) {
            value = -value;
        }
        values.push_back(value);
    }
    return values;
}

TEST(CsvReal, EveryBitReadsBackAndTheTextHasTwentyOneSignificantDigits) {
    for (const long double value : AwkwardReals(5000)) {
        const std::string text = CsvReal(value);
        ExpectReadsBack(text, value);
    }
    // The e-format has one digit before the point and 20 after, 21 significant in all.
    EXPECT_EQ(CsvReal(1.0L), "1.00000000000000000000e+00");
    // The trailing digits show the long double nearest to 2.5e-7, not 2.5e-7 itself.
    EXPECT_EQ(CsvReal(-2.5e-7L), "-2.50000000000000000009e-07");
    EXPECT_EQ(CsvReal(-0.0L), "-0.00000000000000000000e+00");
    // 1 + 2^-63 is about 1.000000000000000000108, which rounds to ...011 in the 21st digit.
    EXPECT_EQ(CsvReal(std::nextafter(1.0L, 2.0L)), "1.00000000000000000011e+00");
}

// As the tests below check, kRelaxation's comment line reads "solver: relaxation (600 points)" and
// kAccurate's reads "solver: converged (Newton), accurate model, 1001 points".
const SolutionOrigin kRelaxation{false, Discretization::Relaxation, 600};
const SolutionOrigin kAccurate{true, Discretization::Accurate, 1001};

TEST(ProfileCsvText, HeaderThenEveryMeshPointInDisplayUnitsReadingBackBitForBit) {
    const std::size_t n = 600;
    // The 5n values are split into five profiles of n points, one slice each.
    const std::vector<long double> values = AwkwardReals(5 * n);
    Simulation m;
    m.Distance.assign(values.begin(), values.begin() + n);
    m.Voltage.assign(values.begin() + n, values.begin() + 2 * n);
    m.Field.assign(values.begin() + 2 * n, values.begin() + 3 * n);
    m.RemanentPolarization.assign(values.begin() + 3 * n, values.begin() + 4 * n);
    m.CoerciveField.assign(values.begin() + 4 * n, values.end());

    std::string header;
    const auto rows = CsvRows(ProfileCsvText(m, kRelaxation), &header);
    EXPECT_EQ(header,
              "distance [nm],voltage [V],E = -dV/dx [kV/cm],remanent polarization [microC/cm^2],"
              "E limited to the coercive field [kV/cm]");
    ASSERT_EQ(rows.size(), n);
    // The expected value uses the double 1e-5 widened, not 1e-5L, so the bit checks pass only if
    // the file scales by that same factor.
    const long double kilo = static_cast<long double>(1e-5);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 5u);
        // Distance goes from metres to nanometres and polarization from C/m^2 to microC/cm^2.
        ExpectReadsBack(rows[i][0], m.Distance[i] * 1e9L);
        ExpectReadsBack(rows[i][1], m.Voltage[i]);
        // The model's Field is +dV/dx (the band-bending file's column); the CSV's is E = -dV/dx.
        ExpectReadsBack(rows[i][2], -m.Field[i] * kilo);
        ExpectReadsBack(rows[i][3], m.RemanentPolarization[i] * 100.0L);
        ExpectReadsBack(rows[i][4], -m.CoerciveField[i] * kilo);
    }
}

// The comment lines say how the file was made: version, every parameter in the panel's units,
// the solver, the discretization and the mesh.
TEST(CsvFiles, OpenWithCommentLinesThatSayHowTheFileWasMade) {
    Simulation m;
    StoreStartupConditions(m);
    m.SetThickness(500);
    m.SetDielectricConstant(80);
    m.SetMaxRemanentPolarization(5);
    m.SetMaxCoerciveField(50);
    // The newline is expected back as a space in the comment line.
    m.SetConductionType("n-type\nforged row");
    m.SetDensityOfDopants(1e17L);
    m.SetElectrodeArea(2);
    m.SetBuiltInPotential(0.8L);
    m.SetAppliedVoltage(0.25L);
    m.SetIncrementOfDistance(0.5L);
    m.Distance = {0, 1};
    m.Voltage = {0.5L, 0};
    // The chained assignment gives all three profiles the values {0, 0}.
    m.Field = m.RemanentPolarization = m.CoerciveField = {0, 0};

    std::string header;
    std::vector<std::string> comments;
    CsvRows(ProfileCsvText(m, kRelaxation), &header, &comments);
    // The temperature line and the "repeat of calculation" line come from the startup conditions,
    // since this test does not set them.
    const std::vector<std::string> relaxation = {
        "Simulation of Band Bending, version 1.1 (2003/7/1): profiles at a reverse bias of 0.25 V",
        "thickness [nm]: 500",
        "dielectric constant: 80",
        "maximum remanent polarization [microC/cm^2]: 5",
        "maximum coercive field [kV/cm]: 50",
        "conduction type: n-type forged row",
        "density of dopants [cm^-3]: 1E17",
        "electrode area [mm^2]: 2",
        "built-in potential [V]: 0.8",
        "temperature [K]: 300",
        "solver: relaxation (600 points)",
        "repeat of calculation: 10000",
        "discretization: the relaxation's (mesh spacing 0.5 nm, the last point one spacing short "
        "of the thickness, held at the start line's value)",
        "the field and the polarization of a row belong to the cell from its point to the next"};
    EXPECT_EQ(comments, relaxation);

    comments.clear();
    std::vector<CvPoint> sweep(1);
    // The two notes follow the 13 fixed lines in the order given, making 15.
    CsvRows(CvCsvText(sweep, m, kAccurate, {"note one", "warning: note two"}), &header, &comments);
    ASSERT_EQ(comments.size(), 15u);
    EXPECT_EQ(comments[0], "Simulation of Band Bending, version 1.1 (2003/7/1): C-V sweep");
    EXPECT_EQ(comments[10], "solver: converged (Newton), accurate model, 1001 points");
    EXPECT_EQ(comments[11],
              "discretization: accurate (finite volumes, second order; the mesh spans the layer, "
              "the far contact ohmic at 0 V)");
    EXPECT_EQ(comments[12].rfind("capacitance width = eps A / C; depletion edge = ", 0), 0u);
    EXPECT_EQ(comments[13], "note one");
    EXPECT_EQ(comments[14], "warning: note two");
}

TEST(ProfileCsvText, ASolvedModelsRowsMatchItsProfilesIncludingTheLastPoint) {
    Simulation m;
    StoreStartupConditions(m);
    m.SetRepeatOfCalculation(1);
    m.SetThickness(40);
    // 40 nm at a 0.04 nm spacing gives 1000 mesh points, as checked below.
    m.SetIncrementOfDistance(0.04L);
    m.SetMaxRemanentPolarization(10);
    m.SetMaxIncrementOfRemanentPolarization(100);
    m.SetMaxIncrementOfVoltage(10);
    m.SetDielectricConstant(100);
    m.SetMaxCoerciveField(100);
    m.SetConductionType("p-type");
    m.SetDensityOfDopants(5e18L);
    m.SetBuiltInPotential(1);
    m.SetRightSideVoltage(0);
    m.SetAppliedVoltage(0);
    m.CalculateBandBending();

    std::string header;
    const auto rows = CsvRows(ProfileCsvText(m, kRelaxation), &header);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(m.GetNumberOfPoints()));
    ASSERT_EQ(rows.size(), 1000u);
    // The contact row holds the built-in potential of 1 V.
    EXPECT_EQ(rows[0][1], "1.00000000000000000000e+00");
    // The start profile's line stops one step short of the right side, and so does the last row.
    EXPECT_EQ(rows.back()[1].substr(0, 9), "1.0000000");
    EXPECT_EQ(rows.back()[1].substr(22), "e-03");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectReadsBack(rows[i][1], m.Voltage[i]);
        ExpectReadsBack(rows[i][3], m.RemanentPolarization[i] * 100.0L);
    }
}

// A default-constructed model has empty profiles.
TEST(ProfileCsvText, NothingSolvedIsASaveError) {
    const Simulation unsolved;
    EXPECT_THROW(ProfileCsvText(unsolved, kRelaxation), SaveError);
}

// v must hold nine values in the order assigned here; iterations and depletedThrough are passed
// separately.
CvPoint PointOf(const long double* v, std::int64_t iterations, bool through) {
    CvPoint p;
    p.reverseBias = v[0];
    p.capacitance = v[1];
    p.inverseSquare = v[2];
    p.sigma = v[3];
    p.capacitanceWidth = v[4];
    p.depletionEdge = v[5];
    p.depletedThrough = through;
    p.contactField = v[6];
    p.capacitanceError = v[7];
    p.iterations = iterations;
    p.residual = v[8];
    return p;
}

TEST(CvCsvText, HeaderThenOneRowPerBiasInDisplayUnitsReadingBackBitForBit) {
    const std::vector<long double> values = AwkwardReals(9 * 50);
    std::vector<CvPoint> sweep;
    for (std::size_t i = 0; i < 50; ++i) {
        sweep.push_back(
            PointOf(&values[9 * i], static_cast<std::int64_t>(i) * 1000003, i % 3 == 0));
    }
    // The largest int64 value must be written as an exact decimal integer.
    sweep[49].iterations = std::numeric_limits<std::int64_t>::max();
    // NaN is written as "nan" and is left out of the bit check below.
    sweep[48].capacitanceError = std::numeric_limits<long double>::quiet_NaN();

    std::string header;
    const auto rows = CsvRows(CvCsvText(sweep, Simulation{}, kAccurate), &header);
    EXPECT_EQ(header,
              "reverse bias [V],capacitance [pF],1/C^2 [F^-2],contact charge [microC/cm^2],"
              "capacitance width [nm],depletion edge [nm],depleted through,"
              "contact field E = -dV/dx [kV/cm],capacitance error estimate [pF],"
              "Newton iterations,residual [V]");
    ASSERT_EQ(rows.size(), sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        SCOPED_TRACE(i);
        const CvPoint& p = sweep[i];
        ASSERT_EQ(rows[i].size(), 11u);
        ExpectReadsBack(rows[i][0], p.reverseBias);
        ExpectReadsBack(rows[i][1], p.capacitance * 1e12L);
        ExpectReadsBack(rows[i][2], p.inverseSquare);
        ExpectReadsBack(rows[i][3], p.sigma * 100.0L);
        ExpectReadsBack(rows[i][4], p.capacitanceWidth * 1e9L);
        ExpectReadsBack(rows[i][5], p.depletionEdge * 1e9L);
        EXPECT_EQ(rows[i][6], p.depletedThrough ? "1" : "0");
        // The contact field is already E = -dV/dx, so it is scaled without the negation the
        // profile's field needs.
        ExpectReadsBack(rows[i][7], p.contactField * static_cast<long double>(1e-5));
        if (i != 48) {
            ExpectReadsBack(rows[i][8], p.capacitanceError * 1e12L);
        }
        EXPECT_EQ(rows[i][9], std::to_string(p.iterations));
        ExpectReadsBack(rows[i][10], p.residual);
    }
    EXPECT_EQ(rows[48][8], "nan");
    EXPECT_EQ(rows[49][9], "9223372036854775807");
}

// One sign of the field in both files, for the same state: the profile's E at the contact and the
// sweep's contact field are E = -dV/dx, positive where the potential falls into the layer.
TEST(CsvFiles, BothFilesGiveTheFieldWithTheSameSign) {
    Simulation m;
    StoreStartupConditions(m);
    m.SetThickness(1000);
    m.SetIncrementOfDistance(1);
    m.SetDielectricConstant(10);
    m.SetConductionType("p-type");
    m.SetDensityOfDopants(1e17L);
    m.SetElectrodeArea(1);
    m.SetBuiltInPotential(1);
    m.SetRightSideVoltage(0);
    SilentProgress silent;
    // The profile is read from m after the sweep, so it is compared with the sweep's last point,
    // cv.back().
    const std::vector<CvPoint> sweep = SweepCapacitanceVoltage(m, 0, 2, 2, silent);
    std::string header;
    const auto profile = CsvRows(ProfileCsvText(m, kAccurate), &header);
    const auto cv = CsvRows(CvCsvText(sweep, m, kAccurate), &header);
    const long double profileField = ReadReal(profile[0][2]);
    const long double contactField = ReadReal(cv.back()[7]);
    EXPECT_GT(profileField, 0);
    EXPECT_GT(contactField, 0);
    // The contact's field against the first cell's mean field: within the field's change over
    // half a cell.
    EXPECT_LT(std::fabs(profileField / contactField - 1.0L), 0.01L);
}

TEST(CvCsvText, AnEmptySweepIsTheCommentsAndTheHeaderAlone) {
    std::string header;
    // An empty sweep still writes the comment lines and the header, but no rows.
    EXPECT_TRUE(CsvRows(CvCsvText({}, Simulation{}, kAccurate), &header).empty());
    EXPECT_EQ(header.rfind("reverse bias [V],", 0), 0u);
}

TEST(CsvFiles, TheSameBytesInACommaLocale) {
    const std::vector<long double> values = AwkwardReals(45);
    std::vector<CvPoint> sweep;
    Simulation m;
    StoreStartupConditions(m);
    m.SetThickness(123.5L);
    m.SetBuiltInPotential(0.75L);
    for (std::size_t i = 0; i < 5; ++i) {
        sweep.push_back(PointOf(&values[9 * i], 7, false));
        m.Distance.push_back(values[i]);
        m.Voltage.push_back(values[i + 5]);
        m.Field.push_back(values[i + 10]);
        m.RemanentPolarization.push_back(values[i + 15]);
        m.CoerciveField.push_back(values[i + 20]);
    }
    // Both files are made first in the default locale, then again under the comma locale, and
    // compared byte for byte.
    const std::string cv = CvCsvText(sweep, m, kAccurate, {"fit 0.5 V"});
    const std::string profile = ProfileCsvText(m, kRelaxation);
    const ScopedLocale german(CommaLocale());
    EXPECT_EQ(CvCsvText(sweep, m, kAccurate, {"fit 0.5 V"}), cv);
    EXPECT_EQ(ProfileCsvText(m, kRelaxation), profile);
}

}  // namespace
