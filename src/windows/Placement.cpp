#include "windows/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <utility>

QRect FitOnScreen(const QRect& frame, const QRect& available) {
    if (available.isEmpty()) {
        return frame;
    }
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    const int left =
        std::clamp(frame.left(), available.left(), available.left() + available.width() - width);
    const int top =
        std::clamp(frame.top(), available.top(), available.top() + available.height() - height);
    return {left, top, width, height};
}

QRect FitOnScreenClearOf(const QRect& frame, const QRect& available, const QRect& keepVisible) {
    const QRect fitted = FitOnScreen(frame, available);
    if (!fitted.intersects(keepVisible)) {
        return fitted;
    }
    QRect below = frame;
    below.moveTop(keepVisible.bottom() + 1);
    QRect right = frame;
    right.moveLeft(keepVisible.right() + 1);
    QRect left = frame;
    left.moveRight(keepVisible.left() - 1);
    QRect above = frame;
    above.moveBottom(keepVisible.top() - 1);

    QRect nearest = fitted;
    int nearestDistance = std::numeric_limits<int>::max();
    for (const QRect& candidate : {below, right, left, above}) {
        const QRect placed = FitOnScreen(candidate, available);
        if (placed.size() != frame.size() || placed.intersects(keepVisible)) {
            continue;
        }
        const int distance = (placed.topLeft() - frame.topLeft()).manhattanLength();
        if (distance < nearestDistance) {
            nearest = placed;
            nearestDistance = distance;
        }
    }
    return nearest;
}

namespace {

// Lives as long as its window and places it whenever it is shown.
class ScreenKeeper final : public QObject {
public:
    ScreenKeeper(QWidget& window, std::function<std::vector<QRect>()> keepVisible)
        : QObject(&window), window_(window), keepVisible_(std::move(keepVisible)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            if (event->type() == QEvent::Show && !event->spontaneous()) {
                WatchSurface();
                Place();
            } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                       FrameChanged()) {
                Place();
            }
        } else if (watched == surface_ && event->type() == QEvent::Expose && FrameChanged()) {
            // An X window manager frames a window when it maps it, and keeps the window's own
            // position, so the frame grows out around it: up above the screen's top edge, say,
            // and no move or resize event tells the widget. By the first exposure the frame is
            // known.
            Place();
        }
        return false;
    }

private:
    // The window-system window exists only once the widget is first shown, and is made anew if
    // the widget is ever re-created.
    void WatchSurface() {
        QWindow* surface = window_.windowHandle();
        if (surface != nullptr && surface != surface_) {
            surface_ = surface;
            surface->installEventFilter(this);
        }
    }

    // A frame was added, or changed, since the window was placed: it may no longer fit.
    bool FrameChanged() const { return window_.isVisible() && Frame() != placedWithFrame_; }

    QMargins Frame() const {
        const QRect outer = window_.frameGeometry();
        const QRect inner = window_.geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    }

    void Place() {
        const QMargins frameMargins = Frame();
        placedWithFrame_ = frameMargins;
        const QRect frame = window_.frameGeometry();
        const QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (screen == nullptr) {
            screen = window_.screen();
        }
        if (screen == nullptr) {
            return;
        }
        const QRect available = screen->availableGeometry();
        QRect placed = FitOnScreen(frame, available);
        if (keepVisible_) {
            for (const QRect& keep : keepVisible_()) {
                const QRect clear = FitOnScreenClearOf(frame, available, keep);
                if (!clear.intersects(keep)) {
                    placed = clear;
                    break;
                }
            }
        }
        const QSize inner = placed.size().shrunkBy(frameMargins);
        if (inner != window_.size()) {
            window_.setMinimumSize(window_.minimumSize().boundedTo(inner));
            window_.resize(inner);
        }
        if (placed.topLeft() != frame.topLeft()) {
            window_.move(placed.topLeft());
        }
    }

    QWidget& window_;
    std::function<std::vector<QRect>()> keepVisible_;
    QMargins placedWithFrame_;
    QPointer<QWindow> surface_;
};

}  // namespace

void KeepOnScreen(QWidget& window, std::function<std::vector<QRect>()> keepVisible) {
    new ScreenKeeper(window, std::move(keepVisible));
}

void LetContentsScroll(QMainWindow& window) {
    QWidget* contents = window.takeCentralWidget();
    auto* area = new QScrollArea(&window);
    area->setObjectName(QStringLiteral("ContentsScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(contents);
    window.setCentralWidget(area);
}
