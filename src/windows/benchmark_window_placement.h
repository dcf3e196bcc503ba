#pragma once

// Where the benchmark window opens: clear of the main window's controls (Stop, Selected, the
// Accuracy switch), so they stay in reach while a benchmark runs, and whole on the screen.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace tallyforge::windows {

// The main window as the benchmark window must respect it, in global screen coordinates.
struct MainWindowArea {
    QRect frame;     // with the window manager's decorations
    QRect content;   // the client area inside them
    QRect controls;  // what must stay in view: the sidebar
};

// The top-left corner of the benchmark window's frame, for a window whose client area is
// `content` and whose decorations are taken to be those of the main window. In order: beside the
// main window (right, then left) where the screen has room; else over the main window beside its
// controls (the dashboard side), centred there; else as far from the controls as the screen
// allows. Without a main window, centred on the screen. Always whole on `available` where it fits.
QPoint benchmarkWindowPosition(const QRect& available, const std::optional<MainWindowArea>& main,
                               QSize content);

}  // namespace tallyforge::windows
