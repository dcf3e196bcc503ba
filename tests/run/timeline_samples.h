/*
 * Builds TimelineSample values for tests by chaining setters on one held sample, which the
 * conversion operator copies out at the end.
 */
#pragma once

#include "run/timeline.h"

namespace tallyforge::testing {

// A sample written as its time and the channels it has: `At(0.25).rate(1520).cpu(61.3)`.
class At {
public:
    explicit At(double seconds) { sample_.seconds = seconds; }
    At& rate(double value) { return set(&TimelineSample::rate, value); }
    At& clock(double mean) { return set(&TimelineSample::clockMeanMHz, mean); }
    At& clock(double mean, double lowest, double highest) {
        set(&TimelineSample::clockMinMHz, lowest);
        set(&TimelineSample::clockMaxMHz, highest);
        // This is the one-argument overload, so the lowest and highest are touched only when the
        // caller gives all three.
        return clock(mean);
    }
    At& cpu(double celsius) { return set(&TimelineSample::cpuCelsius, celsius); }
    At& gpu(double celsius) { return set(&TimelineSample::gpuCelsius, celsius); }
    At& watts(double value) { return set(&TimelineSample::watts, value); }
    At& busy(double percent) { return set(&TimelineSample::busyPercent, percent); }
    At& steal(double percent) { return set(&TimelineSample::stealPercent, percent); }
    // Implicit, so that a chain can stand directly where a TimelineSample is expected.
    operator TimelineSample() const { return sample_; }  // NOLINT(google-explicit-constructor)

private:
    // The setters all come through here; returning the object itself is what lets calls chain.
    At& set(std::optional<double> TimelineSample::*member, double value) {
        sample_.*member = value;
        return *this;
    }
    TimelineSample sample_;
};

}  // namespace tallyforge::testing
