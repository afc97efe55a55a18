#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ConvergedSolve.h"
#include "engine/FastRelaxation.h"
#include "engine/PlainRelaxation.h"
#include "engine/Simulation.h"
#include "service/Conditions.h"
#include "support/CsvText.h"
#include "support/PlainRun.h"
#include "support/PreparedModel.h"

namespace {

// Records the calls the solver makes on the progress window.
class RecordingProgress : public ProgressReport {
public:
    void Show() override { calls += "show "; }
    void SetMax(std::int64_t value) override {
        max = value;
        calls += "max ";
    }
    void Reset() override {
        position = 0;
        calls += "reset ";
    }
    void Step() override {
        if (position == 0) {
            calls += "step ";
        }
        ++position;
    }
    void Close() override { calls += "close"; }

    std::string calls;
    std::int64_t max = -1;
    std::int64_t position = -1;
};

struct Device {
    const char* name;
    const char* type = "p-type";
    long double thicknessNm = 1000;
    long double dielectric = 100;
    long double prmax = 10;   // microC/cm^2
    long double ecmax = 100;  // kV/cm
    long double dopants = 5e18L;
    long double builtIn = 1;
    long double applied = 0;
    std::int32_t repeat = 10000;
    long double temperature = 300;
    long double rightSide = 0;
};

void PrintTo(const Device& device, std::ostream* os) {
    *os << device.name;
}

// The model as the static run leaves it just before the solve.
Simulation Prepared(const Device& d) {
    return PreparedModel({.type = d.type,
                          .thicknessNm = d.thicknessNm,
                          .dielectric = d.dielectric,
                          .prmax = d.prmax,
                          .ecmax = d.ecmax,
                          .dopants = d.dopants,
                          .builtIn = d.builtIn,
                          .applied = d.applied,
                          .rightSide = d.rightSide,
                          .repeat = d.repeat,
                          .temperature = d.temperature});
}

void ExpectIdenticalToReference(const Device& d, std::int64_t* sweeps = nullptr) {
    Simulation solved = Prepared(d);
    Simulation reference = Prepared(d);
    RecordingProgress progress;
    solved.CalculateBandBending(progress);
    const std::int64_t referenceSweeps = PlainSweepsBegun(reference);
    EXPECT_EQ(progress.position, referenceSweeps);
    EXPECT_EQ(solved.NumberOfPoints, reference.NumberOfPoints);
    EXPECT_TRUE(SameBits(solved.Voltage, reference.Voltage)) << "Voltage";
    EXPECT_TRUE(SameBits(solved.RemanentPolarization, reference.RemanentPolarization))
        << "RemanentPolarization";
    EXPECT_TRUE(SameBits(solved.Field, reference.Field)) << "Field";
    EXPECT_TRUE(SameBits(solved.CoerciveField, reference.CoerciveField)) << "CoerciveField";
    EXPECT_TRUE(SameBits(solved.Distance, reference.Distance)) << "Distance";
    if (sweeps != nullptr) {
        *sweeps = progress.position;
    }
}

// Short budgets (a repeat count of 1 to 20 gives 10 to 200 sweeps) keep each case quick while the
// profiles are still far from settled, where every rounding shows.
class SolverMatchesReference : public ::testing::TestWithParam<Device> {};

TEST_P(SolverMatchesReference, BitForBit) {
    ExpectIdenticalToReference(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverMatchesReference,
    ::testing::Values(
        Device{"ferroelectric_p", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 20},
        Device{"ferroelectric_n", "n-type", 1000, 100, 10, 100, 5e18L, 1, 0, 20},
        Device{"semiconductor_p", "p-type", 1000, 100, 0, 0, 5e18L, 1, 0, 20},
        Device{"semiconductor_n", "n-type", 1000, 100, 0, 0, 5e18L, 1, 0, 20},
        Device{"prmax0_ecmax100", "p-type", 1000, 100, 0, 100, 5e18L, 1, 0, 20},
        Device{"other_type_text", "P-type", 500, 80, 5, 50, 1e17L, 0.8L, 0.4L, 10},
        Device{"thin_heavily_doped", "p-type", 20, 30, 2, 10, 1e21L, 0.6L, 0.2L, 10},
        Device{"negative_bias", "n-type", 250, 30, 20, 300, 1e19L, 1.5L, -0.7L, 10},
        // A right side far below the left: the exponentials overflow to infinity there.
        Device{"overflowing_exponential", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 1, 300, -25},
        Device{"overflowing_exponential_semi", "p-type", 1000, 100, 0, 0, 5e18L, 1, 0, 1, 300, -25},
        Device{"hot", "p-type", 300, 10, 1, 1, 1e19L, 0.3L, 2, 5, 900},
        Device{"saturating_polarization", "p-type", 200, 50, 50, 1, 1e20L, 2, 1, 3},
        Device{"converging_ferroelectric", "p-type", 1000, 100, 1, 100, 1e17L, 1, 0, 10},
        Device{"long_semiconductor", "p-type", 100, 100, 0, 0, 1e18L, 0.5L, 0, 100},
        // |V0| = 1.5 and a repeat count of 1: a budget of 10.5, so 11 sweeps.
        Device{"fractional_budget", "p-type", 1000, 100, 10, 100, 5e18L, 1.5L, 0, 1},
        // Polarizations beyond the range of a double, from the first sweep on and from the second
        // (steps of 1e308 C/m^2 towards a limit of 1e309), and polarizations so small that the
        // eleven bits a double cannot hold underflow.
        Device{"polarization_beyond_double", "p-type", 1000, 100, 1e320L, 100, 5e18L, 1, 0, 5},
        Device{"polarization_leaving_double", "p-type", 1000, 100, 1e311L, 100, 5e18L, 1, 0, 100},
        Device{"polarization_below_double", "n-type", 1000, 100, 1e-300L, 100, 5e18L, 1, 0, 5},
        // Potentials beyond and below the range of a double, and changes of the potential too
        // large for a double (the space charge of 1e340 dopants per cm^3).
        Device{"potential_beyond_double", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 1, 300,
               1e310L},
        Device{"potential_below_double", "p-type", 1000, 100, 0, 0, 5e18L, 1e-310L, 0, 1},
        Device{"potential_change_beyond_double", "n-type", 1000, 100, 10, 100, 1e340L, 1, 0, 1}),
    [](const ::testing::TestParamInfo<Device>& param) { return std::string(param.param.name); });

// The outcome of a relaxation against the plain loop's own account of its last sweep: the same
// profiles, the same number of sweeps, converged or not alike, and when the budget ran out the
// same largest changes of the last sweep.
RelaxationOutcome ExpectOutcomeOfReference(const Device& d) {
    Simulation solved = Prepared(d);
    Simulation reference = Prepared(d);
    RecordingProgress progress;
    const RelaxationOutcome outcome = solved.Relax(progress);
    PlainSweep last;
    const std::int64_t referenceSweeps = PlainSweepsBegun(reference, last);
    EXPECT_EQ(solved.NumberOfPoints, reference.NumberOfPoints);
    EXPECT_TRUE(SameBits(solved.Voltage, reference.Voltage)) << "Voltage";
    EXPECT_TRUE(SameBits(solved.RemanentPolarization, reference.RemanentPolarization))
        << "RemanentPolarization";
    EXPECT_TRUE(SameBits(solved.Field, reference.Field)) << "Field";
    EXPECT_TRUE(SameBits(solved.CoerciveField, reference.CoerciveField)) << "CoerciveField";
    EXPECT_TRUE(SameBits(solved.Distance, reference.Distance)) << "Distance";
    EXPECT_EQ(outcome.sweeps, referenceSweeps);
    EXPECT_EQ(outcome.sweeps, progress.position);
    EXPECT_EQ(outcome.converged, last.converged);
    EXPECT_EQ(outcome.ferroelectric, d.prmax > 0);
    EXPECT_EQ(outcome.voltageThreshold,
              static_cast<long double>(0.0001) * solved.MaxIncrementOfVoltage);
    EXPECT_EQ(outcome.polarizationThreshold,
              d.prmax > 0
                  ? static_cast<long double>(0.0001) * solved.MaxIncrementOfRemanentPolarization
                  : 0.0L);
    if (!outcome.converged) {
        EXPECT_EQ(outcome.lastVoltageChange, last.largestVoltageChange);
        EXPECT_EQ(outcome.lastPolarizationChange, last.largestPolarizationChange);
        // Not converged: at least one change reached its threshold.
        EXPECT_TRUE(outcome.lastVoltageChange >= outcome.voltageThreshold ||
                    (outcome.ferroelectric &&
                     outcome.lastPolarizationChange >= outcome.polarizationThreshold));
    }
    return outcome;
}

TEST_P(SolverMatchesReference, ReportsHowTheLastSweepEnded) {
    ExpectOutcomeOfReference(GetParam());
}

// Runs of a few thousand sweeps, where the one-pass ferroelectric sweep and the order of its
// polarization updates have had time to show in every bit, and where a run settles or not only
// late: each case says which it must be, so the table keeps both kinds.
struct LongRun {
    Device device;
    bool converges;
};

void PrintTo(const LongRun& run, std::ostream* os) {
    *os << run.device.name;
}

class LongRunsMatchReference : public ::testing::TestWithParam<LongRun> {};

TEST_P(LongRunsMatchReference, EveryProfileAndTheOutcome) {
    const RelaxationOutcome outcome = ExpectOutcomeOfReference(GetParam().device);
    EXPECT_EQ(outcome.converged, GetParam().converges);
    EXPECT_GE(outcome.sweeps, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongRunsMatchReference,
    ::testing::Values(
        LongRun{{"ferroelectric_p", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 300}, false},
        LongRun{{"ferroelectric_n", "n-type", 1000, 100, 10, 100, 5e18L, 1, 0.2L, 300}, false},
        LongRun{{"converging_ferroelectric_p", "p-type", 1000, 100, 1, 1000, 5e18L, 1, 0, 300},
                true},
        LongRun{{"converging_ferroelectric_n", "n-type", 1000, 100, 1, 100, 5e18L, 1, 0, 300},
                true},
        LongRun{{"semiconductor_p", "p-type", 1000, 100, 0, 0, 5e18L, 1, 0, 150}, false},
        LongRun{{"semiconductor_n", "n-type", 1000, 100, 0, 0, 1e17L, 1, 0, 300}, false},
        LongRun{{"converging_semiconductor_p", "p-type", 1000, 100, 0, 0, 5e18L, 1, 0, 300}, true},
        LongRun{{"converging_semiconductor_n", "n-type", 1000, 100, 0, 0, 5e18L, 1, 0.2L, 300},
                true}),
    [](const ::testing::TestParamInfo<LongRun>& param) {
        return std::string(param.param.device.name);
    });

// Throws at the given step of the progress window, as a cancelled solve would.
class StopAtStep : public ProgressReport {
public:
    explicit StopAtStep(std::int64_t step) : stop(step) {}
    void Show() override {}
    void SetMax(std::int64_t) override {}
    void Reset() override {}
    void Step() override {
        if (++steps == stop) {
            throw StoppedSolve{};
        }
    }
    void Close() override {}
    struct StoppedSolve {};
    std::int64_t stop;
    std::int64_t steps = 0;
};

// A solve stopped before its eleventh sweep leaves the profiles of its tenth, exactly those of a
// solve whose budget is ten sweeps (the repeat count changed after the limits were derived from
// it), for a ferroelectric layer and an ordinary semiconductor, in both types.
TEST(SolverStopped, LeavesTheProfilesOfItsLastWholeSweep) {
    for (const Device& d : {Device{"ferroelectric_p", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 2},
                            Device{"ferroelectric_n", "n-type", 1000, 100, 10, 100, 5e18L, 1, 0, 2},
                            Device{"semiconductor_p", "p-type", 1000, 100, 0, 0, 5e18L, 1, 0, 2}}) {
        Simulation stopped = Prepared(d);
        StopAtStep stop(11);
        EXPECT_THROW(stopped.CalculateBandBending(stop), StopAtStep::StoppedSolve) << d.name;
        Simulation whole = Prepared(d);
        whole.SetRepeatOfCalculation(1);
        RecordingProgress progress;
        whole.CalculateBandBending(progress);
        EXPECT_EQ(progress.position, 10) << d.name;
        EXPECT_TRUE(SameBits(stopped.Voltage, whole.Voltage)) << d.name;
        EXPECT_TRUE(SameBits(stopped.RemanentPolarization, whole.RemanentPolarization)) << d.name;
    }
}

TEST(RelaxationOutcome, TheDefaultSemiconductorRunConvergesAndCountsItsSweeps) {
    Device d{"semiconductor"};
    d.prmax = 0;
    d.ecmax = 0;
    const RelaxationOutcome outcome = ExpectOutcomeOfReference(d);
    EXPECT_TRUE(outcome.converged);
    EXPECT_EQ(outcome.sweeps, 3166);
    EXPECT_EQ(DescribeRelaxationOutcome(outcome),
              "Relaxation converged after 3166 sweeps; residual 4.98523E-8 V.");
}

// The plain loop takes seconds for the whole budget; the table above compares the last sweep's
// changes with it on short budgets, so here the default run is checked against the physics alone.
TEST(RelaxationOutcome, TheDefaultFerroelectricRunStopsAtItsBudgetStillChanging) {
    Simulation m = Prepared(Device{"default"});
    RecordingProgress progress;
    const RelaxationOutcome outcome = m.Relax(progress);
    EXPECT_FALSE(outcome.converged);
    EXPECT_EQ(outcome.sweeps, 100000);
    EXPECT_EQ(outcome.sweeps, progress.position);
    EXPECT_TRUE(outcome.ferroelectric);
    // Near the contact the polarization flips by its step limit (0.01 microC/cm^2) every sweep.
    EXPECT_NEAR(static_cast<double>(outcome.lastPolarizationChange), 1e-4, 1e-12);
    EXPECT_GT(outcome.lastVoltageChange, outcome.voltageThreshold);
    EXPECT_EQ(
        DescribeRelaxationOutcome(outcome).rfind(
            "Relaxation stopped at its budget of 100000 sweeps without converging; residual ", 0),
        0u);
    EXPECT_NE(DescribeRelaxationOutcome(outcome).find("; last largest changes "),
              std::string::npos);
}

TEST(RelaxationOutcome, DescriptionsInDisplayUnitsWithSixDigits) {
    const auto outcome = [](bool converged, std::int64_t sweeps, bool ferroelectric, long double dV,
                            long double dP, long double residual) {
        RelaxationOutcome o;
        o.converged = converged;
        o.sweeps = sweeps;
        o.ferroelectric = ferroelectric;
        o.lastVoltageChange = dV;
        o.voltageThreshold = 1e-7L;
        o.lastPolarizationChange = dP;
        o.polarizationThreshold = ferroelectric ? 1e-8L : 0.0L;
        o.residual = residual;
        return o;
    };
    const std::pair<RelaxationOutcome, std::string> cases[] = {
        {outcome(true, 3166, false, 0, 0, 4.98523456e-8L),
         "Relaxation converged after 3166 sweeps; residual 4.98523E-8 V."},
        {outcome(true, 1, true, 0, 0, 0), "Relaxation converged after 1 sweep; residual 0 V."},
        {outcome(false, 100000, true, 2.1e-4L, 1e-4L, 1.2345678e-4L),
         "Relaxation stopped at its budget of 100000 sweeps without converging; residual "
         "0.000123457 V; last largest changes 0.00021 V (threshold 1E-7 V) and 0.01 microC/cm^2 "
         "(threshold 1E-6 microC/cm^2); the converged (Newton) solve finds the fixed point."},
        {outcome(false, 11, false, 3.5e-2L, 0, 0.25L),
         "Relaxation stopped at its budget of 11 sweeps without converging; residual 0.25 V; "
         "last largest change 0.035 V (threshold 1E-7 V); the converged (Newton) solve finds the "
         "fixed point."},
        {outcome(false, 0, true, 0, 0, 0),
         "Relaxation performed no sweep: its budget allows none."},
    };
    for (const auto& [o, text] : cases) {
        EXPECT_EQ(DescribeRelaxationOutcome(o), text);
    }
}

// The outcome's residual is that of the relaxation's own equations at the final profile: the
// distance from its fixed point's equations that the last sweep's changes do not show. A
// semiconductor of dielectric constant 10 at 1e17 cm^-3 settles below its thresholds while it is
// still far from the equations' solution.
TEST(RelaxationOutcome, GivesTheResidualOfItsOwnEquations) {
    Device d{"slow"};
    d.prmax = 0;
    d.ecmax = 0;
    d.dielectric = 10;
    d.dopants = 1e17L;
    Simulation model = Prepared(d);
    SilentProgress silent;
    const RelaxationOutcome outcome = model.Relax(silent);
    ASSERT_TRUE(outcome.converged);
    EXPECT_EQ(outcome.residual, DiscreteResidual(model));
    EXPECT_GT(outcome.residual, 0.0L);
    EXPECT_LT(outcome.lastVoltageChange, outcome.voltageThreshold);
}

// The build runs the loop it asks for: the fast one on x86-64 with the x87 extended type, the
// plain one where the build asks for the portable loop (this binary is built both ways).
TEST(RelaxationLoop, IsTheOneTheBuildAskedFor) {
#if defined(BANDBENDING_PORTABLE_RELAXATION)
    EXPECT_FALSE(RelaxationIsFast());
#elif defined(__x86_64__)
    EXPECT_TRUE(RelaxationIsFast());
#endif
}

// Each solve sets the arithmetic it depends on and puts the caller's back: on a thread that
// rounds upward with a 53-bit x87 significand, the same model relaxes to the same bits, and the
// thread keeps its own settings afterwards.
TEST(RelaxationLoop, GivesTheSameBitsWhateverRoundingAndPrecisionTheCallerSet) {
    for (const Device& d : {Device{"ferroelectric", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 2},
                            Device{"semiconductor", "n-type", 1000, 100, 0, 0, 5e18L, 1, 0, 2}}) {
        const Simulation prepared = Prepared(d);
        Simulation here = prepared;
        here.CalculateBandBending();
        Simulation there = prepared;
        int rounding = 0;
        std::thread([&] {
            std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
            std::uint16_t control = 0;
            asm volatile("fnstcw %0" : "=m"(control));
            control = static_cast<std::uint16_t>((control & ~0x0300) | 0x0200);
            asm volatile("fldcw %0" : : "m"(control));
#endif
            there.CalculateBandBending();
            rounding = std::fegetround();
        }).join();
        EXPECT_EQ(rounding, FE_UPWARD) << d.name;
        EXPECT_TRUE(SameBits(there.Voltage, here.Voltage)) << d.name;
        EXPECT_TRUE(SameBits(there.RemanentPolarization, here.RemanentPolarization)) << d.name;
        EXPECT_TRUE(SameBits(there.Field, here.Field)) << d.name;
    }
}

// The whole default runs, as the program makes them.
TEST(SolverDefaults, FerroelectricRunUsesItsWholeBudget) {
    std::int64_t sweeps = 0;
    ExpectIdenticalToReference(Device{"default"}, &sweeps);
    EXPECT_EQ(sweeps, 100000);
}

TEST(SolverDefaults, SemiconductorRunConvergesLongBeforeItsBudget) {
    Device d{"semiconductor"};
    d.prmax = 0;
    d.ecmax = 0;
    std::int64_t sweeps = 0;
    ExpectIdenticalToReference(d, &sweeps);
    EXPECT_GT(sweeps, 0);
    EXPECT_LT(sweeps, 100000 / 10);
}

TEST(SolverBudget, IsNinePlusTheLeftPotentialTimesTheRepeatCount) {
    Simulation m = Prepared(Device{"budget"});
    m.SetBuiltInPotential(2);
    m.InitializeProfiles();
    EXPECT_EQ(m.SweepBudget(), 110000.0L);
    m.SetBuiltInPotential(0.5L);
    m.InitializeProfiles();
    EXPECT_EQ(m.SweepBudget(), 95000.0L);
}

// Stops a solve at its first sweep, once the range is set.
struct Stop {};
class StoppingProgress : public RecordingProgress {
public:
    void Step() override { throw Stop{}; }
};

TEST(SolverProgress, RangeIsTheBudgetPlusOneAndTheWindowClosesOnEveryWayOut) {
    Simulation m = Prepared(Device{"range"});
    m.SetBuiltInPotential(2);
    StoppingProgress progress;
    EXPECT_THROW(m.CalculateBandBending(progress), Stop);
    EXPECT_EQ(progress.max, 110001);
    EXPECT_EQ(progress.calls, "show max reset close");
}

TEST(SolverProgress, AFractionalBudgetRunsOneMoreSweepAndFillsTheBar) {
    // |V0| = 1.5 and a repeat count of 1: a budget of 10.5 sweeps.
    Simulation m = Prepared(Device{"fraction", "p-type", 1000, 100, 10, 100, 5e18L, 1.5L, 0, 1});
    RecordingProgress progress;
    m.CalculateBandBending(progress);
    EXPECT_EQ(progress.max, 11);
    EXPECT_EQ(progress.position, 11);
    EXPECT_EQ(progress.calls, "show max reset step close");
}

TEST(SolverProgress, AWholeBudgetStopsOneStepShortOfTheMaximum) {
    Simulation m = Prepared(Device{"whole", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 2});
    RecordingProgress progress;
    m.CalculateBandBending(progress);
    EXPECT_EQ(progress.max, 21);
    EXPECT_EQ(progress.position, 20);
}

TEST(SolverProgress, ASecondSolveStartsFromAnEmptyBar) {
    Simulation m = Prepared(Device{"again", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 1});
    RecordingProgress progress;
    m.CalculateBandBending(progress);
    m.SetRepeatOfCalculation(2);
    progress.calls.clear();
    m.CalculateBandBending(progress);
    EXPECT_EQ(progress.max, 21);
    EXPECT_EQ(progress.position, 20);
    EXPECT_EQ(progress.calls, "show max reset step close");
}

TEST(SolverInvariants, BoundariesFixedAndProfilesWithinTheirLimits) {
    for (const Device& d : {Device{"ferro", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0.5L, 30},
                            Device{"semi", "n-type", 1000, 100, 0, 0, 5e18L, 1, 0.5L, 30}}) {
        SCOPED_TRACE(d.name);
        Simulation m = Prepared(d);
        m.CalculateBandBending();
        Simulation start = Prepared(d);
        start.InitializeProfiles();
        const std::size_t n = m.Voltage.size();
        ASSERT_EQ(n, 1000u);
        EXPECT_EQ(m.Voltage[0], start.Voltage[0]);
        EXPECT_EQ(m.Voltage[n - 1], start.Voltage[n - 1]);
        EXPECT_EQ(m.Field[n - 1], m.Field[n - 2]);
        EXPECT_NE(m.Voltage, start.Voltage);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_LE(std::fabs(m.RemanentPolarization[i]), m.MaxRemanentPolarization);
            EXPECT_LE(std::fabs(m.CoerciveField[i]), m.MaxCoerciveField);
        }
        EXPECT_EQ(m.RemanentPolarization[n - 1], m.RemanentPolarization[n - 2]);
        EXPECT_EQ(m.CoerciveField[n - 1], m.CoerciveField[n - 2]);
        if (!m.IsFerroelectric()) {
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(m.RemanentPolarization[i], 0.0L);
                EXPECT_EQ(m.CoerciveField[i], 0.0L);
            }
        }
    }
}

TEST(SolverSymmetry, PAndNTypeRunsAreMirrorImagesSweepForSweep) {
    for (const std::int32_t repeat : {1, 3, 7}) {
        for (const long double prmax : {10.0L, 0.0L}) {
            SCOPED_TRACE(repeat);
            Simulation p = Prepared(Device{"p", "p-type", 1000, 100, prmax,
                                           prmax > 0 ? 100.0L : 0.0L, 5e18L, 1, 0.3L, repeat});
            Simulation n = Prepared(Device{"n", "n-type", 1000, 100, prmax,
                                           prmax > 0 ? 100.0L : 0.0L, 5e18L, 1, 0.3L, repeat});
            p.CalculateBandBending();
            n.CalculateBandBending();
            ASSERT_EQ(p.Voltage.size(), n.Voltage.size());
            for (std::size_t i = 0; i < p.Voltage.size(); ++i) {
                ASSERT_EQ(p.Voltage[i], -n.Voltage[i]) << i;
                ASSERT_EQ(p.RemanentPolarization[i], -n.RemanentPolarization[i]) << i;
                ASSERT_EQ(p.Field[i], -n.Field[i]) << i;
                ASSERT_EQ(p.CoerciveField[i], -n.CoerciveField[i]) << i;
            }
        }
    }
}

TEST(SolverBudget, ZeroOrNegativeBudgetPerformsNoSweep) {
    Simulation m = Prepared(Device{"none"});
    m.SetRepeatOfCalculation(0);
    RecordingProgress progress;
    m.CalculateBandBending(progress);
    EXPECT_EQ(progress.position, 0);
    EXPECT_EQ(progress.max, 1);
    Simulation start = Prepared(Device{"none"});
    start.InitializeProfiles();
    EXPECT_EQ(m.Voltage, start.Voltage);
    EXPECT_EQ(m.Field, start.Field);

    m.SetBuiltInPotential(1e300L);
    m.SetRepeatOfCalculation(-1);
    m.CalculateBandBending(progress);
    EXPECT_EQ(progress.position, 0);
    EXPECT_EQ(progress.max, 0);
}

TEST(SolverErrors, RefusesModelsThatWouldDivideByZeroOrNeverEnd) {
    struct Case {
        const char* name;
        void (*spoil)(Simulation&);
    };
    const Case cases[] = {
        {"ferroelectric without coercive field", [](Simulation& m) { m.SetMaxCoerciveField(0); }},
        {"permittivity underflowing to 0",
         [](Simulation& m) { m.SetDielectricConstant(1e-4945L); }},
        {"thickness underflowing to 0", [](Simulation& m) { m.SetThickness(1e-4945L); }},
        {"budget beyond any counter", [](Simulation& m) { m.SetBuiltInPotential(1e300L); }},
        {"infinite left potential",
         [](Simulation& m) {
             m.SetBuiltInPotential(1e4932L);
             m.SetAppliedVoltage(1e4932L);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation m = Prepared(Device{"bad"});
        c.spoil(m);
        RecordingProgress progress;
        EXPECT_THROW(m.CalculateBandBending(progress), SolverError);
        EXPECT_EQ(progress.position, -1) << "no sweep may run";
    }
}

// A refused solve comes before the mesh: the profiles of the last good solve stay, bit for bit.
TEST(SolverErrors, ARefusedSolveLeavesTheLastProfilesAsTheyWere) {
    Simulation m = Prepared(Device{"good", "p-type", 1000, 100, 10, 100, 5e18L, 1, 0, 1});
    m.CalculateBandBending();
    const Simulation solved = m;
    const std::pair<const char*, void (*)(Simulation&)> spoilers[] = {
        {"permittivity underflowing to 0",
         [](Simulation& s) { s.SetDielectricConstant(1e-4945L); }},
        {"budget beyond any counter", [](Simulation& s) { s.SetBuiltInPotential(1e300L); }},
        {"no coercive field", [](Simulation& s) { s.SetMaxCoerciveField(0); }},
        {"a thinner layer that cannot be meshed", [](Simulation& s) { s.SetThickness(1e-4945L); }},
    };
    for (const auto& [name, spoil] : spoilers) {
        SCOPED_TRACE(name);
        Simulation refused = solved;
        spoil(refused);
        EXPECT_THROW(refused.CalculateBandBending(), SolverError);
        EXPECT_EQ(refused.NumberOfPoints, solved.NumberOfPoints);
        EXPECT_TRUE(SameBits(refused.Voltage, solved.Voltage));
        EXPECT_TRUE(SameBits(refused.RemanentPolarization, solved.RemanentPolarization));
        EXPECT_TRUE(SameBits(refused.Field, solved.Field));
        EXPECT_TRUE(SameBits(refused.CoerciveField, solved.CoerciveField));
        EXPECT_TRUE(SameBits(refused.Distance, solved.Distance));
    }
}

TEST(SolverErrors, ZeroCoerciveFieldIsFineForAnOrdinarySemiconductor) {
    Simulation m = Prepared(Device{"semi", "p-type", 1000, 100, 0, 0, 5e18L, 1, 0, 1});
    EXPECT_NO_THROW(m.CalculateBandBending());
}

// The relaxation takes 1 + x for an exponential whose argument is below 2^-54 in magnitude
// instead of calling exp, which is only right while this C library's exp returns exactly that sum
// there: every binade below 2^-54, both signs, with several significands, the subnormals and the
// zeros included.
TEST(CarrierExponential, TinyArgumentsGiveOnePlusTheArgumentBitForBit) {
    std::vector<double> tiny = {0.0,
                                std::nextafter(0x1p-54, 0.0),
                                0x1p-55,
                                0x1.fffffffffffffp-55,
                                0x1p-1022,
                                std::nextafter(0x1p-1022, 0.0),
                                std::numeric_limits<double>::denorm_min(),
                                1e-300,
                                1e-20,
                                5e-17};
    for (int exponent = -1074; exponent < -54; ++exponent) {
        for (const double significand : {1.0, 1.25, 1.5, 1.9999999999999998}) {
            tiny.push_back(std::ldexp(significand, exponent));
        }
    }
    for (const double magnitude : tiny) {
        for (const double x : {magnitude, -magnitude}) {
            ASSERT_LT(std::fabs(x), 0x1p-54) << x;
            const double byCall = std::exp(x);
            const double bySum = 1.0 + x;
            EXPECT_EQ(std::memcmp(&byCall, &bySum, sizeof(double)), 0) << std::hexfloat << x;
        }
    }
}

// The bit-for-bit comparisons with the plain loop cover the shortcut above only if a run has such
// arguments: the settled bulk of the default semiconductor run is where they are.
TEST(CarrierExponential, TheDefaultSemiconductorRunEndsWithTinyArguments) {
    Simulation m = Prepared(Device{"semiconductor", "p-type", 1000, 100, 0, 0});
    m.CalculateBandBending();
    std::size_t tiny = 0;
    for (std::size_t i = 1; i + 1 < m.Voltage.size(); ++i) {
        const double x = static_cast<double>(-m.Voltage[i] * m.InverseThermalVoltage);
        tiny += std::fabs(x) < 0x1p-54 ? 1U : 0U;
    }
    EXPECT_GT(tiny, m.Voltage.size() / 5);
}

// The solver takes the argument (sign * V) * beta as V * (sign * beta): the same bits for every V,
// NaNs (whose payload and sign pass through a multiplication by -1 unchanged) and infinities, zeros
// and subnormals included, and for a NaN beta too.
TEST(CarrierExponential, ArgumentWithTheSignOnBetaIsBitForBit) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    std::vector<long double> potentials = {0.0L,
                                           -0.0L,
                                           nan,
                                           -nan,
                                           std::numeric_limits<long double>::infinity(),
                                           -std::numeric_limits<long double>::infinity(),
                                           std::numeric_limits<long double>::denorm_min(),
                                           std::numeric_limits<long double>::max(),
                                           1e-4000L,
                                           0.41L,
                                           -1.0L};
    for (int exponent = -16400; exponent < 16384; exponent += 97) {
        potentials.push_back(std::ldexp(1.2345678901234567891L, exponent));
        potentials.push_back(-std::ldexp(1.9876543210987654321L, exponent));
    }
    for (const long double beta : {38.68L, 1.0L / 0.025852L, 7e4000L, nan}) {
        for (const long double sign : {-1.0L, 1.0L}) {
            for (const long double v : potentials) {
                volatile long double keptSign = sign;  // no folding: the processor does both
                const double plain = static_cast<double>((keptSign * v) * beta);
                const double signed_ = static_cast<double>(v * (keptSign * beta));
                EXPECT_EQ(std::memcmp(&plain, &signed_, sizeof(double)), 0)
                    << std::hexfloat << static_cast<double>(v) << " " << static_cast<double>(sign);
            }
        }
    }
}

}  // namespace
