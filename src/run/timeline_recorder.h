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
    explicit TimelineRecorder(TimelineSources sources);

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
    Ended ended_;
    std::vector<TimelineSample> samples_;
    std::vector<RunningTotal> totals_;
    std::optional<CPUTimesReading> lastCPUTimes_;
};

}  // namespace tallyforge
