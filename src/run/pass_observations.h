#pragma once

#include <filesystem>
#include <optional>

namespace tallyforge {

// What a workload saw about its own conditions during one pass, told to whoever runs the pass.
// The pass's thread writes it; the store reads it after joining that thread.
struct PassObservations {
    // Share (0 to 1) of the storage test file resident in the page cache after its writes,
    // before the reads began.
    std::optional<double> testFileResidency;
};

// The observations of the pass running on this thread, or null when nobody records them.
PassObservations* currentPassObservations();

// Makes `observations` the current thread's for its lifetime (null: none).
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
};

// For a storage workload's test-file hook: measures `file`'s page-cache residency into the
// current pass, outside any timed span. Does nothing when no pass records.
void recordTestFileResidency(const std::filesystem::path& file);

}  // namespace tallyforge
