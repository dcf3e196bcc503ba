#include "windows/benchmark_window_placement.h"

#include <algorithm>

namespace tallyforge::windows {
namespace {

// Low..high, or low when the range is empty (a window larger than the screen keeps its top-left on it).
int clampInto(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

QPoint benchmarkWindowPosition(const QRect& available, const std::optional<MainWindowArea>& main,
                               QSize content) {
    QSize frame = content;
    if (main) frame += main->frame.size() - main->content.size();
    const int lastX = available.right() - frame.width() + 1;
    const int lastY = available.bottom() - frame.height() + 1;
    if (!main || !main->frame.intersects(available)) {
        QRect centred(QPoint(0, 0), frame);
        centred.moveCenter(available.center());
        return {clampInto(centred.left(), available.left(), lastX),
                clampInto(centred.top(), available.top(), lastY)};
    }
    const QRect& window = main->frame;
    const int besideY = clampInto(window.top(), available.top(), lastY);
    if (window.right() + 1 <= lastX) return {window.right() + 1, besideY};
    if (window.left() - frame.width() >= available.left()) return {window.left() - frame.width(), besideY};

    // Over the main window, on the side of its controls with more room.
    const QRect& controls = main->controls;
    const int centredY = clampInto(window.center().y() - frame.height() / 2, available.top(), lastY);
    const int rightRoom = std::min(window.right(), available.right()) - controls.right();
    const int leftRoom = controls.left() - std::max(window.left(), available.left());
    if (rightRoom >= leftRoom) {
        const int start = controls.right() + 1;
        const int centred = start + (rightRoom - frame.width()) / 2;
        return {clampInto(std::max(centred, start), available.left(), lastX), centredY};
    }
    const int end = controls.left();  // one past the window's right edge
    const int centred = end - leftRoom + (leftRoom - frame.width()) / 2;
    return {clampInto(std::min(centred, end - frame.width()), available.left(), lastX), centredY};
}

}  // namespace tallyforge::windows
