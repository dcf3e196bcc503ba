#pragma once

// Whether a benchmark held its pace: the rate of the last third of its timeline against the
// first third, and below 0.90 a note that says so with what the timeline shows beside it. The
// store will work it out for every finished result from its timeline and add the note to the
// result's notes; the runner's run table shows the ratio where it is below the limit. Pure.

#include <optional>
#include <string>
#include <string_view>

#include "model/benchmark_id.h"
#include "run/timeline.h"

namespace tallyforge {

struct HeldPaceLimits {
    double ratio = 0.90;           // below this the benchmark did not hold its pace
    double busyRisePoints = 10.0;  // other processes' share rose by this many points or more
    double clockFallShare = 0.95;  // the clock's last third at or below this share of its first
    double hotCelsius = 85.0;      // the CPU this hot or hotter in the last third
};

inline constexpr HeldPaceLimits kHeldPaceLimits{};

struct HeldPace {
    double ratio = 1.0;  // last third's rate over the first third's
    // Below the limit: the moment the rate stepped down (the start of the first slower stretch,
    // where splitting the rates in two parts them best) and the note.
    std::optional<double> fallSeconds;
    std::optional<std::string> note;
};

// Whether the rule says anything of `id`: not of the sequential storage tests, whose timed span
// writes the file first (its flush at the end) and reads it back after, so their first and last
// thirds are different work at different rates whatever the machine does.
bool heldPaceApplies(BenchmarkID id);

// Absent when the timeline has no rate in its first or last third. `benchmark` is the title
// the note starts with ("CPU Multi-Core").
std::optional<HeldPace> heldPace(std::string_view benchmark, const Timeline& timeline,
                                 const HeldPaceLimits& limits = kHeldPaceLimits);

}  // namespace tallyforge
