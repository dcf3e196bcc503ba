/*
 * Holds posted steps and timers behind one mutex and runs them on whichever thread calls
 * runPosted() and fireOneDue(). An owning loop typically drains the steps, fires due timers, asks
 * nextDue() how long it may sleep and then blocks in waitForWork(). Callbacks run with the mutex
 * released, so they may post, start or cancel timers themselves. A timer lives as long as its
 * handle, or until it fires if it is one-shot.
 */
#include "platform/timer_queue.h"

#include <utility>

namespace tallyforge {

class TimerQueue::Handle final : public Timer {
public:
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(std::weak_ptr<TimerQueue*> queue, std::uint64_t id) : queue_(std::move(queue)), id_(id) {}
    ~Handle() override {
        if (auto queue = queue_.lock()) (*queue)->cancel(id_);
    }

private:
    std::weak_ptr<TimerQueue*> queue_;
    std::uint64_t id_;
};

TimerQueue::TimerQueue(std::function<Instant()> now)
    : now_(std::move(now)), self_(std::make_shared<TimerQueue*>(this)) {}

TimerQueue::~TimerQueue() = default;

void TimerQueue::post(std::function<void()> step) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(step));
    }
    wakeup_.notify_all();
}

TimerHandle TimerQueue::startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) {
    std::lock_guard lock(mutex_);
    const auto id = nextID_++;
    // now_ is called with the mutex held, so it must not call back into this queue.
    timers_.emplace(id, Entry{now_() + period, period, true, std::move(tick)});
    return std::make_unique<Handle>(self_, id);
}

TimerHandle TimerQueue::startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    const auto id = nextID_++;
    timers_.emplace(id, Entry{now_() + delay, delay, false, std::move(fire)});
    return std::make_unique<Handle>(self_, id);
}

void TimerQueue::cancel(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // Erasing an id that is gone does nothing, so the handle of a fired one-shot timer can still
    // be destroyed normally.
    timers_.erase(id);
}

int TimerQueue::runPosted() {
    int ran = 0;
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return ran;
            // Taken off the queue under the lock but run after it is released; a step that posts
            // would otherwise deadlock.
            step = std::move(posted_.front());
            posted_.pop_front();
        }
        step();
        ++ran;
    }
}

bool TimerQueue::fireOneDue(Instant now) {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        // Earliest due first; equal due times fire in creation order.
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Ids ascend in the map and the comparison is strict, so the older timer wins a tie.
            if (earliest == timers_.end() || it->second.due < earliest->second.due) earliest = it;
        }
        if (earliest == timers_.end() || earliest->second.due > now) return false;
        Entry& entry = earliest->second;
        if (entry.repeating) {
            callback = entry.callback;  // the timer may be cancelled from inside its own tick
            // Counting from the old due time rather than from `now` prevents drift. With period 10
            // and due 20, firing at 23 gives 30; firing at 47 also gives 30, which is past, so the
            // next tick is due at 57.
            entry.due += entry.period;
            if (entry.due <= now) entry.due = now + entry.period;  // a late loop skips missed ticks
        } else {
            callback = std::move(entry.callback);
            timers_.erase(earliest);
        }
    }
    callback();
    return true;
}

std::optional<TimerQueue::Instant> TimerQueue::nextDue() const {
    std::lock_guard lock(mutex_);
    std::optional<Instant> earliest;
    for (const auto& [id, entry] : timers_) {
        if (!earliest || entry.due < *earliest) earliest = entry.due;
    }
    return earliest;
}

void TimerQueue::waitForWork(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    // The flag makes a wake() that came before the wait count, and the predicate absorbs spurious
    // wakeups.
    const auto ready = [this] { return !posted_.empty() || woken_; };
    if (deadline) {
        wakeup_.wait_until(lock, *deadline, ready);
    } else {
        wakeup_.wait(lock, ready);
    }
    // Cleared whatever ended the wait, so one wake() ends at most one wait; the caller has to
    // check for itself what there is to do.
    woken_ = false;
}

void TimerQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakeup_.notify_all();
}

int TimerQueue::activeTimerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(timers_.size());
}

}  // namespace tallyforge
