#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "gui/FormsFixture.h"
#include "service/StaticRun.h"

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

// Stepped through a whole range, the bar shows every pixel's growth at the step where it
// happens, never later, and asks to be painted exactly once per pixel: the position at which it
// next grows is neither too early (a repaint per step) nor too late (a stale bar). Ranges smaller
// and larger than the width, not divisible by it, and beyond 32 bits, stepped one at a time or in
// strides that jump pixels.
TEST(ProgressBar, AsksForARepaintExactlyWhenTheFilledWidthChanges) {
    struct Case {
        std::int64_t max;
        std::int64_t stride;
    };
    const Case cases[] = {
        {7, 1},        {313, 1},
        {314, 1},      {1000, 1},
        {100001, 1},   {100001, 7},
        {100001, 997}, {(std::int64_t{1} << 40) + 3, (std::int64_t{1} << 28) + 1}};
    QWidget parent;
    TProgressBar bar(&parent);
    bar.setGeometry(0, 0, 313, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        SCOPED_TRACE(c.stride);
        bar.SetMax(c.max);
        bar.SetPosition(0);
        ASSERT_EQ(bar.DrawnWidth(), 0);
        std::int64_t asked = bar.RepaintsAsked();
        int widths = 0;
        for (std::int64_t position = 0; position < c.max;) {
            const std::int64_t step = std::min(c.stride, c.max - position);
            const int before = bar.DrawnWidth();
            bar.StepBy(step);
            position += step;
            ASSERT_EQ(bar.Position(), position);
            ASSERT_EQ(bar.DrawnWidth(), bar.FilledWidth()) << "at " << position;
            if (bar.DrawnWidth() != before) {
                ++widths;
            }
        }
        EXPECT_EQ(bar.DrawnWidth(), 313);
        EXPECT_EQ(bar.RepaintsAsked() - asked, widths);
        EXPECT_LE(widths, 313);
    }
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

QPushButton* CancelButton() {
    return FormProgressReport->findChild<QPushButton*>(QStringLiteral("ButtonCancel"));
}

// Runs the call on the GUI thread, behind every call the worker queued before it.
void OnGuiThread(std::function<void()> call) {
    QMetaObject::invokeMethod(FormProgressReport, std::move(call), Qt::QueuedConnection);
}

// Shows the window and steps until the report refuses, as a solve does; gives up after ten seconds,
// so that a cancel that never arrives fails the test instead of hanging it.
void StepUntilCancelled(ProgressReport& progress, const std::function<void()>& once_shown) {
    progress.Show();
    progress.SetMax(1000000);
    progress.Reset();
    OnGuiThread(once_shown);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        progress.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    progress.Close();
}

// A run of a hundred steps that nobody cancels.
void HundredSteps(ProgressReport& progress) {
    progress.Show();
    progress.SetMax(100);
    progress.Reset();
    for (int i = 0; i < 100; ++i) {
        progress.Step();
    }
    progress.Close();
}

TEST_F(FormsTest, TheCancelButtonSitsBelowTheBarAndWaitsForAWorker) {
    QPushButton* cancel = CancelButton();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_FALSE(cancel->isEnabled());
    // The bar keeps its place; the window grows only by the button's height and a margin.
    const QRect bar = FormProgressReport->ProgressBar->geometry();
    EXPECT_GT(cancel->geometry().top(), bar.bottom());
    EXPECT_TRUE(FormProgressReport->rect().contains(cancel->geometry()));
    EXPECT_LE(FormProgressReport->height(), 56 + cancel->height() + 4);
    EXPECT_EQ(FormProgressReport->width(), 319);
    // Shown without a worker (a solve on the GUI thread), there is nothing to cancel.
    FormProgressReport->Show();
    EXPECT_FALSE(cancel->isEnabled());
    FormProgressReport->Close();
}

// However the user asks, the worker's next step throws, the run rethrows it once the window is
// gone, and the next run starts afresh and completes.
TEST_F(FormsTest, ACancelStopsTheWorkerAtItsNextStepAndTheNextRunCompletes) {
    struct Way {
        const char* name;
        std::function<void()> ask;
    };
    const Way ways[] = {
        {"a click on Cancel",
         [] {
             ASSERT_NE(CancelButton(), nullptr);
             QTest::mouseClick(CancelButton(), Qt::LeftButton);
         }},
        {"Esc", [] { QTest::keyClick(FormProgressReport->windowHandle(), Qt::Key_Escape); }},
        {"closing the window by its frame",
         [] {
             QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                 FormProgressReport->windowHandle());
         }},
        {"the main window's request", [] { FormProgressReport->RequestCancel(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bool shownAndCancellable = false;
        bool requested = false;
        EXPECT_THROW(FormProgressReport->RunOnWorker([&](ProgressReport& progress) {
            StepUntilCancelled(progress, [&] {
                shownAndCancellable = FormProgressReport->isVisible() &&
                                      CancelButton() != nullptr && CancelButton()->isEnabled() &&
                                      !FormProgressReport->CancelRequested();
                way.ask();
                requested = FormProgressReport->CancelRequested();
            });
        }),
                     SolveCancelled);
        EXPECT_TRUE(shownAndCancellable);
        EXPECT_TRUE(requested);
        EXPECT_FALSE(FormProgressReport->isVisible());
        EXPECT_FALSE(FormProgressReport->Running());
        ASSERT_NE(CancelButton(), nullptr);
        EXPECT_FALSE(CancelButton()->isEnabled());

        EXPECT_NO_THROW(FormProgressReport->RunOnWorker(HundredSteps));
        EXPECT_FALSE(FormProgressReport->CancelRequested());
        EXPECT_EQ(FormProgressReport->ProgressBar->Position(), 100);
        EXPECT_FALSE(FormProgressReport->isVisible());
    }
}

// Records what a static run shows, and solves as the main window does: a copy of the model on the
// worker, moved into the model only when it finished.
class WorkerRunOutlets final : public StaticRunOutlets {
public:
    int busy = 0;
    int points = 0;
    void ReportError(const std::string& message) override { ADD_FAILURE() << message; }
    void SetConditionLabels(const std::string&, const std::string&, const std::string&) override {}
    void EnterBusy() override { ++busy; }
    void LeaveBusy() override { --busy; }
    void ClearPlot(PlotChart) override {}
    void AddPoint(PlotChart, double, double) override { ++points; }
    void Solve(Simulation& model, ProgressReport&) override {
        Simulation work = model;
        FormProgressReport->RunOnWorker(
            [&work](ProgressReport& progress) { work.CalculateBandBending(progress); });
        model = std::move(work);
    }
};

// The default relaxation takes seconds; a click on Cancel once the bar has moved ends it at its
// next sweep, far short of its budget, and leaves the program's model as it was.
TEST_F(FormsTest, ACancelEndsARealRelaxationAtItsNextSweep) {
    std::int64_t positionAtClick = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (positionAtClick < 0 && FormProgressReport->isVisible() &&
            FormProgressReport->ProgressBar->Position() > 0 && CancelButton() != nullptr) {
            positionAtClick = FormProgressReport->ProgressBar->Position();
            QTest::mouseClick(CancelButton(), Qt::LeftButton);
        }
    });
    poll.start(5);
    WorkerRunOutlets outlets;
    SilentProgress unused;
    EXPECT_THROW(RunStaticCharacteristics(C, ParameterTexts{}, outlets, unused), SolveCancelled);
    poll.stop();
    ASSERT_GT(positionAtClick, 0) << "the bar never moved";
    EXPECT_LT(FormProgressReport->ProgressBar->Position(),
              FormProgressReport->ProgressBar->Max() / 2);
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_EQ(outlets.busy, 0);
    EXPECT_EQ(outlets.points, 0);
    EXPECT_TRUE(C.Voltage.empty());
    EXPECT_TRUE(C.RemanentPolarization.empty());
}

// Only a request while the work may still step counts: one made after the work's last step, or
// after the run, is ignored, and the next run is not cancelled by it.
TEST_F(FormsTest, ACancelRequestedAfterTheWorkIsIgnored) {
    // While the work runs, its next step throws.
    EXPECT_THROW(FormProgressReport->RunOnWorker([](ProgressReport& progress) {
        std::atomic<bool> asked{false};
        progress.Show();
        OnGuiThread([&asked] {
            FormProgressReport->RequestCancel();
            asked = true;
        });
        while (!asked) {
            std::this_thread::yield();
        }
        progress.Step();
    }),
                 SolveCancelled);

    // After the last step, the work ends as it would have.
    EXPECT_NO_THROW(FormProgressReport->RunOnWorker([](ProgressReport& progress) {
        HundredSteps(progress);
        std::atomic<bool> asked{false};
        OnGuiThread([&asked] {
            FormProgressReport->RequestCancel();
            asked = true;
        });
        while (!asked) {
            std::this_thread::yield();
        }
    }));
    EXPECT_EQ(FormProgressReport->ProgressBar->Position(), 100);

    // After the run, nothing is left over for the next one.
    FormProgressReport->RequestCancel();
    EXPECT_FALSE(FormProgressReport->CancelRequested());
    EXPECT_NO_THROW(FormProgressReport->RunOnWorker(HundredSteps));
    EXPECT_FALSE(FormProgressReport->CancelRequested());
}

// A window of the test's own, with a button and an edit to send input to.
class OtherWindow : public QWidget {
public:
    QPushButton* button = new QPushButton(QStringLiteral("Press"), this);
    QLineEdit* edit = new QLineEdit(this);
    int clicks = 0;

    OtherWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(button);
        layout->addWidget(edit);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        resize(200, 100);
    }

    // Input as the window system delivers it: a click on the button, a key into the edit.
    void Press() {
        QTest::mouseClick(windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(this, button->rect().center()));
    }
    void Type() {
        edit->setFocus();
        QTest::keyClick(windowHandle(), Qt::Key_5);
    }
};

