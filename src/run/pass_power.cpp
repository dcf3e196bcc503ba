/*
 * Reads the power meters for one pass in two phases: a PowerSampler runs from construction until
 * spanBeginning, then each sampleWatts call reads every meter once. A reading goes into the span's
 * totals and, from the second call on, also into a two-reading interval that yields the returned
 * watts. finish picks which phase's figures stand for the pass; the two are never added together.
 */
#include "run/pass_power.h"

#include <utility>

#include "platform/clock.h"
#include "probes/power_per_watt.h"

namespace tallyforge {

PassPower::PassPower(std::shared_ptr<const PowerMeters> meters, std::chrono::milliseconds period)
    : meters_(std::move(meters)), wholePass_(std::make_unique<PowerSampler>(*meters_, period)) {
    // Index i means the same meter in all of these vectors, so they are filled in meter order.
    span_.reserve(meters_->size());
    step_.reserve(meters_->size());
    interval_.reserve(meters_->size());
    for (const auto& meter : *meters_) {
        span_.emplace_back(meter->info());
        step_.emplace_back(meter->info());
        interval_.emplace_back().meter = meter->info();
    }
    last_.assign(meters_->size(), unexpected(PowerUnavailable::absent));
    lastSeconds_.assign(meters_->size(), 0);
}

PassPower::~PassPower() = default;

void PassPower::spanBeginning() {
    if (spanBegan_) return;
    spanBegan_ = true;
    if (wholePass_) beforeSpan_ = wholePass_->finish();
    wholePass_.reset();
}

std::optional<double> PassPower::sampleWatts() {
    for (std::size_t i = 0; i < meters_->size(); ++i) {
        // Stamped at the middle of the read, as PowerSampler stamps its readings.
        const double before = monotonicSeconds();
        const PowerReading reading = (*meters_)[i]->read();
        // A read that starts at 10.000 s and returns at 10.004 s is stamped 10.002 s.
        const double seconds = (before + monotonicSeconds()) / 2;
        span_[i].add(seconds, reading);
        if (spanRead_) {
            // The same arithmetic as the pass's, over two readings: wraps and resets alike.
            step_[i].restart();
            step_[i].add(lastSeconds_[i], last_[i]);
            step_[i].add(seconds, reading);
            step_[i].resultInto(interval_[i]);
        }
        last_[i] = reading;
        lastSeconds_[i] = seconds;
    }
    const bool interval = spanRead_;
    // Set only after the loop, so the first call skips the interval step for every meter, not just
    // the first one.
    spanRead_ = true;
    if (!interval) return std::nullopt;
    const auto power = basisPower(interval_);
    if (!power) return std::nullopt;
    return power->watts;
}

std::vector<PassEnergy> PassPower::finish() {
    if (!spanBegan_) {
        std::vector<PassEnergy> figures = wholePass_ ? wholePass_->finish() : std::vector<PassEnergy>{};
        wholePass_.reset();
        return figures;
    }
    if (!spanRead_) return beforeSpan_;
    std::vector<PassEnergy> figures;
    figures.reserve(span_.size());
    for (const PowerAccumulator& accumulator : span_) figures.push_back(accumulator.result());
    return figures;
}

}  // namespace tallyforge
