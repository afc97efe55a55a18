// The desktop program's costs beside the solver's: a click on the run button with the default
// texts until both charts are drawn, against the same solve alone and the same solve stepping the
// progress window, measured side by side in the same iterations so that the machine's noise falls
// on all three; and the start-up of the program until its
// main window is shown. Runs on the offscreen platform unless a display is named.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "app/MainForm.h"
#include "engine/CapacitanceVoltage.h"
#include "engine/Simulation.h"
#include "gui/ErrorReport.h"
#include "windows/ProgressReportForm.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Shows the program's windows as start-up does and returns once the main window is painted.
void StartUp() {
    CreateForms();
    MainForm->show();
    QApplication::processEvents();
}

void BM_DefaultRunClickedAgainstSolveAlone(benchmark::State& state) {
    C = Simulation();
    StartUp();
    // The solve alone, on the program's model as the run button leaves it: the same inputs and
    // the same memory as the clicked run.
    MainForm->ButtonSimulationOfStaticCharacteristics->click();
    QApplication::processEvents();
    Simulation& model = C;
    SilentProgress silent;

    double solveSeconds = 0;
    double clickSeconds = 0;
    double windowSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        model.CalculateBandBending(silent);
        solveSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        start = Clock::now();
        FormProgressReport->RunOnWorker(
            [&model](ProgressReport& progress) { model.CalculateBandBending(progress); });
        windowSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        MainForm->ButtonSimulationOfStaticCharacteristics->click();
        // The charts' replot asks for a paint; the paint is part of "drawn".
        QApplication::processEvents();
        clickSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(model.Voltage.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["solve_s"] = solveSeconds / iterations;
    state.counters["solve_in_window_s"] = windowSeconds / iterations;
    state.counters["click_s"] = clickSeconds / iterations;
    state.counters["click_over_solve"] = clickSeconds / solveSeconds;
    DestroyForms();
}

// The full layout's C-V sweep of an ordinary semiconductor from 0 V to 2 V in the default steps
// of 0.01 V, 201 points: from the click to the filled and painted page, against the same sweep
// alone. Each click starts from a model with nothing solved, so the cold start is included.
void BM_CvSweepClickedToFilledPage(benchmark::State& state) {
    C = Simulation();
    CreateForms(kFullLayout);
    MainForm->show();
    QApplication::processEvents();
    MainForm->EditMaxRemanentPolarization->setText(QStringLiteral("0"));
    MainForm->EditMaxCoerciveField->setText(QStringLiteral("0"));
    MainForm->EditChangeVoltage->setText(QStringLiteral("2"));
    const Simulation unsolved = C;
    SilentProgress silent;

    double clickSeconds = 0;
    double sweepSeconds = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        C = unsolved;
        auto start = Clock::now();
        MainForm->ButtonChangeReverseBiasVoltage->click();
        QApplication::processEvents();
        clickSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        points = MainForm->CapacitanceVoltageSweep().size();

        // The same parameters as the click stored, nothing solved.
        Simulation solved = C;
        solved.Voltage.clear();
        start = Clock::now();
        benchmark::DoNotOptimize(SweepCapacitanceVoltage(solved, 0, 2, 0.01L, silent).size());
        sweepSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(points);
    state.counters["click_s"] = clickSeconds / iterations;
    state.counters["sweep_s"] = sweepSeconds / iterations;
    state.counters["click_over_sweep"] = clickSeconds / sweepSeconds;
    DestroyForms();
}

// A fresh process each time: library loading, the application object, fonts, the six windows
// and the first paint of the main window.
void BM_StartUpToMainWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        pid_t pid = 0;
        std::string self = "/proc/self/exe";
        char option[] = "--start-up-once";
        char* argv[] = {self.data(), option, nullptr};
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start a process");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_DefaultRunClickedAgainstSolveAlone)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_CvSweepClickedToFilledPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartUpToMainWindowShown)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--start-up-once") == 0) {
        StartUp();
        DestroyForms();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
