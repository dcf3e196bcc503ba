#include "probes/power_sampler.h"

#include "platform/clock.h"
#include "platform/thread_priority.h"

namespace tallyforge {

PowerSampler::PowerSampler(const PowerMeters& meters, std::chrono::milliseconds period)
    : meters_(meters), period_(period) {
    accumulators_.reserve(meters_.size());
    for (const auto& meter : meters_) accumulators_.emplace_back(meter->info());
    if (meters_.empty()) return;  // nothing to read: no thread at all
    sampleAll();
    thread_ = std::jthread([this](const std::stop_token& stop) { sampleLoop(stop); });
}

PowerSampler::~PowerSampler() {
    (void)finish();
}

std::vector<PassEnergy> PowerSampler::finish() {
    if (finished_) return figures_;
    finished_ = true;
    if (thread_.joinable()) {
        thread_.request_stop();  // wakes the sleep below through its stop callback
        thread_.join();
    }
    if (!meters_.empty()) sampleAll();
    figures_.reserve(accumulators_.size());
    for (const PowerAccumulator& accumulator : accumulators_) figures_.push_back(accumulator.result());
    return figures_;
}

void PowerSampler::sampleAll() {
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        // Stamped at the middle of the read: a thread at a raised nice value may be put aside
        // between the read and a clock read after it, which would move the reading's time.
        const double before = monotonicSeconds();
        const PowerReading reading = meters_[i]->read();
        accumulators_[i].add((before + monotonicSeconds()) / 2, reading);
    }
}

void PowerSampler::sampleLoop(const std::stop_token& stop) {
    lowerCurrentThreadPriority(10);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, stop, period_, [] { return false; }) || stop.stop_requested()) return;
        }
        sampleAll();
    }
}

}  // namespace tallyforge
