#include "windows/Placement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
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

// At a fractional scale (125 %) Qt takes the screen's size in logical pixels as the nearest whole
// number, which may reach a fraction of a pixel beyond the screen (1366 / 1.25 = 1092.8 becomes
// 1093): a window placed against that edge would stick out by a device pixel. The area used is
// the logical pixels that lie wholly on the screen, whichever way the device size was rounded.
QRect WholePixelsOf(const QRect& available, qreal ratio) {
    if (ratio <= 0 || ratio == std::floor(ratio)) {
        return available;
    }
    const auto inside = [ratio](int extent) {
        const double leastDevice = std::ceil((extent - 0.5) * ratio - 1e-9);
        return static_cast<int>(std::floor(leastDevice / ratio + 1e-9));
    };
    return {available.topLeft(), QSize(inside(available.width()), inside(available.height()))};
}

// Lives as long as its window and places it whenever it is shown.
class ScreenKeeper final : public QObject {
public:
    ScreenKeeper(QWidget& window, std::function<std::vector<QRect>()> keepVisible)
        : QObject(&window), window_(window), keepVisible_(std::move(keepVisible)) {
        window.installEventFilter(this);
        frameWatch_.setInterval(kFrameWatchInterval);
        connect(&frameWatch_, &QTimer::timeout, this, [this] { WatchFrame(); });
    }

protected:
    // An X window manager frames a window when it maps it and keeps the window's own position,
    // so the frame grows out around it (above the screen's top edge, say), and Qt learns of the
    // frame without telling the widget: no move or resize event comes. Usually the frame is known
    // by the window's first exposure, but on a busy machine it may come after the window has been
    // exposed and activated; until it is known, the keeper looks for it a few times a second.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            if (event->type() == QEvent::Show && !event->spontaneous()) {
                WatchSurface();
                intended_ = window_.geometry();
                Place();
                if (Frame().isNull()) {
                    frameWatchStarted_.start();
                    frameWatch_.start();
                }
            } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                       FrameChanged()) {
                Place();
            }
        } else if (watched == surface_ && event->type() == QEvent::Expose && FrameChanged()) {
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

    // Places the window once its frame is known; gives up on a window that is hidden or that no
    // window manager frames (the offscreen platform, a window manager without frames).
    void WatchFrame() {
        if (!window_.isVisible() || frameWatchStarted_.hasExpired(kFrameWatchLength)) {
            frameWatch_.stop();
            return;
        }
        if (FrameChanged()) {
            Place();
        }
        if (!Frame().isNull()) {
            frameWatch_.stop();
        }
    }

    // The window manager's frame around the window, as far as it is known: nothing before the
    // window is framed. It is asked of the window-system window, which hears of every change,
    // not of the widget, which keeps the first frame it saw until it is moved. While the manager
    // takes the window into a frame it has not sized yet, Qt may measure that frame at 1 x 1
    // pixels, which makes margins below zero: no frame either.
    QMargins Frame() const {
        const QWindow* surface = window_.windowHandle();
        if (surface == nullptr) {
            return {};
        }
        const QMargins margins = surface->frameMargins();
        if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 ||
            margins.bottom() < 0) {
            return {};
        }
        return margins;
    }

    void Place() {
        const QMargins frameMargins = Frame();
        placedWithFrame_ = frameMargins;
        // Where the window was meant to be, not where Qt last heard it is: while the manager
        // takes it into its frame, Qt may report the window at the frame's corner (0, 0) for a
        // moment, and placing from there would leave it in the screen's corner.
        const QRect inside = intended_;
        const QRect frame = inside.marginsAdded(frameMargins);
        const QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (screen == nullptr) {
            screen = window_.screen();
        }
        if (screen == nullptr) {
            return;
        }
        const QRect available =
            WholePixelsOf(screen->availableGeometry(), screen->devicePixelRatio());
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
        // Placed by its inside, with the frame worked out here: the widget's own idea of where
        // its frame is may be that first 1 x 1 measure.
        const QRect placedInside = placed.marginsRemoved(frameMargins);
        if (placedInside.size() != inside.size()) {
            window_.setMinimumSize(window_.minimumSize().boundedTo(placedInside.size()));
        }
        intended_ = placedInside;
        if (placedInside != window_.geometry()) {
            window_.setGeometry(placedInside);
        }
    }

    QWidget& window_;
    std::function<std::vector<QRect>()> keepVisible_;
    QMargins placedWithFrame_;
    // The window's place and size as it was shown, then as placed.
    QRect intended_;
    QPointer<QWindow> surface_;
    QTimer frameWatch_;
    QElapsedTimer frameWatchStarted_;
    static constexpr int kFrameWatchInterval = 50;      // ms
    static constexpr qint64 kFrameWatchLength = 10000;  // ms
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
