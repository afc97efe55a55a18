#include "engine/ConvergedSolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "engine/ReferenceSolver.h"
#include "results/Conditions.h"
#include "support/CsvText.h"
#include "support/PreparedModel.h"

namespace {

struct Device {
    const char* name;
    const char* type = "p-type";
    long double prmax = 10;   // microC/cm^2
    long double ecmax = 100;  // kV/cm
    long double dopants = 5e18L;
    long double applied = 0;
    long double thicknessNm = 1000;
};

void PrintTo(const Device& device, std::ostream* os) {
    *os << device.name;
}

// The program's defaults as the static run prepares them (1000 nm in 1000 points, eps_r 100,
// 1 mm^2, Vbi 1 V, 300 K, a repeat of 10000 and the step limits derived from it).
Simulation Prepared(const Device& d) {
    return PreparedModel({.type = d.type,
                          .thicknessNm = d.thicknessNm,
                          .prmax = d.prmax,
                          .ecmax = d.ecmax,
                          .dopants = d.dopants,
                          .applied = d.applied});
}

class CountingProgress : public ProgressReport {
public:
    void Show() override { ++shows; }
    void SetMax(std::int64_t) override { ++calls; }
    void Reset() override { ++calls; }
    void Step() override { ++calls; }
    void Close() override { ++closes; }
    int shows = 0;
    int calls = 0;
    int closes = 0;
};

// Cold starts from the straight line, where plain Newton iterations stall: ferroelectric and not,
// both conduction types, forward and up to 3 V reverse bias.
class ColdStart : public ::testing::TestWithParam<Device> {};

TEST_P(ColdStart, ConvergesToTheDiscreteEquations) {
    Simulation model = Prepared(GetParam());
    Simulation laid = model;
    laid.InitializeProfiles();
    CountingProgress progress;
    const NewtonOutcome outcome = SolveConverged(model, progress);

    EXPECT_TRUE(outcome.converged);
    EXPECT_LE(outcome.residual, 1e-12L);
    EXPECT_LE(DiscreteResidual(model), 1e-12L);
    EXPECT_GT(outcome.iterations, 0);
    EXPECT_EQ(progress.shows, 1);
    EXPECT_EQ(progress.closes, 1);
    EXPECT_LE(progress.calls, 70);
    // Same mesh and the same boundary values as the relaxation's start profile, bit for bit.
    ASSERT_EQ(model.NumberOfPoints, laid.NumberOfPoints);
    const std::size_t n = laid.Voltage.size();
    ASSERT_EQ(model.Voltage.size(), n);
    EXPECT_EQ(model.Voltage[0], laid.Voltage[0]);
    EXPECT_EQ(model.Voltage[n - 1], laid.Voltage[n - 1]);
    EXPECT_EQ(model.Distance, laid.Distance);
    // The other profiles follow the potential as the relaxation derives them.
    const long double dx = model.IncrementOfDistance;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        ASSERT_EQ(model.Field[j], (model.Voltage[j + 1] - model.Voltage[j]) / dx) << j;
        const long double pr = model.MaxRemanentPolarization;
        const long double ec = model.MaxCoerciveField;
        const long double rule =
            pr > 0
                ? std::clamp((((model.Voltage[j + 1] - model.Voltage[j]) * -pr) / dx) / ec, -pr, pr)
                : 0.0L;
        ASSERT_EQ(model.RemanentPolarization[j], rule) << j;
        ASSERT_EQ(model.CoerciveField[j], pr > 0 ? std::clamp(model.Field[j], -ec, ec) : 0.0L) << j;
    }
    EXPECT_EQ(model.Field[n - 1], model.Field[n - 2]);
    EXPECT_EQ(model.RemanentPolarization[n - 1], model.RemanentPolarization[n - 2]);
    // A depletion layer: the potential falls (p-type) or rises (n-type) monotonically from the
    // contact towards a neutral bulk at 0 V (down to the rounding of the bulk's potential; the
    // last point, one step of the start line above 0, bends the far end a little).
    const long double sign = model.IsPType() ? 1.0L : -1.0L;
    for (std::size_t i = 0; i + 1 < n / 2 && sign * model.Voltage[i + 1] > 1e-9L; ++i) {
        ASSERT_GT(sign * model.Voltage[i], sign * model.Voltage[i + 1]) << i;
    }
    EXPECT_LT(std::fabs(model.Voltage[n / 2]), 0.01L * std::fabs(model.Voltage[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Biases, ColdStart,
    ::testing::Values(Device{"FerroelectricP0V", "p-type", 10, 100, 5e18L, 0},
                      Device{"FerroelectricP1V", "p-type", 10, 100, 5e18L, 1},
                      Device{"FerroelectricP2V", "p-type", 10, 100, 5e18L, 2},
                      Device{"FerroelectricP3V", "p-type", 10, 100, 5e18L, 3},
                      Device{"FerroelectricN1V", "n-type", 10, 100, 5e18L, 1},
                      Device{"FerroelectricN3V", "n-type", 10, 100, 5e18L, 3},
                      Device{"FerroelectricForward", "p-type", 10, 100, 5e18L, -0.5L},
                      Device{"StrongFerroelectricP3V", "p-type", 30, 50, 5e18L, 3},
                      Device{"SemiconductorP0V", "p-type", 0, 0, 5e18L, 0},
                      Device{"SemiconductorP3V", "p-type", 0, 0, 5e18L, 3},
                      Device{"SemiconductorN1V", "n-type", 0, 0, 5e18L, 1},
                      Device{"SemiconductorN3V", "n-type", 0, 0, 5e18L, 3},
                      Device{"SemiconductorForward", "n-type", 0, 0, 5e18L, -0.5L}),
    [](const ::testing::TestParamInfo<Device>& param) { return std::string(param.param.name); });

// The largest changes of one plain relaxation sweep started from the model's profiles.
ReferenceLastSweep OneRelaxationSweep(Simulation model) {
    return ReferenceSweep(model);
}

// At the program's defaults the relaxation circles without converging; the converged solve finds
// the point it circles: one sweep started there moves nothing beyond rounding, and the
// relaxation's own convergence test passes at once.
TEST(ConvergedSolve, IsTheFixedPointOfTheRelaxationAtTheDefaults) {
    Simulation model = Prepared(Device{"Default"});
    SilentProgress silent;
    NewtonOptions tight;
    tight.tolerance = 1e-17L;
    const NewtonOutcome outcome = SolveConverged(model, silent, tight);
    ASSERT_TRUE(outcome.converged);
    EXPECT_LE(DiscreteResidual(model), 1e-17L);

    const ReferenceLastSweep change = OneRelaxationSweep(model);
    EXPECT_LE(change.largestVoltageChange, 1e-15L);
    EXPECT_LE(change.largestPolarizationChange, 1e-13L);
    EXPECT_LT(change.largestVoltageChange, 0.0001L * model.MaxIncrementOfVoltage);
    EXPECT_LT(change.largestPolarizationChange, 0.0001L * model.MaxIncrementOfRemanentPolarization);
    // Not a trivial profile: a saturated layer at the contact, a linear one behind it.
    EXPECT_EQ(model.RemanentPolarization[0], model.MaxRemanentPolarization);
    EXPECT_LT(model.RemanentPolarization[300], model.MaxRemanentPolarization);
}

// The same check from the other side: the straight-line start is far from the fixed point.
TEST(ConvergedSolve, DiscreteResidualMeasuresTheDistanceFromTheFixedPoint) {
    Simulation model = Prepared(Device{"Default"});
    model.InitializeProfiles();
    EXPECT_GT(DiscreteResidual(model), 1e-5L);
    EXPECT_GT(OneRelaxationSweep(model).largestVoltageChange, 1e-5L);
}

// Warm-started from a converged neighbour it needs a handful of iterations and reaches the same
// solution as a cold start.
TEST(ConvergedSolve, WarmStartFromANeighbourMatchesTheColdStart) {
    for (const Device& d : {Device{"Ferroelectric", "p-type", 10, 100, 5e18L, 1},
                            Device{"Semiconductor", "n-type", 0, 0, 5e18L, 1}}) {
        Simulation warm = Prepared(d);
        SilentProgress silent;
        SolveConverged(warm, silent);
        warm.SetAppliedVoltage(1.01L);
        const NewtonOutcome outcome = SolveConvergedWarm(warm);
        EXPECT_TRUE(outcome.converged) << d.name;
        EXPECT_LE(outcome.iterations, 8) << d.name;
        EXPECT_LE(DiscreteResidual(warm), 1e-12L) << d.name;
        EXPECT_EQ(warm.Voltage[0], warm.LeftBoundaryVoltage()) << d.name;

        Simulation cold = Prepared(d);
        cold.SetAppliedVoltage(1.01L);
        SolveConverged(cold, silent);
        long double largest = 0;
        for (std::size_t i = 0; i < cold.Voltage.size(); ++i) {
            largest = std::max(largest, std::fabs(cold.Voltage[i] - warm.Voltage[i]));
        }
        EXPECT_LT(largest, 1e-9L) << d.name;
    }
}

// A profile that does not fit the mesh (here: none at all) is no obstacle to the warm start.
TEST(ConvergedSolve, WarmStartWithoutAProfileStartsCold) {
    Simulation model = Prepared(Device{"Default"});
    const NewtonOutcome outcome = SolveConvergedWarm(model);
    EXPECT_TRUE(outcome.converged);
    EXPECT_LE(DiscreteResidual(model), 1e-12L);
    EXPECT_EQ(model.NumberOfPoints, 1000);
}

void ExpectUntouched(const Simulation& before, const Simulation& after) {
    EXPECT_EQ(after.NumberOfPoints, before.NumberOfPoints);
    EXPECT_EQ(after.Voltage, before.Voltage);
    EXPECT_EQ(after.RemanentPolarization, before.RemanentPolarization);
    EXPECT_EQ(after.Field, before.Field);
    EXPECT_EQ(after.CoerciveField, before.CoerciveField);
    EXPECT_EQ(after.Distance, before.Distance);
}

// What the relaxation refuses is refused with its messages, before anything is touched.
TEST(ConvergedSolve, RefusesWhatTheRelaxationRefusesLeavingTheModel) {
    Simulation solved = Prepared(Device{"Semiconductor", "p-type", 0, 0, 5e18L, 0});
    SilentProgress silent;
    SolveConverged(solved, silent);

    Simulation thin = solved;
    thin.SetThickness(0.0015L);  // 1.5 cells of 1 nm
    Simulation relaxed = thin;
    std::string relaxationMessage;
    try {
        relaxed.CalculateBandBending();
    } catch (const SolverError& e) {
        relaxationMessage = e.what();
    }
    ASSERT_FALSE(relaxationMessage.empty());
    for (const bool warm : {false, true}) {
        Simulation model = thin;
        try {
            warm ? SolveConvergedWarm(model) : SolveConverged(model, silent);
            ADD_FAILURE() << "a layer thinner than two cells was solved";
        } catch (const SolverError& e) {
            EXPECT_EQ(std::string(e.what()), relaxationMessage);
        }
        ExpectUntouched(solved, model);
    }

    Simulation noCoercive = solved;
    noCoercive.SetMaxRemanentPolarization(10);
    noCoercive.SetMaxCoerciveField(0);
    CountingProgress progress;
    try {
        SolveConverged(noCoercive, progress);
        ADD_FAILURE() << "a ferroelectric layer without coercive field was solved";
    } catch (const SolverError& e) {
        EXPECT_EQ(std::string(e.what()), kZeroCoerciveFieldMessage);
    }
    EXPECT_EQ(progress.shows, 0);
    ExpectUntouched(solved, noCoercive);

    Simulation noPermittivity = solved;
    noPermittivity.SetDielectricConstant(0);
    EXPECT_THROW(SolveConverged(noPermittivity, silent), SolverError);
    ExpectUntouched(solved, noPermittivity);
}

// A model the solve cannot converge ends in a NewtonError naming the residual it reached, the
// model as it was and the progress report closed.
TEST(ConvergedSolve, FailureNamesTheResidualAndLeavesTheModel) {
    Simulation solved = Prepared(Device{"Default"});
    SilentProgress silent;
    SolveConverged(solved, silent);

    struct Case {
        const char* name;
        long double dopants;
        int maxIterations;
    };
    for (const Case& c : {Case{"ExtremeDoping", 1e27L, 60}, Case{"NoIterations", 5e18L, 0}}) {
        Simulation model = solved;
        model.SetDensityOfDopants(c.dopants);
        model.SetAppliedVoltage(0.5L);
        NewtonOptions options;
        options.maxIterations = c.maxIterations;
        CountingProgress progress;
        try {
            SolveConverged(model, progress, options);
            ADD_FAILURE() << c.name << " converged";
        } catch (const NewtonError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("residual is "), std::string::npos) << c.name << message;
            EXPECT_NE(message.find("1E-12 V"), std::string::npos) << c.name << message;
        }
        EXPECT_EQ(progress.closes, 1) << c.name;
        ExpectUntouched(solved, model);
        EXPECT_THROW(SolveConvergedWarm(model, options), NewtonError) << c.name;
        ExpectUntouched(solved, model);
    }
}

TEST(ConvergedSolve, DescribesItsOutcome) {
    NewtonOutcome outcome;
    outcome.converged = true;
    outcome.iterations = 23;
    outcome.residual = 2.5e-19L;
    EXPECT_EQ(DescribeNewtonOutcome(outcome), "converged after 23 iterations, residual 2.5E-19 V");
    outcome.converged = false;
    outcome.iterations = 1;
    outcome.residual = 0.000125L;
    EXPECT_EQ(DescribeNewtonOutcome(outcome),
              "did not converge after 1 iteration, residual 0.000125 V");
}

}  // namespace

namespace {

// The Jacobian's analysed pattern is kept between solves of the same mesh size. A solve gives the
// same bits whatever was solved before it on the thread: another size in between, or the same
// model solved on a fresh thread, which starts without a kept pattern.
TEST(ConvergedSolve, GivesTheSameBitsWhateverWasSolvedBefore) {
    SilentProgress silent;
    const auto solve = [&silent](const Device& device, long double incrementNm) {
        Simulation model = Prepared(device);
        model.SetIncrementOfDistance(incrementNm);
        SolveConverged(model, silent);
        return model.Voltage;
    };
    const Device ferroelectric{.name = "ferroelectric"};
    const Device semiconductor{.name = "semiconductor", .type = "n-type", .prmax = 0, .ecmax = 0};
    const Profile first = solve(ferroelectric, 1);
    const Profile other = solve(semiconductor, 2);
    const Profile again = solve(ferroelectric, 1);
    Profile fresh;
    std::thread([&] { fresh = solve(ferroelectric, 1); }).join();
    ASSERT_EQ(first.size(), 1000u);
    ASSERT_EQ(other.size(), 500u);
    EXPECT_TRUE(SameBits(again, first));
    EXPECT_TRUE(SameBits(fresh, first));
}

}  // namespace
