// Solver speed: nanoseconds per point update (sweeps x interior points) for the default
// ferroelectric and ordinary-semiconductor cases, and the wall time of a whole default run of the
// command-line tool; the converged solve of the same defaults from a cold start, and C-V sweeps of
// 201 points (0 to 2 V in steps of 0.01 V) as the command line runs them, each beside the plain
// relaxation loop of the same defaults timed in the same run (BM_CvSweepAgainstPlainLoop).
//
// What a ferroelectric point update costs (Intel Xeon, 2.6 GHz, g++ 12 -O2): about 11 ns in the
// benchmark below, against 42 to 44 ns for the plain loop in the same runs. A sweep is three passes
// over the mesh; timed alone, each many times over the profiles of a finished default run (the
// shortest of seven rounds, in ns a point):
//  - the exponentials, 2.9: the arguments (about 0.65: the pair's subtraction and one
//    multiplication, by the signed inverse thermal voltage) and the C library's exponential
//    proper (2.2 a call; through the public exp and its errno wrapper, 3.05);
//  - the potential pass, 4.4. Its loop makes no call and keeps every constant in the eight x87
//    registers (no spill, no 80-bit load or store); its two divisions depend only on loads, so
//    they start as soon as the point's values arrive. It is bound by the x87 adder, not by the
//    chain through V[i-1]: a point needs nine additions or subtractions (three pairs of doubles
//    put back together, 1 - e, the polarizations' difference, the candidate's three, the excess
//    of the stored pair), and the pass takes as long with that chain cut. The step-limit test has
//    left the x87 unit: the SSE unit compares the candidate's nearest double, just stored, with
//    the old one, against a bound with a proven margin (StepEstimates.h), and only the handful
//    of points it cannot clear are tested and clipped in extended precision;
//  - the polarization pass, 2.3. Late in the run 99.8 % of its updates are the old value plus or
//    minus the step limit, and a double estimate, again with a proven margin, says which without
//    the candidate's two extended divisions; what is left is the pair put back together, the
//    addition of the step (fcmov picks its sign between two registers), and the pair stored.
// Before these estimates, the direct exponential and the stores straight from the register stack,
// the passes took 4.2, 6.7 and 6.1 ns (16 to 17.5 ns a point update in the benchmark). The
// ordinary semiconductor's point (the exponential and the potential pass, with its polarization
// term one constant) costs about 6.6 ns. 28.6% of its exponentials have arguments below 2^-54,
// where exp would return 1 + x after a call, so the batch takes that sum itself. None of the
// ferroelectric run's arguments is that small (they lie between -38.7 and 0.006), nor does any
// repeat last sweep's argument at its point often enough (28 of 99.8 million) to keep.
// A fused pass (each polarization updated right after its right neighbour's potential) was
// slower each time it was tried: the passes are bound by the x87 units' throughput, not by
// latency, so there is no idle time for the other pass to fill, and together they need more
// values than the eight registers hold. Also tried and dropped, timed the same way: the
// exponentials of the next sweep called from the polarization pass (6.2 ns for the two, against
// 5.3 apart); the polarization terms computed by the polarization pass as pairs for the next
// potential pass (that pass 3.9, but the polarization pass 4.4); the polarizations of the
// potential pass kept in a window of two registers (4.7: the registers run out).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/CvRun.h"
#include "service/StaticRun.h"
#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "engine/PlainRelaxation.h"
#include "engine/Simulation.h"
#include "service/Conditions.h"
#include "support/PlainRun.h"

extern char** environ;

