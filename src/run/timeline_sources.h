#pragma once

// What a timeline samples, as plain functions, so the sampler knows nothing of workloads or
// sysfs. The pass fills them in before its timed span: the rate from the workload's counters
// board (relaxed loads of what each worker stores alone), the clock from probes/cpu_clock.h,
// the temperatures from the hwmon sources, the watts from the pass's power readings (run/pass_power.h), the
// CPU times from /proc/stat and /proc/self/stat (ConditionsProbe). Each is called on the
// sampler's thread only, must return quickly, and must never lock or wait for a worker. An
// empty function is a channel the machine does not have.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "probes/conditions_probe.h"
#include "probes/cpu_clock.h"

namespace tallyforge {

// The machine's CPU times and this process's own share of them, read together.
struct CPUTimesReading {
    MachineCPUTimes machine;
    std::uint64_t processTicks = 0;
};

struct TimelineSources {
    std::string unit;  // the rate's unit
    // The workload's running total, in its own steps; the rate is its change per second times
    // unitsPerCount (1e-6 for bytes in MB/s).
    std::function<std::optional<double>()> runningTotal;
    double unitsPerCount = 1.0;
    std::function<std::optional<CPUClockReading>()> clock;
    std::function<std::optional<double>()> cpuCelsius;
    std::function<std::optional<double>()> gpuCelsius;
    std::function<std::optional<double>()> watts;
    std::function<std::optional<CPUTimesReading>()> cpuTimes;
};

}  // namespace tallyforge
