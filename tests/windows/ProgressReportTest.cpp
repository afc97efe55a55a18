#include <gtest/gtest.h>

#include <QEvent>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include "gui/FormsFixture.h"

namespace {

TEST_F(FormsTest, TheProgressWindowIsSmallHiddenAndTitled) {
    EXPECT_EQ(FormProgressReport->windowTitle(), "Progress Report");
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_EQ(FormProgressReport->ProgressBar->geometry(), QRect(0, 8, 313, 25));
    EXPECT_EQ(FormProgressReport->ProgressBar->Min(), 0);
}

// Counts the queued calls that reach a window.
class QueuedCallCounter : public QObject {
public:
    int calls = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        calls += event->type() == QEvent::MetaCall ? 1 : 0;
        return false;
    }
};

// A worker's hundred thousand steps reach the window as one pending position update at a time:
// here the GUI thread is held up while the worker steps, so they all fold into one.
TEST_F(FormsTest, AWorkersStepsReachTheBarThroughOneCoalescedUpdate) {
    QueuedCallCounter counter;
    FormProgressReport->installEventFilter(&counter);
    TProgressBar* bar = FormProgressReport->ProgressBar;
    std::atomic<bool> held{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FormProgressReport->RunOnWorker([&](ProgressReport& progress) {
        progress.Show();
        progress.SetMax(100001);
        progress.Reset();
        QMetaObject::invokeMethod(
            FormProgressReport,
            [&held, released] {
                held = true;
                released.wait();
            },
            Qt::QueuedConnection);
        while (!held) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 100000; ++i) {
            progress.Step();
        }
        release.set_value();
        progress.Close();
    });
    FormProgressReport->removeEventFilter(&counter);
    // Show, range, reset, the hold, one position update, close, and the end of the run.
    EXPECT_EQ(counter.calls, 7);
    EXPECT_EQ(bar->Max(), 100001);
    EXPECT_EQ(bar->Position(), 100000);
    EXPECT_EQ(bar->FilledWidth(), bar->width() - 1);
    EXPECT_FALSE(FormProgressReport->isVisible());
}

TEST_F(FormsTest, AWorkersFailureReachesTheCallerAndTheWindowCloses) {
    try {
        FormProgressReport->RunOnWorker([](ProgressReport& progress) {
            progress.Show();
            throw SolverError("no way");
        });
        ADD_FAILURE() << "the failure was lost";
    } catch (const SolverError& error) {
        EXPECT_STREQ(error.what(), "no way");
    }
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_FALSE(FormProgressReport->Running());
}

TEST_F(FormsTest, ASolveShowsStepsAndHidesTheWindow) {
    // A potential step too small to settle in the budget, so that the solve uses all of it. The
    // budget is the repeat count times (9 + the potential at the left edge): 1.05 V makes it
    // fractional, and a fractional budget ends with a full bar.
    C.SetThickness(100);
    C.SetIncrementOfDistance(1);
    C.SetDielectricConstant(100);
    C.SetMaxRemanentPolarization(0);
    C.SetMaxCoerciveField(0);
    C.SetConductionType("n-type");
    C.SetDensityOfDopants(1e18);
    C.SetElectrodeArea(1);
    C.SetBuiltInPotential(1.05L);
    C.SetRightSideVoltage(0);
    C.SetAppliedVoltage(0);
    C.SetMaxIncrementOfVoltage(1e-9L);
    TProgressBar* bar = FormProgressReport->ProgressBar;
    for (const std::int32_t repeat : {10, 20}) {
        SCOPED_TRACE(repeat);
        C.SetRepeatOfCalculation(repeat);
        C.CalculateBandBending(*FormProgressReport);
        const long double budget = C.SweepBudget();
        ASSERT_NE(budget, std::floor(budget));
        EXPECT_FALSE(FormProgressReport->isVisible());
        EXPECT_EQ(bar->Max(), static_cast<std::int64_t>(budget + 1));
        EXPECT_EQ(bar->Position(), bar->Max());
        EXPECT_EQ(bar->FilledWidth(), bar->width());
    }
    EXPECT_EQ(bar->Max(), 202);
}

}  // namespace