// During a run no other window takes input, but the window system's close still reaches them (the
// main window must hear of it to end the program); afterwards input flows again.
TEST_F(FormsTest, DuringARunOtherWindowsTakeNoInputButHearTheirClose) {
    OtherWindow other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    bool visibleBeforeClose = false;
    bool visibleAfterClose = true;
    FormProgressReport->RunOnWorker([&](ProgressReport& progress) {
        progress.Show();
        std::atomic<bool> done{false};
        OnGuiThread([&] {
            other.Press();
            other.Type();
            QTest::mouseDClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               other.edit->mapTo(&other, other.edit->rect().center()));
            visibleBeforeClose = other.isVisible();
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                other.windowHandle());
            visibleAfterClose = other.isVisible();
            done = true;
        });
        while (!done) {
            std::this_thread::yield();
        }
        progress.Close();
    });
    EXPECT_EQ(other.clicks, 0);
    EXPECT_EQ(other.edit->text(), "");
    EXPECT_TRUE(visibleBeforeClose);
    EXPECT_FALSE(visibleAfterClose);

    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.Press();
    other.Type();
    EXPECT_EQ(other.clicks, 1);
    EXPECT_EQ(other.edit->text(), "5");
}

// With nothing modal, the progress window stays above the window the run was started from.
TEST_F(FormsTest, TheProgressWindowStaysAboveTheWindowThatStartedIt) {
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    FormProgressReport->RunOnWorker([](ProgressReport& progress) {
        progress.Show();
        std::atomic<bool> seen{false};
        OnGuiThread([&seen] {
            EXPECT_EQ(FormProgressReport->windowModality(), Qt::NonModal);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(FormProgressReport->windowType(), Qt::Dialog);
            ASSERT_NE(FormProgressReport->windowHandle(), nullptr);
            EXPECT_EQ(FormProgressReport->windowHandle()->transientParent(),
                      MainForm->windowHandle());
            seen = true;
        });
        while (!seen) {
            std::this_thread::yield();
        }
        progress.Close();
    });
}

