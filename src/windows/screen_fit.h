#pragma once

// Every window of the app opens whole inside the available area of its screen, at any scale: a
// window larger than the screen allows (a 2x scale makes a 1920 x 1200 screen 960 x 600) is
// made smaller, its minimum lowered to what the screen can hold, and it is moved inside. The
// one place where window sizes meet the screen.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace tallyforge::windows {

// The smallest of `minimum` and what `available` holds inside the window's `decorations`.
QSize fittedMinimum(QSize minimum, const QMargins& decorations, const QRect& available);
// `frame` (decorations included) no larger than `available` and moved the least distance that
// puts it inside; a frame already inside is returned as it is.
QRect fittedFrame(const QRect& frame, const QRect& available);

// The available area of the screen `window` is on, else of the primary screen; empty without
// any screen.
QRect availableArea(const QWidget& window);
// Lowers the window's minimum, shrinks it and (with `move`) moves it so its frame lies inside
// `available` (by default its screen's available area). Where the window system places windows
// itself (Wayland), pass `move` false: the sizes still hold.
void fitOnScreen(QWidget& window, QRect available = {}, bool move = true);

}  // namespace tallyforge::windows
