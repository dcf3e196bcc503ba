/*
 * Shrinks a window, and optionally moves it, until its frame lies inside a screen's available
 * area. fitOnScreen drives the work: the measured decorations limit the minimum size, the whole
 * frame is bounded and shifted, and taking the decorations off again gives the client size to set.
 */
#include "windows/screen_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tallyforge::windows {
namespace {

// What the window manager adds around the client area; nothing known before the first show.
QMargins decorationsOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) return {};
    return margins;
}

}  // namespace

QSize fittedMinimum(QSize minimum, const QMargins& decorations, const QRect& available) {
    // At least 1 x 1 remains when the decorations outgrow the area. In 960 x 600 with a 30-high
    // title bar the room is 960 x 570, so a minimum of 1000 x 500 becomes 960 x 500.
    const QSize room(std::max(1, available.width() - decorations.left() - decorations.right()),
                     std::max(1, available.height() - decorations.top() - decorations.bottom()));
    return minimum.boundedTo(room);
}

QRect fittedFrame(const QRect& frame, const QRect& available) {
    if (available.isEmpty()) return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    // QRect's right() is left + width - 1, hence the + 1: a frame 800 wide in 0..959 starts at 160
    // at most. The size is bounded first, or clamp's upper limit could fall below its lower one.
    fitted.moveLeft(std::clamp(fitted.left(), available.left(), available.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), available.top(), available.bottom() - fitted.height() + 1));
    return fitted;
}

QRect availableArea(const QWidget& window) {
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void fitOnScreen(QWidget& window, QRect available, bool move) {
    if (available.isEmpty()) available = availableArea(window);
    if (available.isEmpty()) return;
    // The layout gives a window not yet shown its minimum only when it is activated.
    if (window.layout() != nullptr) window.layout()->activate();
    // Read before the minimum is lowered, which would make a fixed window look resizable.
    const bool fixed = window.minimumSize() == window.maximumSize();
    const QMargins decorations = decorationsOf(window);
    const QSize minimum = fittedMinimum(window.minimumSize(), decorations, available);
    // Comes before the resize, which Qt holds to the minimum size.
    if (minimum != window.minimumSize()) window.setMinimumSize(minimum);
    const QRect frame = fittedFrame(window.frameGeometry(), available);
    const QSize client = frame.marginsRemoved(decorations).size();
    if (client != window.size()) {
        // A fixed-size window gets a fixed size that fits.
        if (fixed) window.setFixedSize(client);
        window.resize(client);
    }
    if (move && frame.topLeft() != window.frameGeometry().topLeft()) window.move(frame.topLeft());
}

}  // namespace tallyforge::windows
