#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "run/timeline_sampler.h"

namespace tallyforge::testing {

// Virtual time for a TimelineSampler on its real thread: every sleep up to `parkAfter` returns at
// once with the clock moved to its end (plus whatever `lateBy` adds for that wake-up); the first
// sleep beyond it parks the thread until the sampler stops it. The test waits for the park, sets
// the end of the timed span and calls finish(), so what the sampler took is fixed in advance.
class FakeTimelineTime {
public:
    explicit FakeTimelineTime(double parkAfter) : parkAfter_(parkAfter) {}

    std::function<double(double wake)> lateBy = [](double) { return 0.0; };

    TimelineTiming timing(std::chrono::milliseconds period = std::chrono::milliseconds(250)) {
        return TimelineTiming{
            .now = [this] { return now_.load(); },
            .sleepUntil = [this](double until, const std::stop_token& stop) { sleepUntil(until, stop); },
            .period = period,
        };
    }

    double now() const { return now_.load(); }
    void set(double seconds) { now_.store(seconds); }

    // Until the sampler's thread has parked.
    void waitForPark() {
        std::unique_lock lock(mutex_);
        parkedChanged_.wait(lock, [this] { return parked_; });
    }

private:
    void sleepUntil(double until, const std::stop_token& stop) {
        if (until <= parkAfter_) {
            now_.store(until + lateBy(until));
            return;
        }
        std::unique_lock lock(mutex_);
        parked_ = true;
        parkedChanged_.notify_all();
        std::condition_variable_any wake;
        wake.wait(lock, stop, [] { return false; });
    }

    std::atomic<double> now_{0};
    double parkAfter_;
    std::mutex mutex_;
    std::condition_variable parkedChanged_;
    bool parked_ = false;
};

}  // namespace tallyforge::testing
