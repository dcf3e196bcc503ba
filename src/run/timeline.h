#pragma once

// One pass's readings over time. TimelineSampler (run/timeline_sampler.h) writes one per pass on
// its own thread; after the pass the store hands it, read-only, to the run report (JSON), the
// runner's CSV, the held-pace rule (run/held_pace.h) and the timeline view. Plain values, no Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallyforge {

// One reading. Every channel is absent where the machine has no source for it, or where it has
// no interval to speak of yet (the first sample has no rate, busy share or steal): never zero,
// never estimated.
struct TimelineSample {
    double seconds = 0;                  // real time since the pass start, as measured
    std::optional<double> rate;          // the benchmark's own work per second over the interval before
    std::optional<double> clockMeanMHz;  // over the processors this process may use
    std::optional<double> clockMinMHz;
    std::optional<double> clockMaxMHz;
    std::optional<double> cpuCelsius;
    std::optional<double> gpuCelsius;
    std::optional<double> watts;
    std::optional<double> busyPercent;   // of the machine, taken by other processes
    std::optional<double> stealPercent;  // of the machine, taken by the hypervisor
    friend bool operator==(const TimelineSample&, const TimelineSample&) = default;
};

struct Timeline {
    std::string unit;                     // the rate's unit: "units/s", "MB/s", "FPS", ...
    std::vector<TimelineSample> samples;  // in time order
    friend bool operator==(const Timeline&, const Timeline&) = default;
};

// A workload's running total of work at one moment, in the counter's own steps (items, bytes,
// frames); absent where the counter could not be read.
struct RunningTotal {
    double seconds = 0;
    std::optional<double> count;
};

// The rate over each interval between successive totals, in the benchmark's unit: the count
// moved times `unitsPerCount` (1e-6 for bytes shown as MB/s) over the seconds elapsed. The first
// has no interval and is absent; so is any interval whose ends are absent, whose time did not
// advance, or whose count went backwards. One result per total. The one place where a count
// becomes a rate, so no workload does that arithmetic itself.
std::vector<std::optional<double>> ratesPerInterval(std::span<const RunningTotal> totals,
                                                    double unitsPerCount = 1.0);

}  // namespace tallyforge
