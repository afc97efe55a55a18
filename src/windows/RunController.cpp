/*
 * Carries the desktop program's static run and C-V sweep from the click to the commit. Each run
 * copies the model, hands its solve to the progress window's worker thread, and writes a copy back
 * unless the run was cancelled. RunScope marks the controller as running and, when the run ends,
 * carries out a close of the main window asked meanwhile; RunOnWorker turns such a pending close
 * into SolveCancelled before any solve starts. WorkerOutlets passes everything but the solve to
 * the window's outlets, and its Solve runs the chosen solve and an optional capacitance probe on
 * the worker, filling the report the caller returns.
 */
#include "windows/RunController.h"

#include <QMetaObject>
#include <cmath>
#include <utility>

#include "engine/CapacitanceVoltage.h"
#include "platform/NumberText.h"
#include "service/Conditions.h"
#include "windows/ProgressReportForm.h"

class TRunController::RunScope {
public:
    // A new run starts with no pending close, so a request can only stop the run it was asked
    // during.
    explicit RunScope(TRunController& controller) : controller_(controller) {
        controller_.running_ = true;
        controller_.closeAfterRun_ = nullptr;
    }
    ~RunScope() {
        controller_.running_ = false;
        // The destructor runs whether the run returned or threw, so the close is carried out on
        // every way out. The callback is taken out and the member reset before it is called, since
        // a moved-from std::function is left in an unspecified state and the close must find no
        // request still pending.
        std::function<void()> close = std::move(controller_.closeAfterRun_);
        controller_.closeAfterRun_ = nullptr;
        if (close) {
            close();
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    TRunController& controller_;
};

namespace {

// A run of several steps keeps the progress window up from the first to the last: what the
// steps close is held back, and the window closes when the whole run does.
class HeldOpen final : public ProgressReport {
public:
    explicit HeldOpen(ProgressReport& window) : window_(window) {}
    // The single real close comes when the worker's lambda leaves its scope, after every step of
    // the run, also when a step threw.
    ~HeldOpen() override { window_.Close(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    void Show() override { window_.Show(); }
    void SetMax(std::int64_t max) override { window_.SetMax(max); }
    void Reset() override { window_.Reset(); }
    void Step() override { window_.Step(); }
    void Close() override {}
    void Poll() override { window_.Poll(); }

private:
    ProgressReport& window_;
};

QString Count(const char* format) {
    return QString::fromUtf8(format);
}

// The static run's outlets with its solve moved to the worker: everything else goes to the
// window's own outlets.
class WorkerOutlets final : public StaticRunOutlets {
public:
    WorkerOutlets(StaticRunOutlets& window, const RunChoice& choice, StaticRunReport& report,
                  TFormProgressReport& progress,
                  std::function<void(const std::function<void(ProgressReport&)>&)> onWorker)
        : window_(window),
          choice_(choice),
          report_(report),
          progress_(progress),
          onWorker_(std::move(onWorker)) {}

    void ReportError(const std::string& message) override { window_.ReportError(message); }
    void SetConditionLabels(const std::string& a, const std::string& b,
                            const std::string& c) override {
        window_.SetConditionLabels(a, b, c);
    }
    void EnterBusy() override { window_.EnterBusy(); }
    void LeaveBusy() override { window_.LeaveBusy(); }
    void ClearPlot(PlotChart chart) override { window_.ClearPlot(chart); }
    void AddPoint(PlotChart chart, double x, double y) override { window_.AddPoint(chart, x, y); }

    // The worker touches only `work`, a copy made here on the GUI thread; `model` takes it only if
    // onWorker_ returns normally, so a cancel or an error thrown out of the worker leaves `model`
    // as it was. The report passed in is not used: the worker reports through the window it is
    // handed.
    void Solve(Simulation& model, ProgressReport&) override {
        Simulation work = model;
        const RunChoice choice = choice_;
        StaticRunReport& report = report_;
        TFormProgressReport& form = progress_;
        // The budget is read before the worker starts and serves only as the count's total,
        // rounded up: 2500.3 shows "of 2501", and a budget of 0 or less shows a total of 0.
        const long double budget = work.SweepBudgetFor(work.LeftBoundaryVoltage());
        // `work`, `report` and `form` are captured by reference, which holds because onWorker_
        // returns only once the work has finished.
        onWorker_([&work, &report, &form, choice, budget](ProgressReport& window) {
            const bool several = choice.capacitance;
            HeldOpen held(window);
            // Only a run that also probes the capacitance has more than one solve, so only then
            // are the steps' closes held back; a single solve closes the window itself.
            ProgressReport& progress = several ? static_cast<ProgressReport&>(held) : window;
            if (choice.converged) {
                if (choice.counts) {
                    form.PostCount(Count("Converged solve: continuation step %1"), 0);
                }
                const NewtonOutcome outcome = SolveConverged(work, progress, choice.settings);
                report.outcome = DescribeNewtonOutcome(outcome) + ".";
                report.origin = {true, choice.settings.discretization, work.NumberOfPoints};
            } else {
                if (choice.counts) {
                    form.PostCount(Count("Relaxation: sweep %1 of %2"),
                                   budget > 0 ? static_cast<std::int64_t>(std::ceil(budget)) : 0);
                }
                report.outcome = DescribeRelaxationOutcome(work.Relax(progress));
                report.origin = {false, Discretization::Relaxation, work.NumberOfPoints};
            }
            report.warnings = SolutionWarnings(work);
            if (choice.capacitance) {
                if (choice.counts) {
                    form.PostCount(Count("Capacitance at the reverse bias: converged solve"), 0);
                }
                // The probe solves its own copy, so the capacitance solve does not change the
                // solution that becomes the model. A NewtonError there is kept as text and the run
                // still succeeds; exceptions of other types pass out of the worker.
                try {
                    Simulation probe = work;
                    report.capacitance =
                        CapacitanceAt(probe, probe.AppliedVoltage, progress, choice.settings)
                            .capacitance;
                } catch (const NewtonError& error) {
                    report.capacitanceFailure = error.what();
                }
            }
        });
        model = std::move(work);
    }

private:
    StaticRunOutlets& window_;
    RunChoice choice_;
    StaticRunReport& report_;
    TFormProgressReport& progress_;
    std::function<void(const std::function<void(ProgressReport&)>&)> onWorker_;
};

}  // namespace

TRunController::TRunController(std::function<TFormProgressReport&()> progress, Simulation& model,
                               ConditionLabels labels)
    : progress_(std::move(progress)), model_(model), labels_(std::move(labels)) {}

// Outside a run `close` is dropped, not stored; during one it replaces any earlier request and
// RunScope calls it when the run ends.
void TRunController::AskToClose(std::function<void()> close) {
    if (!running_) {
        return;
    }
    closeAfterRun_ = std::move(close);
    progress_().RequestCancel();
}

void TRunController::RunOnWorker(const std::function<void(ProgressReport&)>& work) {
    // A close asked before the worker started (in an error box of the checks, say) stops the run
    // before it solves.
    if (closeAfterRun_) {
        throw SolveCancelled();
    }
    progress_().RunOnWorker(work);
}

std::optional<StaticRunReport> TRunController::RunStatic(const ParameterTexts& texts,
                                                         const RunChoice& choice,
                                                         StaticRunOutlets& outlets) {
    // Declared first, so it is destroyed last: the pending close runs only after the model and
    // labels have been settled.
    RunScope scope(*this);
    // Read before the checks write them, so that a cancelled run can put them back.
    const std::vector<std::string> labels = labels_.read();
    StaticRunReport report;
    WorkerOutlets worker(
        outlets, choice, report, progress_(),
        [this](const std::function<void(ProgressReport&)>& work) { RunOnWorker(work); });
    // The run works on a copy of the model: a cancelled run leaves the model as it was. Any other
    // way out keeps what the checks stored, as the run always has.
    Simulation trial = model_;
    bool solved = false;
    try {
        solved = RunStaticCharacteristics(trial, texts, worker, progress_());
    } catch (const SolveCancelled&) {
        // A cancel discards `trial`: the model keeps its state from before the run.
        labels_.write(labels);
        return std::nullopt;
    } catch (...) {
        model_ = std::move(trial);
        throw;
    }
    model_ = std::move(trial);
    // False means a check refused a value; the model has already taken what the checks stored.
    if (!solved) {
        return std::nullopt;
    }
    return report;
}

std::optional<CvRun> TRunController::RunSweep(const ParameterTexts& texts,
                                              const std::string& changeTo, const FitRange& range,
                                              const RunChoice& choice, StaticRunOutlets& outlets) {
    RunScope scope(*this);
    const std::vector<std::string> labels = labels_.read();
    Simulation trial = model_;
    std::optional<CvSweepRequest> request;
    try {
        if (StoreParameters(trial, texts, outlets)) {
            request = CheckCvSweep(trial, changeTo, outlets);
        }
    } catch (...) {
        model_ = std::move(trial);
        throw;
    }
    // No request means a check refused a value; as in RunStatic, the model still takes what the
    // checks stored.
    if (!request) {
        model_ = std::move(trial);
        return std::nullopt;
    }

    // The sweep, like the run, works on a copy and replaces the model only when it is done: the
    // model then holds the converged solution at the sweep's last bias.
    Simulation work = trial;
    CvRun run;
    TFormProgressReport& form = progress_();
    try {
        BusyScope busy(outlets);
        // Only the number of biases is needed here, as the total of the count shown under the bar.
        const auto points = static_cast<std::int64_t>(
            SweepBiases(request->from, request->to, request->step).size());
        RunOnWorker([&](ProgressReport& progress) {
            if (choice.counts) {
                form.PostCount(Count("C-V sweep: bias point %1 of %2"), points);
            }
            run = RunCvSweep(work, *request, range, choice.settings, progress);
        });
    } catch (const SolveCancelled&) {
        labels_.write(labels);
        return std::nullopt;
    } catch (...) {
        // An error during the sweep keeps what the checks stored in `trial`, not the partly swept
        // `work`.
        model_ = std::move(trial);
        throw;
    }
    model_ = std::move(work);
    return run;
}
