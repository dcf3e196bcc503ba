#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "probes/conditions_probe.h"

namespace tallyforge {

// The lowest and highest CPU frequency seen while a benchmark runs, read on one thread of its
// own at a raised nice value: once at start and then once per period, so a sample never
// overlaps the next and never competes with the measurement. Not copyable or movable; the
// thread ends by the time finish() or the destructor returns.
class FrequencySampler {
public:
    explicit FrequencySampler(std::vector<std::filesystem::path> files,
                              std::chrono::milliseconds period = std::chrono::seconds(1));
    ~FrequencySampler();
    FrequencySampler(const FrequencySampler&) = delete;
    FrequencySampler& operator=(const FrequencySampler&) = delete;
    FrequencySampler(FrequencySampler&&) = delete;
    FrequencySampler& operator=(FrequencySampler&&) = delete;

    // Stops the thread and returns the range seen; absent when no file could be read.
    // Later calls return the same range.
    std::optional<FrequencyRange> finish();

private:
    void sampleLoop(const std::stop_token& stop);

    std::vector<std::filesystem::path> files_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;  // only for the interruptible sleep
    std::condition_variable_any wake_;
    std::optional<FrequencyRange> range_;  // written by the thread, read after it is joined
    std::jthread thread_;
};

}  // namespace tallyforge
