#include "ui/qt_scheduler.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace tallyforge::ui {
namespace {

// Owns one QTimer through a guarded pointer: the scheduler's target may have deleted it (with
// itself) first. Destroying the handle stops the timer at once and deletes it safely even when
// this happens inside the timer's own callback.
class QtTimerHandle final : public Timer {
public:
    explicit QtTimerHandle(QTimer* timer) : timer_(timer) {}
    ~QtTimerHandle() override {
        if (!timer_) return;
        timer_->stop();
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        timer_->deleteLater();
    }
    QtTimerHandle(const QtTimerHandle&) = delete;
    QtTimerHandle& operator=(const QtTimerHandle&) = delete;

private:
    QPointer<QTimer> timer_;
};

// Whole milliseconds, at least 1 for a positive span (a 0 ms QTimer would spin the loop).
int timerMilliseconds(std::chrono::nanoseconds span) {
    if (span <= std::chrono::nanoseconds::zero()) return 0;
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(span).count();
    return static_cast<int>(std::min<std::int64_t>(millis, std::numeric_limits<int>::max()));
}

}  // namespace

QtScheduler::QtScheduler() : target_(new QObject) {}

QtScheduler::~QtScheduler() {
    // Deleting the target discards the steps still queued for it and deletes the timers.
    delete target_;
}

void QtScheduler::post(std::function<void()> step) {
    QMetaObject::invokeMethod(target_, std::move(step), Qt::QueuedConnection);
}

TimerHandle QtScheduler::startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) {
    return startTimer(period, true, std::move(tick));
}

TimerHandle QtScheduler::startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) {
    return startTimer(delay, false, std::move(fire));
}

TimerHandle QtScheduler::startTimer(std::chrono::nanoseconds interval, bool repeating,
                                    std::function<void()> action) {
    auto* timer = new QTimer(target_);
    timer->setSingleShot(!repeating);
    timer->setInterval(timerMilliseconds(interval));
    // Sub-second timers (the run clock, the placement save) keep their rhythm; the slow
    // temperature poll may be coalesced with other wake-ups.
    timer->setTimerType(interval < std::chrono::seconds(1) ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [action = std::move(action)] { action(); });
    timer->start();
    return std::make_unique<QtTimerHandle>(timer);
}

}  // namespace tallyforge::ui
