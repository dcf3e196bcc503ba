#pragma once

// The durations of a pass's short units of work (a 4 KiB I/O, a frame), one histogram per worker
// and series, so that a worker records without a lock, a shared write or an allocation. A
// workload opens its series before its timed span; the pass's thread hands them to whoever runs
// the pass, who reads them once that thread has been joined.

#include <cmath>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/latency_histogram.h"

namespace tallyforge {

// How a series is read back: I/O latencies get p99.9 beside p50 and p99, frames that were shown
// on a screen get their "1 % low" frame rate.
enum class UnitTimingKind { latency, frame, shownFrame };

struct UnitTimingSeries {
    std::string name;  // "read", "write", "frame"
    UnitTimingKind kind = UnitTimingKind::frame;
    std::vector<LatencyHistogram> perWorker;
};

class UnitTimings {
public:
    // Outside any timed span: `workers` histograms (at least one) of series `name`, one per
    // worker, valid until the next open() of the same name. A series opened again by a later loop
    // of the same pass keeps what the earlier ones recorded.
    std::span<LatencyHistogram> open(std::string_view name, UnitTimingKind kind, int workers);

    // In the order they were first opened.
    const std::deque<UnitTimingSeries>& series() const noexcept { return series_; }
    bool empty() const noexcept { return series_.empty(); }

private:
    std::deque<UnitTimingSeries> series_;  // a deque: opening one series moves no other
};

// The timings of the pass running on this thread, or null when nobody keeps them.
UnitTimings* currentUnitTimings() noexcept;

// The current thread's series `name` for `workers` workers, or an empty span when its pass keeps
// no timings: the loops then record nothing.
std::span<LatencyHistogram> openUnitTimings(std::string_view name, UnitTimingKind kind, int workers);

// The one histogram of a series with a single worker, or null when the pass keeps no timings.
LatencyHistogram* openUnitTiming(std::string_view name, UnitTimingKind kind);

// Makes `timings` the current thread's for its lifetime (null: none), restoring the one before.
class UnitTimingsScope {
public:
    explicit UnitTimingsScope(UnitTimings* timings) noexcept;
    ~UnitTimingsScope();
    UnitTimingsScope(const UnitTimingsScope&) = delete;
    UnitTimingsScope& operator=(const UnitTimingsScope&) = delete;
    UnitTimingsScope(UnitTimingsScope&&) = delete;
    UnitTimingsScope& operator=(UnitTimingsScope&&) = delete;

private:
    UnitTimings* previous_;
};

// Nanoseconds between two readings of a clock in seconds; nothing below zero (a clock that
// went back by a rounding step).
inline std::uint64_t elapsedNanoseconds(double from, double to) noexcept {
    const double span = (to - from) * 1e9;
    return span > 0 ? static_cast<std::uint64_t>(std::llround(span)) : 0;
}

}  // namespace tallyforge
