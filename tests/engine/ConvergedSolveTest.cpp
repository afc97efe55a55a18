#include "engine/ConvergedSolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

#include "engine/PlainRelaxation.h"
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
    long double dielectric = 100;
};

struct Case {
    Device device;
    Discretization discretization;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.device.name
        << (c.discretization == Discretization::Accurate ? "Accurate" : "Relaxation");
}

// The program's defaults as the static run prepares them (1000 nm, eps_r 100, 1 mm^2, Vbi 1 V,
// 300 K, a repeat of 10000 and the step limits derived from it).
Simulation Prepared(const Device& d) {
    return PreparedModel({.type = d.type,
                          .dielectric = d.dielectric,
                          .prmax = d.prmax,
                          .ecmax = d.ecmax,
                          .dopants = d.dopants,
                          .applied = d.applied});
}

ConvergedSettings Settings(Discretization discretization) {
    ConvergedSettings settings;
    settings.discretization = discretization;
    return settings;
}

class CountingProgress : public ProgressReport {
public:
    void Show() override { ++shows; }
    void SetMax(std::int64_t) override { ++calls; }
    void Reset() override { ++calls; }
    void Step() override { ++calls; }
    void Close() override { ++closes; }
    void Poll() override { ++polls; }
    int shows = 0;
    int calls = 0;
    int closes = 0;
    int polls = 0;
};

// The largest |F_i| of the model's own equations at its solved profile.
long double ResidualOf(const Simulation& model, const ConvergedSettings& settings) {
    ConvergedSolver solver(model, settings);
    std::vector<long double> f(model.Voltage.size(), 0.0L);
    long double squares = 0;
    return solver.Equations().Evaluate(model.Voltage.data(), f.data(), squares);
}

// Cold starts from the straight line, where plain Newton iterations stall in a strongly
// polarized layer: both models, ferroelectric and not, both conduction types, forward and up to
// 3 V reverse bias.
class ColdStart : public ::testing::TestWithParam<Case> {};

TEST_P(ColdStart, SolvesItsModelsEquationsOnItsMesh) {
    const Case& c = GetParam();
    const ConvergedSettings settings = Settings(c.discretization);
    Simulation model = Prepared(c.device);
    Simulation laid = model;
    laid.InitializeProfiles();
    CountingProgress progress;
    const NewtonOutcome outcome = SolveConverged(model, progress, settings);

    EXPECT_TRUE(outcome.converged);
    EXPECT_TRUE(outcome.startedCold);
    EXPECT_LE(outcome.residual, 1e-12L);
    EXPECT_LE(ResidualOf(model, settings), 1e-12L);
    EXPECT_GT(outcome.iterations, 0);
    EXPECT_GE(progress.polls, outcome.iterations);
    EXPECT_EQ(progress.shows, 1);
    EXPECT_EQ(progress.closes, 1);
    EXPECT_LE(progress.calls, 70);
    EXPECT_EQ(outcome.discretization, c.discretization);
    const std::size_t n = model.Voltage.size();
    ASSERT_EQ(static_cast<std::size_t>(model.NumberOfPoints), n);
    ASSERT_EQ(static_cast<std::int32_t>(n), outcome.meshPoints);
    const long double pr = model.MaxRemanentPolarization;
    const long double ec = model.MaxCoerciveField;
    if (c.discretization == Discretization::Relaxation) {
        // The relaxation's mesh and boundary values, bit for bit, and its profiles' rules.
        ASSERT_EQ(model.NumberOfPoints, laid.NumberOfPoints);
        EXPECT_EQ(model.Voltage[0], laid.Voltage[0]);
        EXPECT_EQ(model.Voltage[n - 1], laid.Voltage[n - 1]);
        EXPECT_EQ(model.Distance, laid.Distance);
        EXPECT_FALSE(outcome.error.made);
        const long double dx = model.IncrementOfDistance;
        for (std::size_t j = 0; j + 1 < n; ++j) {
            const long double rule =
                pr > 0 ? std::clamp((((model.Voltage[j + 1] - model.Voltage[j]) * -pr) / dx) / ec,
                                    -pr, pr)
                       : 0.0L;
            ASSERT_EQ(model.RemanentPolarization[j], rule) << j;
        }
    } else {
        // The whole layer, its far side ohmic at 0 V.
        ASSERT_EQ(n, static_cast<std::size_t>(kDefaultMeshPoints));
        EXPECT_EQ(model.Voltage[0], model.LeftBoundaryVoltage());
        EXPECT_EQ(model.Voltage[n - 1], 0.0L);
        EXPECT_NEAR(static_cast<double>(model.Distance[n - 1] / model.Thickness), 1.0, 1e-15);
        EXPECT_TRUE(outcome.error.made);
        EXPECT_EQ(outcome.error.coarsePoints, (kDefaultMeshPoints - 1) / 2 + 1);
        // Within what the tests of the model demand (1e-4 of the contact charge).
        EXPECT_LT(std::fabs(outcome.error.contactCharge / outcome.contact.sigma), 1e-4L);
        for (std::size_t j = 0; j + 1 < n; ++j) {
            ASSERT_LE(std::fabs(model.RemanentPolarization[j]), pr) << j;
        }
    }
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const long double dx = model.Distance[j + 1] - model.Distance[j];
        ASSERT_NEAR(static_cast<double>(model.Field[j] * dx),
                    static_cast<double>(model.Voltage[j + 1] - model.Voltage[j]), 1e-15)
            << j;
        ASSERT_EQ(model.CoerciveField[j], pr > 0 ? std::clamp(model.Field[j], -ec, ec) : 0.0L) << j;
    }
    EXPECT_EQ(model.Field[n - 1], model.Field[n - 2]);
    EXPECT_EQ(model.RemanentPolarization[n - 1], model.RemanentPolarization[n - 2]);
    // A depletion layer: the potential falls (p-type) or rises (n-type) monotonically from the
    // contact towards a neutral bulk at 0 V.
    const long double sign = model.IsPType() ? 1.0L : -1.0L;
    for (std::size_t i = 0; i + 1 < n / 2 && sign * model.Voltage[i + 1] > 1e-9L; ++i) {
        ASSERT_GT(sign * model.Voltage[i], sign * model.Voltage[i + 1]) << i;
    }
    EXPECT_LT(std::fabs(model.Voltage[n / 2]), 0.01L * std::fabs(model.Voltage[0]));
}

