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
    if (ended_ || reset_) return;
    if (!reading) {
        if (reading.error() == PowerUnavailable::needsPermission) permissionDenied_ = true;
        if (firstSeconds_) {
            ended_ = true;
        } else {
            late_ = true;
        }
        return;
    }
    const std::uint64_t value = *reading;
    if (!firstSeconds_) {
        firstSeconds_ = seconds;
        lastSeconds_ = seconds;
        lastValue_ = value;
        return;
    }
    if (seconds <= lastSeconds_) return;
    if (meter_.quantity == PowerQuantity::energy) {
        std::uint64_t step = 0;
        if (value >= lastValue_) {
            step = value - lastValue_;
        } else if (const auto modulus = meter_.counterModulus;
                   modulus && lastValue_ < *modulus && value < *modulus &&
                   *modulus - lastValue_ + value <= *modulus / 2) {
            step = *modulus - lastValue_ + value;
        } else {
            reset_ = true;
            return;
        }
        microjoules_ += static_cast<double>(step);
    } else {
        // uW x s = uJ
        microjoules_ +=
            (static_cast<double>(lastValue_) + static_cast<double>(value)) / 2 * (seconds - lastSeconds_);
    }
    lastSeconds_ = seconds;
    lastValue_ = value;
}

PassEnergy PowerAccumulator::result() const {
    PassEnergy energy;
    energy.meter = meter_;
    if (reset_) {
        energy.status = PassEnergyStatus::counterReset;
        return energy;
    }
    if (!firstSeconds_) {
        energy.status = permissionDenied_ ? PassEnergyStatus::needsPermission : PassEnergyStatus::unavailable;
        return energy;
    }
    const double span = lastSeconds_ - *firstSeconds_;
    if (span <= 0) {
        energy.status = PassEnergyStatus::tooFewReadings;
        return energy;
    }
    energy.seconds = span;
    const double joules = microjoules_ / 1e6;
    energy.meanWatts = joules / span;
    if (ended_ || late_) {
        energy.status = PassEnergyStatus::partial;
    } else {
        energy.status = PassEnergyStatus::measured;
        energy.joules = joules;
    }
    return energy;
}

}  // namespace tallyforge
