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

#include "results/Conditions.h"
#include "support/CommaLocale.h"
#include "support/CsvText.h"

namespace {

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
    std::mt19937_64 random(20260612);
    std::uniform_int_distribution<int> exponent(-16300, 16300);
    while (values.size() < count) {
        // A full 64-bit significand with its top bit set, so every bit counts.
        const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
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
    EXPECT_EQ(CsvReal(1.0L), "1.00000000000000000000e+00");
    EXPECT_EQ(CsvReal(-2.5e-7L), "-2.50000000000000000009e-07");
    EXPECT_EQ(CsvReal(-0.0L), "-0.00000000000000000000e+00");
    EXPECT_EQ(CsvReal(std::nextafter(1.0L, 2.0L)), "1.00000000000000000011e+00");
}

TEST(ProfileCsvText, HeaderThenEveryMeshPointInDisplayUnitsReadingBackBitForBit) {
    const std::size_t n = 600;
    const std::vector<long double> values = AwkwardReals(5 * n);
    Simulation m;
    m.Distance.assign(values.begin(), values.begin() + n);
    m.Voltage.assign(values.begin() + n, values.begin() + 2 * n);
    m.Field.assign(values.begin() + 2 * n, values.begin() + 3 * n);
    m.RemanentPolarization.assign(values.begin() + 3 * n, values.begin() + 4 * n);
    m.CoerciveField.assign(values.begin() + 4 * n, values.end());

    std::string header;
    const auto rows = CsvRows(ProfileCsvText(m), &header);
    EXPECT_EQ(header,
              "distance [nm],voltage [V],field [kV/cm],remanent polarization [microC/cm^2],"
              "coercive field [kV/cm]");
    ASSERT_EQ(rows.size(), n);
    const long double kilo = static_cast<long double>(1e-5);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 5u);
        ExpectReadsBack(rows[i][0], m.Distance[i] * 1e9L);
        ExpectReadsBack(rows[i][1], m.Voltage[i]);
        ExpectReadsBack(rows[i][2], m.Field[i] * kilo);
        ExpectReadsBack(rows[i][3], m.RemanentPolarization[i] * 100.0L);
        ExpectReadsBack(rows[i][4], m.CoerciveField[i] * kilo);
    }
}

TEST(ProfileCsvText, ASolvedModelsRowsMatchItsProfilesIncludingTheLastPoint) {
    Simulation m;
    StoreStartupConditions(m);
    m.SetRepeatOfCalculation(1);
    m.SetThickness(40);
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
    const auto rows = CsvRows(ProfileCsvText(m), &header);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(m.GetNumberOfPoints()));
    ASSERT_EQ(rows.size(), 1000u);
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

TEST(ProfileCsvText, NothingSolvedIsASaveError) {
    const Simulation unsolved;
    EXPECT_THROW(ProfileCsvText(unsolved), SaveError);
}

TEST(CvCsvText, HeaderThenOneRowPerBiasInDisplayUnitsReadingBackBitForBit) {
    const std::vector<long double> values = AwkwardReals(7 * 50);
    std::vector<CvPoint> sweep;
    for (std::size_t i = 0; i < 50; ++i) {
        const long double* v = &values[7 * i];
        sweep.push_back(CvPoint{v[0], v[1], v[2], v[3], v[4], v[5],
                                static_cast<std::int64_t>(i * 1000003), v[6]});
    }
    sweep[49].iterations = std::numeric_limits<std::int64_t>::max();

    std::string header;
    const auto rows = CsvRows(CvCsvText(sweep), &header);
    EXPECT_EQ(header,
              "reverse bias [V],capacitance [pF],1/C^2 [F^-2],contact charge [microC/cm^2],"
              "depletion width [nm],contact field [kV/cm],Newton iterations,residual [V]");
    ASSERT_EQ(rows.size(), sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        SCOPED_TRACE(i);
        const CvPoint& p = sweep[i];
        ASSERT_EQ(rows[i].size(), 8u);
        ExpectReadsBack(rows[i][0], p.reverseBias);
        ExpectReadsBack(rows[i][1], p.capacitance * 1e12L);
        ExpectReadsBack(rows[i][2], p.inverseSquare);
        ExpectReadsBack(rows[i][3], p.sigma * 100.0L);
        ExpectReadsBack(rows[i][4], p.depletionWidth * 1e9L);
        ExpectReadsBack(rows[i][5], p.contactField * static_cast<long double>(1e-5));
        EXPECT_EQ(rows[i][6], std::to_string(p.iterations));
        ExpectReadsBack(rows[i][7], p.residual);
    }
    EXPECT_EQ(rows[49][6], "9223372036854775807");
}

TEST(CvCsvText, AnEmptySweepIsTheHeaderAlone) {
    EXPECT_EQ(CvCsvText({}),
              "reverse bias [V],capacitance [pF],1/C^2 [F^-2],contact charge [microC/cm^2],"
              "depletion width [nm],contact field [kV/cm],Newton iterations,residual [V]\n");
}

TEST(CsvFiles, TheSameBytesInACommaLocale) {
    const std::vector<long double> values = AwkwardReals(40);
    std::vector<CvPoint> sweep(5);
    Simulation m;
    for (std::size_t i = 0; i < 5; ++i) {
        sweep[i] = CvPoint{values[i],
                           values[i + 5],
                           values[i + 10],
                           values[i + 15],
                           values[i + 20],
                           values[i + 25],
                           7,
                           values[i + 30]};
        m.Distance.push_back(values[i]);
        m.Voltage.push_back(values[i + 5]);
        m.Field.push_back(values[i + 10]);
        m.RemanentPolarization.push_back(values[i + 15]);
        m.CoerciveField.push_back(values[i + 20]);
    }
    const std::string cv = CvCsvText(sweep);
    const std::string profile = ProfileCsvText(m);
    const ScopedLocale german(CommaLocale());
    EXPECT_EQ(CvCsvText(sweep), cv);
    EXPECT_EQ(ProfileCsvText(m), profile);
}

}  // namespace