const Device kColdDevices[] = {
    {"FerroelectricP0V", "p-type", 10, 100, 5e18L, 0},
    {"FerroelectricP2V", "p-type", 10, 100, 5e18L, 2},
    {"FerroelectricN3V", "n-type", 10, 100, 5e18L, 3},
    {"FerroelectricForward", "p-type", 10, 100, 5e18L, -0.5L},
    {"StrongFerroelectricP3V", "p-type", 30, 50, 5e18L, 3},
    {"StronglyPolarized", "p-type", 10, 10, 5e18L, 0, 10},
    {"SemiconductorP0V", "p-type", 0, 0, 5e18L, 0},
    {"SemiconductorN1V", "n-type", 0, 0, 5e18L, 1},
    {"SemiconductorForward", "n-type", 0, 0, 5e18L, -0.5L},
};

std::vector<Case> ColdCases() {
    std::vector<Case> cases;
    for (const Device& device : kColdDevices) {
        for (const Discretization d : {Discretization::Accurate, Discretization::Relaxation}) {
            cases.push_back({device, d});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Biases, ColdStart, ::testing::ValuesIn(ColdCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.device.name) +
                                    (param.param.discretization == Discretization::Accurate
                                         ? "Accurate"
                                         : "Relaxation");
                         });

// At the program's defaults the relaxation circles without converging; the converged solve of
// its own equations finds the point it circles: one sweep started there moves nothing beyond
// rounding, and the relaxation's own convergence test passes at once.
TEST(ConvergedSolve, IsTheFixedPointOfTheRelaxationAtTheDefaults) {
    Simulation model = Prepared(Device{"Default"});
    SilentProgress silent;
    ConvergedSettings tight = Settings(Discretization::Relaxation);
    tight.newton.tolerance = 1e-17L;
    const NewtonOutcome outcome = SolveConverged(model, silent, tight);
    ASSERT_TRUE(outcome.converged);
    EXPECT_LE(DiscreteResidual(model), 1e-17L);

    Simulation swept = model;
    const PlainSweep change = PlainRelaxationSweep(swept);
    EXPECT_LE(change.largestVoltageChange, 1e-15L);
    EXPECT_LE(change.largestPolarizationChange, 1e-13L);
    EXPECT_LT(change.largestVoltageChange, 0.0001L * model.MaxIncrementOfVoltage);
    EXPECT_LT(change.largestPolarizationChange, 0.0001L * model.MaxIncrementOfRemanentPolarization);
    // Not a trivial profile: a saturated layer at the contact, a linear one behind it.
    EXPECT_EQ(model.RemanentPolarization[0], model.MaxRemanentPolarization);
    EXPECT_LT(model.RemanentPolarization[300], model.MaxRemanentPolarization);
}

// The same check from the other side: the straight-line start is far from the fixed point, and
// the relaxation's report gives that distance.
TEST(ConvergedSolve, DiscreteResidualMeasuresTheDistanceFromTheFixedPoint) {
    Simulation model = Prepared(Device{"Default"});
    model.InitializeProfiles();
    EXPECT_GT(DiscreteResidual(model), 1e-5L);
    Simulation swept = model;
    EXPECT_GT(PlainRelaxationSweep(swept).largestVoltageChange, 1e-5L);
}

// Warm-started from a converged neighbour it needs a handful of iterations and reaches the same
// solution as a cold start, in both models.
TEST(ConvergedSolve, WarmStartFromANeighbourMatchesTheColdStart) {
    for (const Discretization discretization :
         {Discretization::Accurate, Discretization::Relaxation}) {
        for (const Device& d : {Device{"Ferroelectric", "p-type", 10, 100, 5e18L, 1},
                                Device{"Semiconductor", "n-type", 0, 0, 5e18L, 1}}) {
            const ConvergedSettings settings = Settings(discretization);
            Simulation warm = Prepared(d);
            SilentProgress silent;
            SolveConverged(warm, silent, settings);
            warm.SetAppliedVoltage(1.01L);
            const NewtonOutcome outcome = SolveConvergedWarm(warm, silent, settings);
            EXPECT_TRUE(outcome.converged) << d.name;
            EXPECT_FALSE(outcome.startedCold) << d.name;
            EXPECT_LE(outcome.iterations, 8) << d.name;
            EXPECT_LE(ResidualOf(warm, settings), 1e-12L) << d.name;
            EXPECT_EQ(warm.Voltage[0], warm.LeftBoundaryVoltage()) << d.name;

            Simulation cold = Prepared(d);
            cold.SetAppliedVoltage(1.01L);
            SolveConverged(cold, silent, settings);
            ASSERT_EQ(cold.Voltage.size(), warm.Voltage.size());
            long double largest = 0;
            for (std::size_t i = 0; i < cold.Voltage.size(); ++i) {
                largest = std::max(largest, std::fabs(cold.Voltage[i] - warm.Voltage[i]));
            }
            EXPECT_LT(largest, 1e-9L) << d.name;
        }
    }
}

// A profile that does not fit the mesh (here: none at all) is no obstacle to the warm start.
TEST(ConvergedSolve, WarmStartWithoutAProfileStartsCold) {
    Simulation model = Prepared(Device{"Default"});
    SilentProgress silent;
    const NewtonOutcome outcome = SolveConvergedWarm(model, silent);
    EXPECT_TRUE(outcome.converged);
    EXPECT_TRUE(outcome.startedCold);
    EXPECT_EQ(model.NumberOfPoints, kDefaultMeshPoints);
}

// Where Newton's method alone does not get through from the given profile (a strongly polarized
// layer from the straight line), the warm start takes the continuations from that profile before
// it gives the profile up for a cold start.
TEST(ConvergedSolve, WarmStartTriesItsContinuationsBeforeStartingOver) {
    Simulation model = Prepared(Device{"StronglyPolarized", "p-type", 10, 10, 5e18L, 0, 10});
    const ConvergedSettings settings;
    ConvergedSolver solver(model, settings);
    std::vector<long double> line(solver.Points(), 0.0L);
    solver.Equations().StraightLine(model.LeftBoundaryVoltage(), line);
    SilentProgress silent;
    NewtonOutcome plain;
    std::vector<long double> tried = line;
    ASSERT_FALSE(SolveByNewton(solver.Equations(), tried, settings.newton, plain, silent))
        << "the case no longer needs a continuation";

    NewtonOutcome outcome;
    solver.SolveWarm(line, model.LeftBoundaryVoltage(), silent, outcome);
    EXPECT_TRUE(outcome.converged);
    EXPECT_FALSE(outcome.startedCold);
}

// Newton's method makes at most the iterations it is given: a solve that needs k of them
// succeeds with k and fails with k - 1, having made exactly k - 1.
TEST(ConvergedSolve, NewtonMakesExactlyTheIterationsItIsGiven) {
    Simulation model = Prepared(Device{"Default"});
    ConvergedSettings settings;
    ConvergedSolver solver(model, settings);
    SilentProgress silent;
    NewtonOutcome first;
    solver.SolveCold(model.LeftBoundaryVoltage(), silent, first);
    std::vector<long double> start = solver.Potential();
    start[0] += 0.05L;  // a neighbour's profile for a contact potential 50 mV away
    solver.Equations().SetEnds(start[0], start);

    std::vector<long double> v = start;
    NewtonOutcome free;
    ASSERT_TRUE(SolveByNewton(solver.Equations(), v, settings.newton, free, silent));
    const int needed = static_cast<int>(free.iterations);
    ASSERT_GE(needed, 2);

    NewtonOptions exact = settings.newton;
    exact.maxIterations = needed;
    v = start;
    NewtonOutcome enough;
    EXPECT_TRUE(SolveByNewton(solver.Equations(), v, exact, enough, silent));
    EXPECT_EQ(enough.iterations, needed);

    exact.maxIterations = needed - 1;
    v = start;
    NewtonOutcome short_;
    EXPECT_FALSE(SolveByNewton(solver.Equations(), v, exact, short_, silent));
    EXPECT_EQ(short_.iterations, needed - 1);
    EXPECT_GT(short_.residual, exact.tolerance);
}

// The walk of the contact potential: a quarter first, each success doubling the next step and
// each failure halving it, until the whole way is walked or a step is too short to go on.
TEST(ContinuationSchedule, LengthensAfterEverySuccessAndShortensAfterEveryFailure) {
    ContinuationSchedule schedule;
    EXPECT_FALSE(schedule.Done());
    EXPECT_EQ(schedule.Next(), 0.25L);
    schedule.Succeeded();
    EXPECT_EQ(schedule.Reached(), 0.25L);
    EXPECT_EQ(schedule.Previous(), 0.0L);
    EXPECT_EQ(schedule.Next(), 0.75L);  // twice as long
    EXPECT_TRUE(schedule.Failed());
    EXPECT_EQ(schedule.Next(), 0.5L);  // half again
    schedule.Succeeded();
    EXPECT_EQ(schedule.Previous(), 0.25L);
    EXPECT_EQ(schedule.Next(), 1.0L);  // lengthened again after the failure, up to the end
    schedule.Succeeded();
    EXPECT_TRUE(schedule.Done());

    ContinuationSchedule stuck;
    int failures = 0;
    while (stuck.Failed()) {
        ++failures;
    }
    // 1/4 halved down to 1/65536: 14 halvings are allowed, the 15th gives up.
    EXPECT_EQ(failures, 14);
}

void ExpectUntouched(const Simulation& before, const Simulation& after) {
    EXPECT_EQ(after.NumberOfPoints, before.NumberOfPoints);
    EXPECT_EQ(after.Voltage, before.Voltage);
    EXPECT_EQ(after.RemanentPolarization, before.RemanentPolarization);
    EXPECT_EQ(after.Field, before.Field);
    EXPECT_EQ(after.CoerciveField, before.CoerciveField);
    EXPECT_EQ(after.Distance, before.Distance);
}

// What the relaxation refuses is refused with its messages, before anything is touched; so is a
// mesh the accurate model cannot take.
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
            warm ? SolveConvergedWarm(model, silent) : SolveConverged(model, silent);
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

    for (const std::int32_t points : {4, kMostMeshPoints + 1}) {
        Simulation model = solved;
        ConvergedSettings settings;
        settings.meshPoints = points;
        try {
            SolveConverged(model, silent, settings);
            ADD_FAILURE() << points << " mesh points were solved";
        } catch (const SolverError& e) {
            EXPECT_EQ(std::string(e.what()), "The mesh points should be between 5 and 1000001.");
        }
        ExpectUntouched(solved, model);
    }
}

