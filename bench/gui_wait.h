// Waiting in a GUI bench: the event loop turned until a condition holds.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

// Processes events, `sliceMilliseconds` at most at a time, until `done` holds (true) or
// `milliseconds` have passed (false).
template <class Done>
bool waitUntil(Done done, int milliseconds, int sliceMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, sliceMilliseconds);
    }
    return true;
}
