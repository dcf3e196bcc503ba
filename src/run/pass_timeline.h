#pragma once

// One pass's timeline over its first timed span. The pass's counters board tells it where the
// loop's span begins and ends (CountersBoard::setSpanListener), on the pass's own thread, so the
// sampler starts with the span and takes its last sample where the span ends; a span that never
// ends (a workload that threw) is finished when the pass returns. A pass without a timed loop
// has no timeline. Later spans of the same pass are not sampled: the figure is the first one's.

#include <functional>
#include <memory>
#include <optional>

#include "run/timeline.h"
#include "run/timeline_sampler.h"
#include "run/timeline_sources.h"

namespace tallyforge {

class PassTimeline {
public:
    PassTimeline(TimelineSources sources, std::function<TimelineTiming()> timing);
    ~PassTimeline();
    PassTimeline(const PassTimeline&) = delete;
    PassTimeline& operator=(const PassTimeline&) = delete;
    PassTimeline(PassTimeline&&) = delete;
    PassTimeline& operator=(PassTimeline&&) = delete;

    // From the pass's thread only. A sampler that cannot start leaves the pass without a timeline.
    void spanBegan() noexcept;
    void spanEnded() noexcept;
    // After the workload returned, on the pass's thread: ends a span still open.
    void finish() noexcept { spanEnded(); }
    // Once the pass's thread is done: the timeline, if a span began and its sampler ran.
    const std::optional<Timeline>& timeline() const { return timeline_; }

private:
    TimelineSources sources_;
    std::function<TimelineTiming()> timing_;
    std::unique_ptr<TimelineSampler> sampler_;
    std::optional<Timeline> timeline_;
    bool began_ = false;
};

}  // namespace tallyforge
