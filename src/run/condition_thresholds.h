#pragma once

#include <cstdint>

namespace tallyforge {

// Every limit by which conditions turn into notes, and by which a comparison calls a change
// real, in one place.
struct ConditionThresholds {
    // Steal, or CPU time of other processes, above this share of the machine during a
    // benchmark: a busy host lowers results and spreads them.
    double busyPercent = 5.0;
    // At least this much of a storage test file in the page cache after its writes: its reads
    // come mostly from memory and say little about the drive.
    double cachedPercent = 50.0;
    // This many throttle events or more during a benchmark: the CPU was held below its speed.
    std::uint64_t throttleEvents = 1;
    // Swap in use at the start above this: pages may be swapped back in during memory tests.
    std::int64_t swapUsedBytes = 256LL << 20;
    // Two runs whose contention differs by at least this many points of the machine are named
    // as differing in contention (and one of them above busyPercent).
    double contentionDifferencePercent = 5.0;
    // A change is a verdict only with at least this many passes on both sides ...
    int minimumPasses = 3;
    // ... when Welch's t-test puts the chance of a difference this large between two equal
    // machines below this (two-sided) ...
    double significance = 0.05;
    // ... and the change is larger than the larger of the two sides' spreads (max - min over the
    // median, in percent) times this.
    double spreadFactor = 1.0;
};

inline constexpr ConditionThresholds kConditionThresholds{};

}  // namespace tallyforge
