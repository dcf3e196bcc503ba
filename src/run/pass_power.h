#pragma once

// One pass's readings of the machine's power sources. Where the pass has a timed span, its
// figures cover that span, the interval its score measures: the timeline's sampler reads the
// sources at its period on its own thread (sampleWatts, the timeline's "watts" channel), so
// one thread reads both. A pass without a timed span (the OpenCL run, the GPU scene) is read
// from beginning to end by a PowerSampler of its own; that sampler stops where a span begins.
// No locks: the readers follow one another (the store's thread, the pass's thread, the
// timeline's thread, the pass's, the store's), each handing over by a thread start or a join.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "probes/power_accumulator.h"
#include "probes/power_meters.h"
#include "probes/power_sampler.h"

namespace tallyforge {

class PassPower {
public:
    // Starts the whole-pass reading (its first reading now). `meters` must not be empty.
    PassPower(std::shared_ptr<const PowerMeters> meters, std::chrono::milliseconds period);
    ~PassPower();
    PassPower(const PassPower&) = delete;
    PassPower& operator=(const PassPower&) = delete;
    PassPower(PassPower&&) = delete;
    PassPower& operator=(PassPower&&) = delete;

    // On the pass's thread, before its first timed span's clock is read: the whole-pass reading
    // stops, and the span's readings begin with the next sampleWatts(). Later spans change nothing.
    void spanBeginning();
    // Reads every source now into the span's figures, and returns the basis power (what the
    // figure per watt divides by) over the interval since the reading before; none for the
    // first reading, or where the basis sources did not all read over the interval.
    std::optional<double> sampleWatts();
    // Once every reader is done: the figures per source, in the order of the meters. A pass whose
    // span never got a reading (its sampler did not start) keeps what was read before the span.
    std::vector<PassEnergy> finish();

private:
    std::shared_ptr<const PowerMeters> meters_;
    std::unique_ptr<PowerSampler> wholePass_;
    std::vector<PassEnergy> beforeSpan_;
    bool spanBegan_ = false;
    // The span's readings.
    std::vector<PowerAccumulator> span_;
    std::vector<PowerReading> last_;  // each source's reading before, and its time
    std::vector<double> lastSeconds_;
    bool spanRead_ = false;
    // Each source's figures over the last interval, made once so that a sample copies no names.
    std::vector<PowerAccumulator> step_;
    std::vector<PassEnergy> interval_;
};

}  // namespace tallyforge
