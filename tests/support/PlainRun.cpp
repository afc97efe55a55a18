/*
 * Runs the plain relaxation loop with a progress report that only counts steps, so tests learn how
 * many sweeps it began; the run's outcome is copied into a PlainSweep when the caller passes one.
 */
#include "support/PlainRun.h"

namespace {

class CountingProgress final : public ProgressReport {
public:
    void Show() override {}
    void SetMax(std::int64_t) override {}
    void Reset() override { steps = 0; }
    void Step() override { ++steps; }
    void Close() override {}
    std::int64_t steps = 0;
};

}  // namespace

std::int64_t PlainSweepsBegun(Simulation& model) {
    PlainSweep last;
    return PlainSweepsBegun(model, last);
}

std::int64_t PlainSweepsBegun(Simulation& model, PlainSweep& last) {
    CountingProgress progress;
    const RelaxationOutcome outcome = RelaxPlainly(model, progress);
    last.converged = outcome.converged;
    last.largestVoltageChange = outcome.lastVoltageChange;
    last.largestPolarizationChange = outcome.lastPolarizationChange;
    return progress.steps;
}
