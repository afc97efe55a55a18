#pragma once

#include <cstdint>
#include <stdexcept>

// What the solver tells whoever watches it: the window is shown, the range is set, the bar is put
// back to empty, then stepped once at the start of every sweep, and closed when the solve ends.
// Ranges are 64-bit: a very large repeat count makes a budget that no 32-bit bar can hold.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    virtual void Show() = 0;
    virtual void SetMax(std::int64_t max) = 0;
    virtual void Reset() = 0;
    virtual void Step() = 0;
    virtual void Close() = 0;
    // Called now and then during work that does not advance the bar (a Newton iteration), so that
    // a report the user has asked to stop can throw SolveCancelled there too.
    virtual void Poll() {}
};

// Thrown by a progress report's Show, SetMax, Reset, Step or Poll once the user has asked the solve
// to stop. A solve unwinds from it as from any failure (its report is closed on the way out), and
// it is no error: front ends show nothing for it. It is no SolverError either, so that nothing that
// handles a refused solve takes it for one.
class SolveCancelled : public std::runtime_error {
public:
    SolveCancelled() : std::runtime_error("The calculation was cancelled.") {}
};

// For solves nobody watches: tests, benchmarks, batch runs.
class SilentProgress final : public ProgressReport {
public:
    void Show() override {}
    void SetMax(std::int64_t) override {}
    void Reset() override {}
    void Step() override {}
    void Close() override {}
};

// The report of a step of a larger piece of work, which keeps the bar to itself: what the step
// shows, ranges and steps is not passed on, but cancelling still reaches it through Poll.
class PollingOnly final : public ProgressReport {
public:
    explicit PollingOnly(ProgressReport& whole) : whole_(whole) {}
    void Show() override { whole_.Poll(); }
    void SetMax(std::int64_t) override {}
    void Reset() override {}
    void Step() override { whole_.Poll(); }
    void Close() override {}
    void Poll() override { whole_.Poll(); }

private:
    ProgressReport& whole_;
};