// A model the solve cannot converge ends in a NewtonError naming the residual it reached, the
// model as it was and the progress report closed.
TEST(ConvergedSolve, FailureNamesTheResidualAndLeavesTheModel) {
    for (const Discretization discretization :
         {Discretization::Accurate, Discretization::Relaxation}) {
        Simulation solved = Prepared(Device{"Default"});
        SilentProgress silent;
        SolveConverged(solved, silent, Settings(discretization));
        Simulation model = solved;
        model.SetAppliedVoltage(0.5L);
        ConvergedSettings settings = Settings(discretization);
        settings.newton.maxIterations = 0;
        CountingProgress progress;
        try {
            SolveConverged(model, progress, settings);
            ADD_FAILURE() << "converged without iterations";
        } catch (const NewtonError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("residual is "), std::string::npos) << message;
            EXPECT_NE(message.find("1E-12 V"), std::string::npos) << message;
        }
        EXPECT_EQ(progress.closes, 1);
        ExpectUntouched(solved, model);
        EXPECT_THROW(SolveConvergedWarm(model, silent, settings), NewtonError);
        ExpectUntouched(solved, model);
    }
}

// A report that has been asked to stop is heard inside a solve, at a Newton iteration, however
// long the solve: the model stays as it was and the report is closed.
TEST(ConvergedSolve, StopsAtTheNextIterationOnceCancelled) {
    class CancelAfter : public CountingProgress {
    public:
        void Poll() override {
            if (++polls > 3) {
                throw SolveCancelled();
            }
        }
    };
    Simulation model = Prepared(Device{"Default"});
    const Simulation before = model;
    CancelAfter progress;
    EXPECT_THROW(SolveConverged(model, progress), SolveCancelled);
    EXPECT_EQ(progress.polls, 4);
    EXPECT_EQ(progress.closes, 1);
    ExpectUntouched(before, model);
}

