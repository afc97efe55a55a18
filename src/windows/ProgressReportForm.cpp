#include "windows/ProgressReportForm.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>
#include <limits>

#include "windows/FormStyle.h"

TFormProgressReport* FormProgressReport = nullptr;

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr int kBarEndRoom = 4;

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
        const int before = drawnWidth_;
        drawnWidth_ = filled;
        // Painted now: while a solve runs there is no event loop to deliver an update. Only the
        // strip between the old and the new end is painted again, with a little room for the
        // style's rounded end of the bar.
        if (isVisible()) {
            if (before < 0) {
                repaint();
            } else {
                const int left = std::min(before, filled) - kBarEndRoom;
                const int right = std::max(before, filled) + kBarEndRoom;
                repaint(QRect(left, 0, right - left, height()));
            }
        }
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
}

void TFormProgressReport::Show() {
    show();
    raise();
    // The solve keeps the event loop waiting until it ends. Let the window system map and paint
    // the window now; user input stays queued, so nothing can start while the solve runs.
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
