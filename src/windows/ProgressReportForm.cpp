#include "windows/ProgressReportForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWindow>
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
// a hundred thousand steps cost the GUI thread about a thousand updates at most. Once the user has
// asked to cancel, every call but Close throws SolveCancelled, so the solve stops at its next sweep
// (or bias point) and unwinds; Close never throws, as solves call it on their way out.
class WorkerProgress final : public ProgressReport {
public:
    WorkerProgress(TFormProgressReport& form, const std::atomic<bool>& cancel)
        : form_(form), cancel_(cancel) {}

    void Show() override {
        ThrowIfCancelled();
        Post([this] { form_.Show(); });
    }
    void SetMax(std::int64_t max) override {
        ThrowIfCancelled();
        stride_ = std::max<std::int64_t>(1, max / 1000);
        Post([this, max] { form_.SetMax(max); });
    }
    void Reset() override {
        ThrowIfCancelled();
        steps_.store(0, std::memory_order_relaxed);
        counted_ = 0;
        nextUpdate_ = stride_;
        Post([this] { form_.Reset(); });
    }
    void Step() override {
        ThrowIfCancelled();
        steps_.store(++counted_, std::memory_order_relaxed);
        if (counted_ < nextUpdate_) {
            return;
        }
        nextUpdate_ = counted_ + stride_;
        if (!pending_.exchange(true, std::memory_order_acq_rel)) {
            Post([this] {
                pending_.store(false, std::memory_order_release);
                form_.ShowPosition(steps_.load(std::memory_order_relaxed));
            });
        }
    }
    void Close() override {
        Post([this] {
            form_.ShowPosition(steps_.load(std::memory_order_relaxed));
            form_.Close();
        });
    }

    // Queued behind every call made so far.
    template <typename Call>
    void Post(Call call) {
        QMetaObject::invokeMethod(&form_, std::move(call), Qt::QueuedConnection);
    }

private:
    void ThrowIfCancelled() const {
        if (cancel_.load(std::memory_order_relaxed)) {
            throw SolveCancelled();
        }
    }

    TFormProgressReport& form_;
    const std::atomic<bool>& cancel_;
    // The worker's own count and pace; the GUI thread reads only steps_.
    std::int64_t counted_ = 0;
    std::int64_t stride_ = 1;
    std::int64_t nextUpdate_ = 1;
    std::atomic<std::int64_t> steps_{0};
    std::atomic<bool> pending_{false};
};

// Input the user gives by hand: what a window must not take while the program is busy elsewhere.
// Painting, resizing, showing, focus and the window system's close are not input and pass.
bool IsUserInput(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
            return true;
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseMove:
            // A drag; a bare move only hovers.
            return static_cast<const QMouseEvent&>(event).buttons() != Qt::NoButton;
        default:
            return false;
    }
}

// While a worker runs, drops input meant for any window but the progress window. It stands in for
// application modality, under which Qt also drops the window system's close of the other windows:
// the main window must hear it to end the program during a solve. Lives on the stack of the run.
class InputBlocker final : public QObject {
public:
    explicit InputBlocker(const TFormProgressReport& form) : form_(form) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        return IsUserInput(*event) && !InProgressWindow(receiver);
    }

private:
    bool InProgressWindow(QObject* receiver) const {
        if (receiver->isWidgetType()) {
            return static_cast<QWidget*>(receiver)->window() == &form_;
        }
        if (receiver->isWindowType()) {
            return receiver == form_.windowHandle();
        }
        // Shortcuts and actions: those of the progress window are its children.
        for (const QObject* object = receiver; object != nullptr; object = object->parent()) {
            if (object == &form_) {
                return true;
            }
        }
        return false;
    }

    const TFormProgressReport& form_;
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
        ++repaintsAsked_;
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
    // A dialog, so that the window system keeps it above the window it is transient for.
    setWindowFlags(Qt::Dialog);
    ApplyFormStyle(*this);
    ProgressBar = new TProgressBar(this);
    ProgressBar->setGeometry(0, 8, 313, 25);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(122, 37, 75, 23);
    ButtonCancel->setEnabled(false);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { RequestCancel(); });
    LabelProgressCount = new QLabel(this);
    LabelProgressCount->setObjectName(QStringLiteral("LabelProgressCount"));
    LabelProgressCount->setGeometry(0, 62, 313, 18);
    LabelProgressCount->setAlignment(Qt::AlignCenter);
    LabelProgressCount->setVisible(false);
    resize(319, 66);
    move(284, 183);
}

