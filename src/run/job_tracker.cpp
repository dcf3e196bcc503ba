/*
 * Runs at most one background job at a time and numbers jobs from a counter that only grows, so a
 * late result cannot be mistaken for the current job's.
 */
#include "run/job_tracker.h"

#include <utility>

#include "platform/check.h"

namespace tallyforge {

JobTracker::~JobTracker() {
    stopAndWait();
}

std::uint64_t JobTracker::begin() {
    requireThat(!busy(), "JobTracker", "a job began while another was in flight");
    current_ = ++counter_;
    return *current_;
}

std::uint64_t JobTracker::start(Work work) {
    const std::uint64_t number = begin();
    thread_ = std::jthread(
        [work = std::move(work), number](std::stop_token stop) { work(std::move(stop), number); });
    return number;
}

bool JobTracker::finish(std::uint64_t number) {
    // Checked before the join, so a stale number returns at once without waiting for the current
    // job's thread.
    if (current_ != number) return false;
    if (thread_.joinable()) thread_.join();
    current_.reset();
    return true;
}

void JobTracker::requestStop() {
    if (thread_.joinable()) thread_.request_stop();
}

void JobTracker::stopAndWait() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    current_.reset();
}

}  // namespace tallyforge
