#pragma once

#include <QRect>
#include <functional>
#include <vector>

class QMainWindow;
class QWidget;

// Where a window goes on a screen whose area free of panels and docks is `available`. `frame` is
// where the window would stand, its outer frame included. A window that fits stays exactly
// there; otherwise it is moved the least distance that brings it onto the screen, and where it is
// wider or taller than the screen it is made as wide or as tall as the screen. The screen wins
// over the window's minimum size: a window partly out of reach is worse than a smaller one.
QRect FitOnScreen(const QRect& frame, const QRect& available);

// As FitOnScreen, but a window that would cover `keepVisible` is moved clear of it, just below,
// beside or above it, whichever is nearest its place, when it fits there at full size. When it
// fits nowhere clear of it, it stays where FitOnScreen puts it.
QRect FitOnScreenClearOf(const QRect& frame, const QRect& available, const QRect& keepVisible);

// From now on, each time the window is shown it is placed on the screen it stands on by
// FitOnScreen, from where it stands (its designed place before it was first shown). When the
// window system frames it only after it is mapped, it is placed again once the frame is known.
// When `keepVisible` is given, it returns rectangles in screen coordinates the window is to keep
// clear of, the most wanted first; the window keeps clear of the first one it can.
void KeepOnScreen(QWidget& window, std::function<std::vector<QRect>()> keepVisible = {});

// Puts the window's central widget in a scroll area without a frame, so that a window smaller
// than its contents can still reach all of them. As long as the window is as large as the contents
// need, nothing changes: no scroll bar shows and every control stays where it was.
void LetContentsScroll(QMainWindow& window);
