#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/ProgressReport.h"

class QLabel;
class QPushButton;

// A smooth progress bar that can be stepped a hundred thousand times in a solve: a step costs a
// few arithmetic operations, and the bar asks to be painted again only when the filled width in
// pixels changes.
class TProgressBar : public QWidget {
public:
    explicit TProgressBar(QWidget* parent);

    std::int64_t Min() const { return 0; }
    std::int64_t Max() const { return max_; }
    std::int64_t Position() const { return position_; }
    void SetMax(std::int64_t max);
    void SetPosition(std::int64_t position);
    void StepBy(std::int64_t delta);

    // The filled width in pixels for the current range and position.
    int FilledWidth() const;
    // How often the bar has been painted.
    std::int64_t PaintCount() const { return paints_; }
    // The filled width the bar last asked to be painted with, and how often it asked.
    int DrawnWidth() const { return drawnWidth_; }
    std::int64_t RepaintsAsked() const { return repaintsAsked_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Changed();
    int FilledWidthFor(std::int64_t position) const;

    std::int64_t max_ = 100;
    std::int64_t position_ = 0;
    int drawnWidth_ = 0;
    // The position at which the filled width next grows, so that most steps cost one compare.
    std::int64_t nextRepaintAt_ = 0;
    std::int64_t paints_ = 0;
    std::int64_t repaintsAsked_ = 0;
};

// The window the solver reports its sweeps to. While a worker runs, it offers to cancel the solve
// (its button, Esc, or closing it), and no other window of the program takes input; those windows
// still repaint and still hear the window system's close, so closing the main window during a
// solve reaches it. It stays above the window that showed it.
class TFormProgressReport : public QWidget, public ProgressReport {
public:
    TFormProgressReport();

    TProgressBar* ProgressBar;
    QPushButton* ButtonCancel;
    // Under the bar, when a run asks for it: how many of how many steps are done.
    QLabel* LabelProgressCount;

    // Reached from the GUI thread.
    void Show() override;
    void SetMax(std::int64_t max) override;
    void Reset() override;
    void Step() override;
    void Close() override;

    // Runs work on a worker thread with a progress report that reaches this window through queued
    // calls (steps coalesced into one pending position update), while the GUI thread goes on with
    // its event loop, so that every window repaints whatever the window system asks of it. Returns
    // once the work has finished, after every call it made has reached the window, also when the
    // event loop was told to quit meanwhile; rethrows what the work threw. A cancelled run
    // rethrows SolveCancelled, thrown by the report's next call after the request. Nothing on the
    // GUI thread may touch what the work uses until it returns.
    void RunOnWorker(const std::function<void(ProgressReport&)>& work);

    // Whether a worker is running; the window cannot be closed meanwhile.
    bool Running() const { return running_; }

    // The count under the bar: `format` with %1 the steps done and %2 `total` ("Relaxation: sweep
    // %1 of %2"), from now until the run ends; an empty format shows none. PostCount may be called
    // from the worker: it reaches the window in the order of the worker's other calls.
    void ShowCount(const QString& format, std::int64_t total);
    void PostCount(const QString& format, std::int64_t total);
    // The bar's position, and the count with it.
    void ShowPosition(std::int64_t position);

    // Asks the running work to stop at its next report (the GUI thread only). Without a worker, or
    // once the work has ended, it does nothing: each run starts uncancelled.
    void RequestCancel();
    // Whether the running work has been asked to stop; false between runs.
    bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowCountText();
    QString countFormat_;
    std::int64_t countTotal_ = 0;
    bool running_ = false;
    // Written by the GUI thread, read by the worker's report at each call.
    std::atomic<bool> cancel_{false};
    // Set by the worker once the work has returned or thrown: a request after that is too late.
    std::atomic<bool> workEnded_{false};
};

extern TFormProgressReport* FormProgressReport;
