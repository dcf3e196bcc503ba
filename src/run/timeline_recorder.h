#pragma once

// The single-threaded heart of a timeline: takes one sample of every source when told the time,
// and turns what it took into a Timeline at the end. TimelineSampler drives it from its thread;
// tests drive it by hand. Not thread-safe: one caller at a time, in sequence.

#include <optional>
#include <vector>

#include "run/timeline.h"
#include "run/timeline_sources.h"

namespace tallyforge {

class TimelineRecorder {
public:
    // An interval shorter than `shortestInterval` seconds in which no work was counted (the
    // closing sample, taken as the workers stop, moments after a periodic one) gives no rate, busy
    // share, steal or power: those stay absent rather than read as a fall to zero. The first
    // interval always counts, so a pass stopped at once keeps its rate.
    explicit TimelineRecorder(TimelineSources sources, double shortestInterval = 0);

    // Takes a sample at `seconds` since the pass start (later than the last one).
    // A channel that gave a value and then gives none has ended: its source is not asked again,
    // so a sensor that vanished mid-run leaves its channel ended there, not refilled later. The
    // power source alone is still asked (it adds up the pass's energy) but its channel stays ended.
    void sample(double seconds);

    std::size_t size() const { return samples_.size(); }
    // Everything taken so far, with the rates per interval worked out.
    Timeline timeline() const;

private:
    struct Ended {
        bool total = false;
        bool clock = false;
        bool cpuCelsius = false;
        bool gpuCelsius = false;
        bool watts = false;
        bool cpuTimes = false;
    };

    TimelineSources sources_;
    double shortestInterval_ = 0;
    Ended ended_;
    std::vector<TimelineSample> samples_;
    std::vector<RunningTotal> totals_;
    std::vector<bool> tail_;  // per sample: an interval of the workers' stop, without a rate
    std::optional<CPUTimesReading> lastCPUTimes_;
};

}  // namespace tallyforge
