#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "probes/power_accumulator.h"
#include "probes/power_meters.h"

namespace tallyforge {

// Reads every power source while a pass runs: once when constructed (the start of the pass),
// then once per period on a thread of its own at a raised nice value, and once more in finish()
// (its end), each reading stamped with the monotonic time it was taken. Sampling faster than
// half a counter's wrap keeps every wrap countable. `meters` must outlive the sampler. Not
// copyable or movable; the thread ends by the time finish() or the destructor returns.
class PowerSampler {
public:
    explicit PowerSampler(const PowerMeters& meters,
                          std::chrono::milliseconds period = std::chrono::milliseconds(250));
    ~PowerSampler();
    PowerSampler(const PowerSampler&) = delete;
    PowerSampler& operator=(const PowerSampler&) = delete;
    PowerSampler(PowerSampler&&) = delete;
    PowerSampler& operator=(PowerSampler&&) = delete;

    // Takes the last reading, stops the thread and returns the pass's figures, one per source
    // in the order of `meters`. Later calls return the same figures.
    std::vector<PassEnergy> finish();

private:
    void sampleAll();
    void sampleLoop(const std::stop_token& stop);

    const PowerMeters& meters_;
    std::chrono::milliseconds period_;
    std::vector<PowerAccumulator> accumulators_;  // the thread's until it is joined
    std::vector<PassEnergy> figures_;
    bool finished_ = false;
    std::mutex mutex_;  // only for the interruptible sleep
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace tallyforge
