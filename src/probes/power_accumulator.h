#pragma once

// A pass's energy and mean power of one source, from the readings taken during the pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "probes/power_meter.h"

namespace tallyforge {

enum class PassEnergyStatus {
    measured,         // read from the first reading to the last: energy and mean power
    partial,          // read over part of the pass only (it began late or stopped): mean power only
    counterReset,     // the counter went backwards by more than a wrap explains: no figures
    tooFewReadings,   // read fewer than twice (or over no time): no figures
    needsPermission,  // never readable: no figures
    unavailable,      // never read: no figures
};

struct PassEnergy {
    PowerMeterInfo meter;
    PassEnergyStatus status = PassEnergyStatus::unavailable;
    std::optional<double> joules;     // measured only
    std::optional<double> meanWatts;  // measured or partial
    double seconds = 0;               // the span the figures cover
    friend bool operator==(const PassEnergy&, const PassEnergy&) = default;
};

// "measured", "partial", "counter reset", ...: a status as one short phrase.
std::string_view passEnergyStatusName(PassEnergyStatus status);

// What a pass says about a source without figures, e.g. "package-0: the energy counter went
// backwards during the pass (reset), so this pass has no energy figure"; empty when it has
// figures for the whole pass.
std::string passEnergyNote(const PassEnergy& energy);

// Adds up one source's readings in time order, at any pace: nothing is stored per reading.
// Counters: the sum of the steps between readings, a step back taken as a wrap when the counter
// has a modulus and the step forward through the wrap is at most half of it (readings must come
// faster than half a wrap, which at the timeline's period they do by far), else as a reset.
// Power readings: the trapezoids between the real reading times. A source is read from its
// first reading to the first one that fails: a sensor that vanishes ends there.
class PowerAccumulator {
public:
    explicit PowerAccumulator(PowerMeterInfo meter) : meter_(std::move(meter)) {}

    // `seconds` on a monotonic clock; a reading not later than the one before is ignored.
    void add(double seconds, const PowerReading& reading);
    PassEnergy result() const;
    // result() into `into`, whose meter is taken to be this source's already: a reader that
    // figures every interval keeps one PassEnergy per source and copies no strings per reading.
    void resultInto(PassEnergy& into) const;
    // Forgets every reading; the source stays.
    void restart() noexcept { sum_ = {}; }

private:
    struct Sum {
        std::optional<double> firstSeconds;
        double lastSeconds = 0;
        std::uint64_t lastValue = 0;
        double microjoules = 0;
        bool ended = false;  // a reading failed after the first that succeeded
        bool late = false;   // a reading failed before the first that succeeded
        bool reset = false;
        bool permissionDenied = false;
    };

    PowerMeterInfo meter_;
    Sum sum_;
};

}  // namespace tallyforge
