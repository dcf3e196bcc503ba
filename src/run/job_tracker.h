#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/scheduler.h"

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

// Jobs run one after another on one thread of their own (reads of the history, writes of runs),
// each result handed back as a step on the owner's thread through one guarded post: it reaches
// its owner only while the queue lives, and, for a job of a kind, only while no newer job of that
// kind was queued (a benchmark chosen again, two other runs chosen). The owner's thread never
// waits for a job, except when the queue goes away. Posted from the owner's thread only.
class JobQueue {
public:
    // What the queue does with the jobs still queued when it goes away.
    enum class AtEnd {
        drop,    // forget them (reads whose results nobody would see)
        finish,  // run them first (writes that keep something)
    };
    // A kind of job whose results supersede each other.
    using Kind = int;

    // The owner's thread is `owner`'s loop; `owner` outlives the queue.
    explicit JobQueue(Scheduler& owner, AtEnd atEnd = AtEnd::drop);
    // Waits for the job in flight (and, with AtEnd::finish, the queued ones); no result is handed
    // back after this, not even one already posted.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;
    JobQueue(JobQueue&&) = delete;
    JobQueue& operator=(JobQueue&&) = delete;

    // `work` on the queue's thread after every job queued before it; `deliver` with its result
    // on the owner's thread.
    template <class Result>
    void post(std::function<Result()> work, std::function<void(Result)> deliver) {
        enqueue(std::nullopt, std::move(work), std::move(deliver));
    }
    // The same for a job of `kind`: its result is dropped when a newer job of `kind` was posted
    // before it came back.
    template <class Result>
    void postLatest(Kind kind, std::function<Result()> work, std::function<void(Result)> deliver) {
        enqueue(kind, std::move(work), std::move(deliver));
    }

    // Drops the result of the job of `kind` in flight or queued, if any (nothing needs it now).
    void supersede(Kind kind) { ++numbers_->latest[kind]; }

private:
    struct Numbers {
        std::map<Kind, std::uint64_t> latest;  // the newest job of each kind; owner's thread only
    };

    template <class Result>
    void enqueue(std::optional<Kind> kind, std::function<Result()> work,
                 std::function<void(Result)> deliver) {
        std::uint64_t number = 0;
        if (kind) number = ++numbers_->latest[*kind];
        std::weak_ptr<Numbers> alive = numbers_;
        Scheduler* owner = &owner_;
        push([work = std::move(work), deliver = std::move(deliver), alive, owner, kind, number]() {
            auto result = std::make_shared<Result>(work());
            owner->post([deliver, alive, kind, number, result] {
                if (!isCurrent(alive, kind, number)) return;
                deliver(std::move(*result));
            });
        });
    }
    // The one guard every result passes on the owner's thread.
    static bool isCurrent(const std::weak_ptr<Numbers>& alive, std::optional<Kind> kind,
                          std::uint64_t number);
    void push(std::function<void()> job);

    Scheduler& owner_;
    const AtEnd atEnd_;
    std::shared_ptr<Numbers> numbers_ = std::make_shared<Numbers>();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // started with the first job
};

}  // namespace tallyforge
