/*
 * Folds the timed readings of one source into a running sum and turns that sum into a pass's
 * figures. add() does the work per reading, in microjoules; resultInto() only derives from the
 * sum, so it can be asked between readings without disturbing them. A reset, or a failure after
 * the first good reading, freezes the sum until restart() clears it. There is no lock, so add()
 * must not overlap another call on the same accumulator.
 */
#include "probes/power_accumulator.h"

#include <string>

namespace tallyforge {

std::string_view passEnergyStatusName(PassEnergyStatus status) {
    switch (status) {
        case PassEnergyStatus::measured:
            return "measured";
        case PassEnergyStatus::partial:
            return "partial";
        case PassEnergyStatus::counterReset:
            return "counter reset";
        case PassEnergyStatus::tooFewReadings:
            return "too few readings";
        case PassEnergyStatus::needsPermission:
            return "needs permission";
        case PassEnergyStatus::unavailable:
            return "unavailable";
    }
    // Reached only by a value outside the enumerators.
    return "unavailable";
}

std::string passEnergyNote(const PassEnergy& energy) {
    const std::string& name = energy.meter.name;
    switch (energy.status) {
        case PassEnergyStatus::measured:
            return {};
        case PassEnergyStatus::partial:
            return name +
                   ": read during part of the pass only, so this pass has its mean power but no energy "
                   "figure";
        case PassEnergyStatus::counterReset:
            return name +
                   ": the energy counter went backwards during the pass (reset), so this pass has no energy "
                   "figure";
        case PassEnergyStatus::tooFewReadings:
            return name + ": read fewer than twice during the pass, so this pass has no energy figure";
        case PassEnergyStatus::needsPermission:
            return name + ": Needs permission. " + permissionHint(energy.meter);
        case PassEnergyStatus::unavailable:
            return name + ": Unavailable";
    }
    return name + ": Unavailable";
}

void PowerAccumulator::add(double seconds, const PowerReading& reading) {
    // Good readings after a failure or reset are dropped too: joining them on would bridge a gap
    // nobody watched.
    if (sum_.ended || sum_.reset) return;
    if (!reading) {
        // Matters only if no reading ever succeeds, since resultInto() looks at it only then.
        if (reading.error() == PowerUnavailable::needsPermission) sum_.permissionDenied = true;
        if (sum_.firstSeconds) {
            sum_.ended = true;
        } else {
            sum_.late = true;
        }
        return;
    }
    const std::uint64_t value = *reading;
    // The first good reading is just the baseline: a counter's absolute value says nothing about
    // this pass.
    if (!sum_.firstSeconds) {
        sum_.firstSeconds = seconds;
        sum_.lastSeconds = seconds;
        sum_.lastValue = value;
        return;
    }
    // A skipped reading leaves lastValue alone, so the next accepted one still covers its counter
    // step.
    if (seconds <= sum_.lastSeconds) return;
    // Power example: 10 W and then 20 W half a second later add 15 W x 0.5 s = 7,500,000 uJ.
    if (meter_.quantity == PowerQuantity::energy) {
        std::uint64_t step = 0;
        // With a modulus of 1000, a step from 900 to 50 is 1000 - 900 + 50 = 150, at most 500, so
        // a wrap. From 600 to 500 it would be 900, so a reset.
        if (value >= sum_.lastValue) {
            step = value - sum_.lastValue;
        } else if (const auto modulus = meter_.counterModulus;
                   modulus && sum_.lastValue < *modulus && value < *modulus &&
                   *modulus - sum_.lastValue + value <= *modulus / 2) {
            step = *modulus - sum_.lastValue + value;
        } else {
            sum_.reset = true;
            return;
        }
        sum_.microjoules += static_cast<double>(step);
    } else {
        // uW x s = uJ
        sum_.microjoules += (static_cast<double>(sum_.lastValue) + static_cast<double>(value)) / 2 *
                            (seconds - sum_.lastSeconds);
    }
    sum_.lastSeconds = seconds;
    sum_.lastValue = value;
}

PassEnergy PowerAccumulator::result() const {
    PassEnergy energy;
    energy.meter = meter_;
    resultInto(energy);
    return energy;
}

void PowerAccumulator::resultInto(PassEnergy& energy) const {
    // The caller reuses the object, so figures of an earlier call must be cleared before any early
    // return.
    energy.status = PassEnergyStatus::unavailable;
    energy.joules.reset();
    energy.meanWatts.reset();
    energy.seconds = 0;
    if (sum_.reset) {
        energy.status = PassEnergyStatus::counterReset;
        return;
    }
    if (!sum_.firstSeconds) {
        energy.status =
            sum_.permissionDenied ? PassEnergyStatus::needsPermission : PassEnergyStatus::unavailable;
        return;
    }
    const double span = sum_.lastSeconds - *sum_.firstSeconds;
    // One accepted reading gives a span of 0; returning here also keeps the division below from a
    // zero divisor.
    if (span <= 0) {
        energy.status = PassEnergyStatus::tooFewReadings;
        return;
    }
    energy.seconds = span;
    // 30,000,000 uJ over 2 s is 30 J and 15 W.
    const double joules = sum_.microjoules / 1e6;
    energy.meanWatts = joules / span;
    // The mean holds for the span that was read, but the joules would miss the rest of the pass.
    if (sum_.ended || sum_.late) {
        energy.status = PassEnergyStatus::partial;
    } else {
        energy.status = PassEnergyStatus::measured;
        energy.joules = joules;
    }
}

}  // namespace tallyforge