void TFormProgressReport::ShowCount(const QString& format, std::int64_t total) {
    countFormat_ = format;
    countTotal_ = total;
    const bool shown = !format.isEmpty();
    if (shown != LabelProgressCount->isVisible()) {
        LabelProgressCount->setVisible(shown);
        resize(width(), shown ? 86 : 66);
    }
    ShowCountText();
}

void TFormProgressReport::PostCount(const QString& format, std::int64_t total) {
    QMetaObject::invokeMethod(
        this, [this, format, total] { ShowCount(format, total); }, Qt::QueuedConnection);
}

void TFormProgressReport::ShowPosition(std::int64_t position) {
    ProgressBar->SetPosition(position);
    ShowCountText();
}

void TFormProgressReport::ShowCountText() {
    if (countFormat_.isEmpty()) {
        return;
    }
    QString text = countFormat_;
    if (text.contains(QStringLiteral("%2"))) {
        text = text.arg(ProgressBar->Position()).arg(countTotal_);
    } else if (text.contains(QStringLiteral("%1"))) {
        text = text.arg(ProgressBar->Position());
    }
    LabelProgressCount->setText(text);
}

void TFormProgressReport::Show() {
    // Above the window the user started the solve from.
    QWidget* starter = QApplication::activeWindow();
    if (starter != nullptr && starter != this) {
        create();
        windowHandle()->setTransientParent(starter->windowHandle());
    }
    show();
    raise();
    activateWindow();
    // Let the window system map and paint the window now, also when the solve runs on this thread
    // and keeps the event loop waiting.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormProgressReport::SetMax(std::int64_t max) {
    ProgressBar->SetMax(max);
}

void TFormProgressReport::Reset() {
    ShowPosition(0);
}

void TFormProgressReport::Step() {
    ProgressBar->StepBy(1);
}

void TFormProgressReport::Close() {
    hide();
}

void TFormProgressReport::RunOnWorker(const std::function<void(ProgressReport&)>& work) {
    cancel_.store(false, std::memory_order_relaxed);
    workEnded_.store(false, std::memory_order_relaxed);
    WorkerProgress progress(*this, cancel_);
    QEventLoop loop;
    // Set on this thread by the worker's last queued call, behind every call the work made.
    bool arrived = false;
    std::exception_ptr failure;
    InputBlocker blocker(*this);
    // Over on every way out, a thread that could not be started included.
    struct RunningState {
        TFormProgressReport& form;
        explicit RunningState(TFormProgressReport& f) : form(f) {
            form.running_ = true;
            form.ButtonCancel->setEnabled(true);
        }
        ~RunningState() {
            form.ShowCount(QString(), 0);
            form.running_ = false;
            form.cancel_.store(false, std::memory_order_relaxed);
            form.ButtonCancel->setEnabled(false);
        }
        RunningState(const RunningState&) = delete;
        RunningState& operator=(const RunningState&) = delete;
    } state(*this);
    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        workEnded_.store(true, std::memory_order_relaxed);
        progress.Post([&arrived, &loop] {
            arrived = true;
            loop.quit();
        });
    });
    loop.exec();
    // QCoreApplication::exit() ends every event loop at once, and a loop started after it returns
    // at once, but the worker and its queued calls still refer to this frame: wait for them.
    while (!arrived) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    if (failure) {
        hide();  // whatever the work reported before it failed, it is over
        std::rethrow_exception(failure);
    }
}

void TFormProgressReport::RequestCancel() {
    if (!running_ || workEnded_.load(std::memory_order_relaxed)) {
        return;
    }
    cancel_.store(true, std::memory_order_relaxed);
    // Asked once is enough; the window goes when the work has unwound.
    ButtonCancel->setEnabled(false);
}

void TFormProgressReport::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Closing the window is asking to stop; it hides once the work has.
        RequestCancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFormProgressReport::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && running_) {
        RequestCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
