/*
 * Numbers background jobs so that a late result can be told from the current one, in two forms.
 * JobTracker holds a single job, which ends when its number comes back through finish(). JobQueue
 * runs many on one lazily started thread and checks each result against shared numbers on the
 * owner's thread before it is delivered.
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
    // An empty current_ equals no number, so a result arriving after stopAndWait() is refused
    // here, before any join.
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

JobQueue::JobQueue(Scheduler& owner, AtEnd atEnd) : owner_(owner), atEnd_(atEnd) {}

JobQueue::~JobQueue() {
    numbers_.reset();  // results already posted find no owner
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (atEnd_ == AtEnd::drop) jobs_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool JobQueue::isCurrent(const std::weak_ptr<Numbers>& alive, std::optional<Kind> kind,
                         std::uint64_t number) {
    const auto numbers = alive.lock();
    if (!numbers) return false;
    return !kind || numbers->latest[*kind] == number;
}

void JobQueue::push(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    // Later pushes stop here: the first job's thread serves them all until the destructor.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // With AtEnd::drop the destructor has emptied the queue; with AtEnd::finish the loop
            // gets here only after running what was left.
            if (jobs_.empty()) return;  // stopping, and nothing left to finish
            auto next = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocked while the job runs, so push() never waits for it.
            lock.unlock();
            next();
            lock.lock();
        }
    });
}

}  // namespace tallyforge
