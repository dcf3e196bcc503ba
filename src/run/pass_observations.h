#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/counters_board.h"
#include "platform/unit_timings.h"
#include "run/pass_timeline.h"

namespace tallyforge {

// What a workload saw about its own conditions during one pass, told to whoever runs the pass.
// The pass's thread writes it; the store reads it after joining that thread.
struct PassObservations {
    // Share (0 to 1) of the storage test file resident in the page cache after its writes,
    // before the reads began.
    std::optional<double> testFileResidency;
    // The work done so far by the pass's timed loops, readable from any thread while the pass
    // runs (a sampler holds its own reference, so the board outlives the pass if need be).
    std::shared_ptr<CountersBoard> counters = std::make_shared<CountersBoard>();
    // The durations of the pass's short units of work, one histogram per worker and series;
    // shared like the board, for a scene that draws on after its pass ended.
    std::shared_ptr<UnitTimings> timings = std::make_shared<UnitTimings>();
    // Sampled over the pass's first timed span where someone wants it; null otherwise.
    std::unique_ptr<PassTimeline> timeline;
};

// The observations of the pass running on this thread, or null when nobody records them.
PassObservations* currentPassObservations();

// Makes `observations` the current thread's for its lifetime (null: none), and its counters
// board and timings the ones the thread's timed loops write.
class PassObservationScope {
public:
    explicit PassObservationScope(PassObservations* observations);
    ~PassObservationScope();
    PassObservationScope(const PassObservationScope&) = delete;
    PassObservationScope& operator=(const PassObservationScope&) = delete;
    PassObservationScope(PassObservationScope&&) = delete;
    PassObservationScope& operator=(PassObservationScope&&) = delete;

private:
    PassObservations* previous_;
    CountersBoardScope board_;
    UnitTimingsScope timings_;
};

// For a storage workload's test-file hook: measures `file`'s page-cache residency into the
// current pass, outside any timed span. Does nothing when no pass records.
void recordTestFileResidency(const std::filesystem::path& file);

}  // namespace tallyforge