// QCoreApplication::exit() ends every running event loop, the run's nested one included. The run
// still returns only after the work has finished and everything it reported reached the window.
TEST_F(FormsTest, ARunOutlivesAnEarlyEndOfItsEventLoop) {
    std::atomic<bool> finished{false};
    FormProgressReport->RunOnWorker([&finished](ProgressReport& progress) {
        progress.Show();
        std::atomic<bool> quit{false};
        OnGuiThread([&quit] {
            QCoreApplication::exit(0);
            quit = true;
        });
        while (!quit) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress.SetMax(7);
        progress.Reset();
        progress.Step();
        progress.Close();
        finished = true;
    });
    const bool finishedAtReturn = finished;
    const std::int64_t maxAtReturn = FormProgressReport->ProgressBar->Max();
    const std::int64_t positionAtReturn = FormProgressReport->ProgressBar->Position();
    const bool visibleAtReturn = FormProgressReport->isVisible();
    // exit() leaves the thread's "quit now" mark, which would end every later event loop at once;
    // only the application's own loop clears it, on the way in and out.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    EXPECT_TRUE(finishedAtReturn);
    EXPECT_EQ(maxAtReturn, 7);
    EXPECT_EQ(positionAtReturn, 1);
    EXPECT_FALSE(visibleAtReturn);
    EXPECT_FALSE(FormProgressReport->Running());
    EXPECT_NO_THROW(FormProgressReport->RunOnWorker(HundredSteps));
    EXPECT_EQ(FormProgressReport->ProgressBar->Position(), 100);
}

// Stopping is what the user asked for: the top-level report shows no box for it, however it
// reaches the report, while any other failure still shows one.
TEST_F(FormsTest, TheErrorReportShowsNothingForACancelledSolve) {
    Guarded([] { throw SolveCancelled(); });
    ShowException(SolveCancelled());
    Guarded([] {
        FormProgressReport->RunOnWorker([](ProgressReport& progress) {
            StepUntilCancelled(progress, [] { FormProgressReport->RequestCancel(); });
        });
    });
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    Guarded([] { throw SolverError("no way"); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "no way.");
}

}  // namespace