TEST(ConvergedSolve, DescribesItsOutcome) {
    NewtonOutcome outcome;
    outcome.converged = true;
    outcome.iterations = 23;
    outcome.residual = 2.5e-19L;
    outcome.discretization = Discretization::Relaxation;
    outcome.meshPoints = 1000;
    EXPECT_EQ(DescribeNewtonOutcome(outcome),
              "Newton solve (relaxation model, 1000 points) converged after 23 iterations, "
              "residual 2.5E-19 V");
    outcome.converged = false;
    outcome.iterations = 1;
    outcome.residual = 0.000125L;
    outcome.discretization = Discretization::Accurate;
    outcome.meshPoints = 1001;
    outcome.contact.sigma = 0.125L;
    outcome.error.made = true;
    outcome.error.contactCharge = -1.2345678e-7L;
    EXPECT_EQ(DescribeNewtonOutcome(outcome),
              "Newton solve (accurate model, 1001 points) did not converge after 1 iteration, "
              "residual 0.000125 V; estimated discretization error of the contact charge "
              "9.87654E-7 of it");
}

// A solve gives the same bits whatever was solved before it, on this thread or another, and
// whatever rounding and precision the calling thread has set: each solve sets its own.
TEST(ConvergedSolve, GivesTheSameBitsWhateverCameBeforeAndWhateverTheCallerSetUp) {
    // The models are prepared here, in this thread's arithmetic; only the solves move.
    const auto solve = [](Simulation model, const ConvergedSettings& settings) {
        SilentProgress silent;
        SolveConverged(model, silent, settings);
        return model.Voltage;
    };
    const Simulation ferroelectric = Prepared(Device{.name = "ferroelectric"});
    const Simulation semiconductor =
        Prepared(Device{.name = "semiconductor", .type = "n-type", .prmax = 0, .ecmax = 0});
    for (const Discretization d : {Discretization::Accurate, Discretization::Relaxation}) {
        const ConvergedSettings settings = Settings(d);
        ConvergedSettings other = settings;
        other.meshPoints = 501;
        const Profile first = solve(ferroelectric, settings);
        const Profile between = solve(semiconductor, other);
        const Profile again = solve(ferroelectric, settings);
        Profile fresh;
        Profile upward;
        std::thread([&] { fresh = solve(ferroelectric, settings); }).join();
        std::thread([&] {
            // Rounding upward and, on x87, a 53-bit significand.
            std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
            std::uint16_t control = 0;
            asm volatile("fnstcw %0" : "=m"(control));
            control = static_cast<std::uint16_t>((control & ~0x0300) | 0x0200);
            asm volatile("fldcw %0" : : "m"(control));
#endif
            upward = solve(ferroelectric, settings);
        }).join();
        EXPECT_FALSE(between.empty());
        EXPECT_TRUE(SameBits(again, first));
        EXPECT_TRUE(SameBits(fresh, first));
        EXPECT_TRUE(SameBits(upward, first));
    }
}

}  // namespace
