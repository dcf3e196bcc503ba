#pragma once

// One pass's timeline, sampled on a thread of its own at a lowered priority. The pass makes one
// right where its timed span starts (the first sample is taken at once) and calls finish() where
// the span ends (the last sample); the store then reads the Timeline that finish() returns. The
// thread only reads its sources (run/timeline_sources.h): it never locks, wakes or waits for a
// worker. It keeps a fixed period on the pass's own time grid; a sample that comes late is
// recorded at the time it was taken, and a slot missed altogether stays missed.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "run/timeline.h"
#include "run/timeline_recorder.h"
#include "run/timeline_sources.h"

namespace tallyforge {

// The sampler's view of time: a monotonic clock in seconds and a sleep until a moment on it that
// returns at once when the stop token is set. Tests hand in a fake clock.
struct TimelineTiming {
    std::function<double()> now;
    std::function<void(double untilSeconds, const std::stop_token& stop)> sleepUntil;
    std::chrono::milliseconds period{250};
};

// The monotonic clock, and a sleep on an eventfd that a stop request wakes (no lock, no shared
// condition variable).
TimelineTiming realTimelineTiming(std::chrono::milliseconds period = std::chrono::milliseconds(250));

class TimelineSampler {
public:
    // Starts the thread; the pass start is now.
    explicit TimelineSampler(TimelineSources sources, TimelineTiming timing = realTimelineTiming());
    // Stops the thread without a last sample (a pass that is abandoned).
    ~TimelineSampler();
    TimelineSampler(const TimelineSampler&) = delete;
    TimelineSampler& operator=(const TimelineSampler&) = delete;
    TimelineSampler(TimelineSampler&&) = delete;
    TimelineSampler& operator=(TimelineSampler&&) = delete;

    // Stops and joins the thread, takes the last sample now (on the caller's thread) and returns
    // every sample taken. A pass stopped early calls it too and keeps what it has. Later calls
    // return the same timeline.
    Timeline finish();

private:
    void sampleLoop(const std::stop_token& stop);

    TimelineTiming timing_;
    TimelineRecorder recorder_;  // the thread's alone until it is joined, then finish()'s
    double start_ = 0;
    std::optional<Timeline> finished_;
    std::jthread thread_;  // last: it starts once everything above exists
};

}  // namespace tallyforge
