#pragma once

#include <QObject>
#include <QPointer>

#include "platform/scheduler.h"

namespace tallyforge::ui {

// The store's user-interface thread on Qt's event loop. Create it on the GUI thread and keep it
// alive longer than every store that uses it. Posts are queued events to an object of its own,
// so a post that is still queued when the scheduler goes away is dropped, never run. Timers are
// QTimers on the GUI thread; they keep firing inside nested loops (an open menu, a modal dialog,
// an interactive resize).
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    void post(std::function<void()> step) override;
    TimerHandle startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) override;
    TimerHandle startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) override;

private:
    TimerHandle startTimer(std::chrono::nanoseconds interval, bool repeating, std::function<void()> action);

    // Receives the posted steps and parents the timers; lives on the GUI thread.
    QObject* target_;
};

// The wall clock.
class QtClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace tallyforge::ui
