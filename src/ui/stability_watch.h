#pragma once

// What the app keeps of a stability test beside the store: when it began, so the window can say
// how much time is left. It observes the store before any view does, so a view that reads it on
// a store change reads it up to date. Plain data, no widgets.

#include <optional>
#include <string>
#include <vector>

#include "platform/wall_time.h"
#include "run/benchmark_store.h"
#include "run/stability_verdict.h"

namespace tallyforge::ui {

enum class StabilityPhase {
    none,      // the last run was no stability test
    running,   // a test goes on
    finished,  // it completed: judged and kept
    stopped,   // it was stopped: the loops that ran are judged, the test is not kept
};

class StabilityWatch {
public:
    // The store outlives the watch.
    explicit StabilityWatch(BenchmarkStore& store);
    ~StabilityWatch();
    StabilityWatch(const StabilityWatch&) = delete;
    StabilityWatch& operator=(const StabilityWatch&) = delete;

    const BenchmarkStore& store() const { return store_; }
    StabilityPhase phase() const;
    // The test under way or the last one; null in phase none.
    const StabilityProgress* progress() const;

    // Seconds since the test began, by the store's clock tick.
    double elapsedSeconds() const;
    // What is left of a test by minutes (never below 0); none for a test by loops.
    std::optional<double> secondsLeft() const;

    // Peaks from the run's summary (none before it ends), throttle events over every loop.
    StabilityConditions conditions() const;
    // One verdict per benchmark, in the test's order; empty in phase none.
    std::vector<StabilityVerdict> verdicts() const;

private:
    void changed(StoreChange change);

    BenchmarkStore& store_;
    int token_ = 0;
    std::optional<WallTime> startedAt_;
};

// "Stability Test: Stable after 5 loops"; a stopped test says so and that it was not kept.
std::string stabilityTestLine(StabilityPhase phase, StabilityWord word, int loops);

}  // namespace tallyforge::ui
