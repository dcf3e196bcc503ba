/*
 * Steps all registered spinners from one shared timer: setTurning keeps the set of turning
 * objects, starts the timer with the first and stops it after the last.
 */
#include "look/spinner_tick.h"

#include <QCoreApplication>
#include <QPointer>

namespace tallyforge::look {

SpinnerTick::SpinnerTick(QObject* parent) : QObject(parent) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &SpinnerTick::ticked);
}

SpinnerTick& SpinnerTick::shared() {
    // Owned by the application, so it goes before the event loop's last objects do.
    static QPointer<SpinnerTick> tick;
    if (!tick) tick = new SpinnerTick(QCoreApplication::instance());
    return *tick;
}

void SpinnerTick::setTurning(QObject* spinner, bool turning) {
    const auto found = turning_.find(spinner);
    if (turning && found == turning_.end()) {
        // The stored connection removes a destroyed spinner, so its dead address cannot keep the
        // timer running; the pointer serves there only as a key.
        turning_.emplace(spinner, connect(spinner, &QObject::destroyed, this,
                                          [this, spinner] { setTurning(spinner, false); }));
    } else if (!turning && found != turning_.end()) {
        disconnect(found->second);
        turning_.erase(found);
    }
    if (turning_.empty()) {
        timer_.stop();
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

}  // namespace tallyforge::look