namespace {

class CountingProgress final : public ProgressReport {
public:
    void Show() override {}
    void SetMax(std::int64_t) override {}
    void Reset() override { sweeps = 0; }
    void Step() override { ++sweeps; }
    void Close() override {}
    std::int64_t sweeps = 0;
};

class NoOutlets final : public StaticRunOutlets {
public:
    void ReportError(const std::string&) override { std::abort(); }
    void SetConditionLabels(const std::string&, const std::string&, const std::string&) override {}
    void EnterBusy() override {}
    void LeaveBusy() override {}
    void ClearPlot(PlotChart) override {}
    void AddPoint(PlotChart, double, double) override {}
};

struct StopAtFirstSweep {};

// Stops a static run at its first sweep, once every input has been stored in the model.
class StoppingProgress final : public ProgressReport {
public:
    void Show() override {}
    void SetMax(std::int64_t) override {}
    void Reset() override {}
    void Step() override { throw StopAtFirstSweep{}; }
    void Close() override {}
};

// The model exactly as a static run with these texts hands it to the solver.
Simulation PreparedModel(const ParameterTexts& texts) {
    Simulation model;
    StoreStartupConditions(model);
    NoOutlets outlets;
    StoppingProgress progress;
    try {
        RunStaticCharacteristics(model, texts, outlets, progress);
    } catch (const StopAtFirstSweep&) {
    }
    return model;
}

void SolveCase(benchmark::State& state, const ParameterTexts& texts) {
    Simulation model = PreparedModel(texts);
    CountingProgress progress;
    std::int64_t updates = 0;
    std::chrono::duration<double, std::nano> solving{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        model.CalculateBandBending(progress);
        solving += std::chrono::steady_clock::now() - start;
        updates += progress.sweeps * (model.GetNumberOfPoints() - 2);
        benchmark::DoNotOptimize(model.Voltage.data());
    }
    state.counters["sweeps"] = static_cast<double>(progress.sweeps);
    state.counters["ns_per_point_update"] = solving.count() / static_cast<double>(updates);
}

void BM_SolveFerroelectricDefault(benchmark::State& state) {
    SolveCase(state, ParameterTexts{});
}

void BM_SolveSemiconductorDefault(benchmark::State& state) {
    ParameterTexts texts;
    texts.MaxRemanentPolarization = "0";
    texts.MaxCoerciveField = "0";
    SolveCase(state, texts);
}

// The same defaults in an n-type layer: the sign of the exponentials' argument differs, so does
// the shape of the profiles.
ParameterTexts NType(ParameterTexts texts) {
    texts.ConductionType = "n-type";
    return texts;
}

void BM_SolveFerroelectricNType(benchmark::State& state) {
    SolveCase(state, NType(ParameterTexts{}));
}

void BM_SolveSemiconductorNType(benchmark::State& state) {
    ParameterTexts texts;
    texts.MaxRemanentPolarization = "0";
    texts.MaxCoerciveField = "0";
    SolveCase(state, NType(texts));
}

// The plain loop the tests hold the solver to (its exponentials inside the serial loop, field and
// polarization passes in every sweep), on the same model, for the ratio in the same run.
void ReferenceCase(benchmark::State& state, const ParameterTexts& texts) {
    const Simulation prepared = PreparedModel(texts);
    std::int64_t updates = 0;
    std::int64_t sweeps = 0;
    std::chrono::duration<double, std::nano> solving{0};
    for (auto _ : state) {
        Simulation model = prepared;
        const auto start = std::chrono::steady_clock::now();
        sweeps = PlainSweepsBegun(model);
        solving += std::chrono::steady_clock::now() - start;
        updates += sweeps * (model.GetNumberOfPoints() - 2);
        benchmark::DoNotOptimize(model.Voltage.data());
    }
    state.counters["sweeps"] = static_cast<double>(sweeps);
    state.counters["ns_per_point_update"] = solving.count() / static_cast<double>(updates);
}

void BM_ReferenceFerroelectricDefault(benchmark::State& state) {
    ReferenceCase(state, ParameterTexts{});
}

ParameterTexts SemiconductorTexts() {
    ParameterTexts texts;
    texts.MaxRemanentPolarization = "0";
    texts.MaxCoerciveField = "0";
    return texts;
}

// Cold: every iteration starts from a model that has never been solved.
void ConvergedCase(benchmark::State& state, const ParameterTexts& texts) {
    const Simulation prepared = PreparedModel(texts);
    std::int64_t iterations = 0;
    for (auto _ : state) {
        Simulation model = prepared;
        SilentProgress silent;
        iterations = SolveConverged(model, silent).iterations;
        benchmark::DoNotOptimize(model.Voltage.data());
    }
    state.counters["newton_iterations"] = static_cast<double>(iterations);
}

void BM_ReferenceSemiconductorDefault(benchmark::State& state) {
    ReferenceCase(state, SemiconductorTexts());
}

void BM_ConvergedFerroelectricDefault(benchmark::State& state) {
    ConvergedCase(state, ParameterTexts{});
}

void BM_ConvergedSemiconductorDefault(benchmark::State& state) {
    ConvergedCase(state, SemiconductorTexts());
}

// The sweep the command line runs (RunCvSweep: 201 bias points of the accurate model on its
// default mesh, each with the same point on every second mesh point for its error estimate, and
// the Mott-Schottky fit), from an unsolved model.
std::int64_t Sweep(const Simulation& prepared) {
    Simulation model = prepared;
    SilentProgress silent;
    const CvRun run =
        RunCvSweep(model, CvSweepRequest{0, 2, 0.01L}, FitRange{}, ConvergedSettings{}, silent);
    std::int64_t iterations = 0;
    for (const CvPoint& point : run.sweep) {
        iterations += point.iterations;
    }
    benchmark::DoNotOptimize(run.sweep.data());
    return iterations;
}

void SweepCase(benchmark::State& state, const ParameterTexts& texts) {
    const Simulation prepared = PreparedModel(texts);
    std::int64_t iterations = 0;
    for (auto _ : state) {
        iterations = Sweep(prepared);
    }
    state.counters["newton_iterations"] = static_cast<double>(iterations);
}

// The ferroelectric defaults' sweep against the plain relaxation loop of the same defaults, both
// timed in every iteration on this machine at this moment: `sweep_over_plain_loop` is the ratio
// of their times (median over the iterations with --benchmark_repetitions).
void BM_CvSweepAgainstPlainLoop(benchmark::State& state) {
    const Simulation prepared = PreparedModel(ParameterTexts{});
    std::chrono::duration<double> sweeping{0};
    std::chrono::duration<double> relaxing{0};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Simulation relaxed = prepared;
        PlainSweepsBegun(relaxed);
        relaxing += std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        Sweep(prepared);
        sweeping += std::chrono::steady_clock::now() - start;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["sweep_s"] = sweeping.count() / iterations;
    state.counters["plain_loop_s"] = relaxing.count() / iterations;
    state.counters["sweep_over_plain_loop"] = sweeping.count() / relaxing.count();
}

void BM_CvSweepFerroelectricDefault(benchmark::State& state) {
    SweepCase(state, ParameterTexts{});
}

void BM_CvSweepSemiconductorDefault(benchmark::State& state) {
    SweepCase(state, SemiconductorTexts());
}

void BM_CommandLineDefaultRun(benchmark::State& state) {
    for (auto _ : state) {
        pid_t pid = 0;
        char program[] = BANDBENDING_CLI;
        char* argv[] = {program, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the command-line tool");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the command-line tool failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_SolveFerroelectricDefault)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SolveSemiconductorDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveFerroelectricNType)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SolveSemiconductorNType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFerroelectricDefault)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReferenceSemiconductorDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvergedFerroelectricDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvergedSemiconductorDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSweepFerroelectricDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSweepSemiconductorDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSweepAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommandLineDefaultRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
