#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

namespace tallyforge {

// The background jobs of one kind (the passes of a run, the temperature readings), at most one in
// flight: its thread, and the number that tells its result from a superseded job's. A job hands
// its result back as a step on the owner's thread, carrying its number; finish() takes it there.
// Used from the owner's thread only.
class JobTracker {
public:
    using Work = std::function<void(std::stop_token stop, std::uint64_t number)>;

    JobTracker() = default;
    // stopAndWait().
    ~JobTracker();
    JobTracker(const JobTracker&) = delete;
    JobTracker& operator=(const JobTracker&) = delete;
    JobTracker(JobTracker&&) = delete;
    JobTracker& operator=(JobTracker&&) = delete;

    // A job is in flight: started, and its result not yet finished.
    bool busy() const { return current_.has_value(); }

    // A job done elsewhere (no thread of its own), whose result comes back by its number.
    // Only when not busy. Returns the job's number.
    std::uint64_t begin();
    // A job on a thread of its own: `work` gets the thread's stop token and the job's number.
    // Only when not busy. Returns the job's number.
    std::uint64_t start(Work work);

    // A result carrying `number`: true when it is the job in flight's, which then ends (its
    // thread has handed the result over and is returning; it is joined here). False for any other
    // number: the result is the superseded job's, or one that came twice, and is dropped.
    bool finish(std::uint64_t number);

    // Asks the job in flight to stop (its thread's stop token). Its result still comes back.
    void requestStop();
    // Asks the job in flight to stop and waits for its thread; the job is forgotten, so its result
    // is dropped. For an owner going away, before anything the job uses dies.
    void stopAndWait();

private:
    std::uint64_t counter_ = 0;
    std::optional<std::uint64_t> current_;
    std::jthread thread_;
};

}  // namespace tallyforge
