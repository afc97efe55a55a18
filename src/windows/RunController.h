#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ConvergedSolve.h"
#include "engine/Simulation.h"
#include "results/CsvFiles.h"
#include "service/CvRun.h"
#include "service/StaticRun.h"

class TFormProgressReport;

// Which solve a run makes and what comes after it.
struct RunChoice {
    bool converged = false;  // the converged solve instead of the relaxation
    ConvergedSettings settings;
    // After the solve, the capacitance at the run's bias from the converged model (full layout).
    bool capacitance = false;
    // The progress window also says how many sweeps or bias points of how many are done.
    bool counts = false;
};

// How a static run that reached its end went.
struct StaticRunReport {
    SolutionOrigin origin;
    std::string outcome;                     // the solve's own account, for the status line
    std::optional<long double> capacitance;  // F, at the model's reverse bias
    std::string capacitanceFailure;          // why there is none, when it was asked for
    std::vector<std::string> warnings;
};

// The runs of the desktop program, from the click to the commit: each works on a trial copy of
// the model, solves on the worker thread with the progress window up (its Cancel, Esc or close
// stop it at the next sweep or Newton iteration), and only then puts its result into the model.
// A cancelled run changes nothing (the condition labels it wrote are put back); a run refused by
// a check or ended by an error leaves what the checks stored, as the program always has. Every
// run has one way out: a close of the main window asked during it (AskToClose) is carried out
// right after it ends, whichever way, and no such request outlives its run.
class TRunController {
public:
    // The condition labels the static run writes, as the conditions window shows them, to put
    // back after a cancelled run.
    struct ConditionLabels {
        std::function<std::vector<std::string>()> read;
        std::function<void(const std::vector<std::string>&)> write;
    };

    // The progress window is looked up at each run (the windows are made after the main window).
    TRunController(std::function<TFormProgressReport&()> progress, Simulation& model,
                   ConditionLabels labels);

    bool Running() const { return running_; }
    // A close of the main window during a run: the run is asked to stop, and `close` is called
    // once it has ended. Outside a run it does nothing.
    void AskToClose(std::function<void()> close);

    // The static run of the nine texts into the model; the outlets show its errors, condition
    // labels, busy state and curves. Returns the report when it solved, nothing when a check
    // refused a value or the run was cancelled; a text that is not a number or a model that
    // cannot be solved throws, after the model took what the checks stored.
    std::optional<StaticRunReport> RunStatic(const ParameterTexts& texts, const RunChoice& choice,
                                             StaticRunOutlets& outlets);

    // The C-V sweep from the panel's reverse bias to `changeTo`, after the static run's checks and
    // the sweep's; the model ends at the last bias, solved by the converged model. Returns the
    // sweep (kept whatever its fit does) or nothing, as RunStatic.
    std::optional<CvRun> RunSweep(const ParameterTexts& texts, const std::string& changeTo,
                                  const FitRange& range, const RunChoice& choice,
                                  StaticRunOutlets& outlets);

private:
    // One run's lifetime: running, a fresh close request, and the close carried out at its end.
    class RunScope;
    void RunOnWorker(const std::function<void(ProgressReport&)>& work);

    std::function<TFormProgressReport&()> progress_;
    Simulation& model_;
    ConditionLabels labels_;
    bool running_ = false;
    std::function<void()> closeAfterRun_;
};
