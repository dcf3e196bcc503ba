#include "run/timeline_recorder.h"

#include "run/run_conditions.h"

namespace tallyforge {
namespace {

// Asks `source` unless its channel has ended, and ends the channel when a value stops coming.
template <class T>
std::optional<T> ask(const std::function<std::optional<T>()>& source, bool& ended, bool seenBefore) {
    if (!source || ended) return std::nullopt;
    std::optional<T> value = source();
    if (!value && seenBefore) ended = true;
    return value;
}

}  // namespace

TimelineRecorder::TimelineRecorder(TimelineSources sources, double shortestInterval)
    : sources_(std::move(sources)), shortestInterval_(shortestInterval) {
    // A pass of 20 s at 250 ms, with room for a late finish; more only grows the vectors.
    samples_.reserve(96);
    totals_.reserve(96);
    tail_.reserve(96);
}

void TimelineRecorder::sample(double seconds) {
    const bool first = samples_.empty();
    const TimelineSample* last = first ? nullptr : &samples_.back();
    TimelineSample sample;
    sample.seconds = seconds;
    const bool totalSeen = !totals_.empty() && totals_.back().count.has_value();
    const double previousTotal = totalSeen ? *totals_.back().count : 0.0;
    totals_.push_back(RunningTotal{seconds, ask(sources_.runningTotal, ended_.total, totalSeen)});
    // The workers' stop after the span's end: moments with no work. Only after a full interval,
    // so a pass stopped at once keeps the one interval it has.
    const bool tooShort = samples_.size() >= 2 && seconds - last->seconds < shortestInterval_ && totalSeen &&
                          totals_.back().count.has_value() && *totals_.back().count == previousTotal;
    tail_.push_back(tooShort);

    if (const auto clock =
            ask(sources_.clock, ended_.clock, last != nullptr && last->clockMeanMHz.has_value())) {
        sample.clockMeanMHz = clock->meanMHz;
        sample.clockMinMHz = clock->minMHz;
        sample.clockMaxMHz = clock->maxMHz;
    }
    sample.cpuCelsius =
        ask(sources_.cpuCelsius, ended_.cpuCelsius, last != nullptr && last->cpuCelsius.has_value());
    sample.gpuCelsius =
        ask(sources_.gpuCelsius, ended_.gpuCelsius, last != nullptr && last->gpuCelsius.has_value());
    // The power source is asked every time, also once its channel has ended: asking it is what
    // adds up the pass's energy (run/pass_power.h).
    if (sources_.watts) {
        const std::optional<double> watts = sources_.watts();
        if (!watts && last != nullptr && last->watts.has_value()) ended_.watts = true;
        if (!ended_.watts && !tooShort) sample.watts = watts;
    }

    // Busy share and steal are shares of an interval: from the second reading on.
    const auto times = ask(sources_.cpuTimes, ended_.cpuTimes, lastCPUTimes_.has_value());
    if (times && lastCPUTimes_ && !tooShort) {
        const std::uint64_t own = times->processTicks >= lastCPUTimes_->processTicks
                                      ? times->processTicks - lastCPUTimes_->processTicks
                                      : 0;
        if (const auto contention = contentionBetween(lastCPUTimes_->machine, times->machine, own)) {
            sample.busyPercent = contention->otherLoadPercent;
            sample.stealPercent = contention->stealPercent;
        }
    }
    if (times) lastCPUTimes_ = times;
    samples_.push_back(sample);
}

Timeline TimelineRecorder::timeline() const {
    Timeline timeline{.unit = sources_.unit, .samples = samples_};
    const auto rates = ratesPerInterval(totals_, sources_.unitsPerCount);
    for (std::size_t i = 0; i < rates.size(); ++i) {
        timeline.samples[i].rate = tail_[i] ? std::nullopt : rates[i];
    }
    return timeline;
}

}  // namespace tallyforge
