#include "probes/frequency_sampler.h"

#include <algorithm>

#include "platform/thread_priority.h"

namespace tallyforge {

FrequencySampler::FrequencySampler(std::vector<std::filesystem::path> files, std::chrono::milliseconds period)
    : files_(std::move(files)), period_(period) {
    if (files_.empty()) return;  // nothing to read: no thread at all
    thread_ = std::jthread([this](const std::stop_token& stop) { sampleLoop(stop); });
}

FrequencySampler::~FrequencySampler() {
    (void)finish();
}

std::optional<FrequencyRange> FrequencySampler::finish() {
    if (thread_.joinable()) {
        thread_.request_stop();  // wakes the sleep below through its stop callback
        thread_.join();
    }
    return range_;
}

void FrequencySampler::sampleLoop(const std::stop_token& stop) {
    lowerCurrentThreadPriority(10);
    // The first sample is taken even when the stop comes at once, so a short benchmark still
    // has one.
    do {
        if (const auto seen = readFrequencyRange(files_)) {
            if (!range_) {
                range_ = seen;
            } else {
                range_->lowMHz = std::min(range_->lowMHz, seen->lowMHz);
                range_->highMHz = std::max(range_->highMHz, seen->highMHz);
            }
        }
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, stop, period_, [] { return false; });
    } while (!stop.stop_requested());
}

}  // namespace tallyforge
