#include "windows/ProgressReportForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "windows/FormStyle.h"

TFormProgressReport* FormProgressReport = nullptr;

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The progress report a worker thread holds. Every call reaches the window as a queued call on
// the GUI thread, in the order made. Steps only count: a position update is sent once a
// thousandth of the range has passed since the last one, and never while one is still pending, so
// a hundred thousand steps cost the GUI thread about a thousand updates at most.
class WorkerProgress final : public ProgressReport {
public:
    explicit WorkerProgress(TFormProgressReport& form) : form_(form) {}

    void Show() override {
        Post([this] { form_.Show(); });
    }
    void SetMax(std::int64_t max) override {
        stride_ = std::max<std::int64_t>(1, max / 1000);
        Post([this, max] { form_.SetMax(max); });
    }
    void Reset() override {
        steps_.store(0, std::memory_order_relaxed);
        counted_ = 0;
        nextUpdate_ = stride_;
        Post([this] { form_.Reset(); });
    }
    void Step() override {
        steps_.store(++counted_, std::memory_order_relaxed);
        if (counted_ < nextUpdate_) {
            return;
        }
        nextUpdate_ = counted_ + stride_;
        if (!pending_.exchange(true, std::memory_order_acq_rel)) {
            Post([this] {
                pending_.store(false, std::memory_order_release);
                form_.ProgressBar->SetPosition(steps_.load(std::memory_order_relaxed));
            });
        }
    }
    void Close() override {
        Post([this] {
            form_.ProgressBar->SetPosition(steps_.load(std::memory_order_relaxed));
            form_.Close();
        });
    }

    // Queued behind every call made so far.
    template <typename Call>
    void Post(Call call) {
        QMetaObject::invokeMethod(&form_, std::move(call), Qt::QueuedConnection);
    }

private:
    TFormProgressReport& form_;
    // The worker's own count and pace; the GUI thread reads only steps_.
    std::int64_t counted_ = 0;
    std::int64_t stride_ = 1;
    std::int64_t nextUpdate_ = 1;
    std::atomic<std::int64_t> steps_{0};
    std::atomic<bool> pending_{false};
};

}  // namespace

TProgressBar::TProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProgressBar"));
}

void TProgressBar::SetMax(std::int64_t max) {
    max_ = max;
    Changed();
}

void TProgressBar::SetPosition(std::int64_t position) {
    position_ = position;
    Changed();
}

void TProgressBar::StepBy(std::int64_t delta) {
    position_ += delta;
    if (position_ >= nextRepaintAt_) {
        Changed();
    }
}

int TProgressBar::FilledWidth() const {
    return FilledWidthFor(position_);
}

int TProgressBar::FilledWidthFor(std::int64_t position) const {
    const int width = this->width();
    if (max_ <= 0 || position <= 0 || width <= 0) {
        return 0;
    }
    if (position >= max_) {
        return width;
    }
    const long double filled =
        std::floor(static_cast<long double>(position) * static_cast<long double>(width) /
                   static_cast<long double>(max_));
    return static_cast<int>(filled);
}

void TProgressBar::Changed() {
    const int filled = FilledWidth();
    if (filled != drawnWidth_) {
        drawnWidth_ = filled;
        update();
    }
    // The first position at which one more pixel is filled; steps before it change nothing drawn.
    const int width = this->width();
    if (max_ <= 0 || width <= 0 || filled >= width) {
        nextRepaintAt_ = kNever;
        return;
    }
    const long double next =
        std::ceil(static_cast<long double>(filled + 1) * static_cast<long double>(max_) /
                  static_cast<long double>(width));
    nextRepaintAt_ =
        next >= static_cast<long double>(kNever) ? kNever : static_cast<std::int64_t>(next);
    if (nextRepaintAt_ <= position_) {
        nextRepaintAt_ = position_ + 1;
    }
}

void TProgressBar::resizeEvent(QResizeEvent*) {
    drawnWidth_ = -1;
    Changed();
}

void TProgressBar::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter painter(this);
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.minimum = 0;
    option.maximum = width();
    option.progress = drawnWidth_ < 0 ? 0 : drawnWidth_;
    option.textVisible = false;
    option.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

TFormProgressReport::TFormProgressReport() {
    setObjectName(QStringLiteral("FormProgressReport"));
    setWindowTitle(QStringLiteral("Progress Report"));
    ApplyFormStyle(*this);
    ProgressBar = new TProgressBar(this);
    ProgressBar->setGeometry(0, 8, 313, 25);
    resize(319, 56);
    move(284, 183);
    setWindowModality(Qt::ApplicationModal);
}

void TFormProgressReport::Show() {
    show();
    raise();
    // Let the window system map and paint the window now, also when the solve runs on this thread
    // and keeps the event loop waiting.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormProgressReport::SetMax(std::int64_t max) {
    ProgressBar->SetMax(max);
}

void TFormProgressReport::Reset() {
    ProgressBar->SetPosition(0);
}

void TFormProgressReport::Step() {
    ProgressBar->StepBy(1);
}

void TFormProgressReport::Close() {
    hide();
}

void TFormProgressReport::RunOnWorker(const std::function<void(ProgressReport&)>& work) {
    WorkerProgress progress(*this);
    QEventLoop loop;
    std::exception_ptr failure;
    running_ = true;
    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind the work's own calls, so the loop ends only once they all arrived.
        progress.Post([&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    running_ = false;
    if (failure) {
        hide();  // whatever the work reported before it failed, it is over
        std::rethrow_exception(failure);
    }
}

void TFormProgressReport::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
