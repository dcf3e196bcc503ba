#include "run/timeline_sampler.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/clock.h"
#include "platform/file_descriptor.h"
#include "platform/thread_priority.h"

namespace tallyforge {
namespace {

// A sleep that a stop request cuts short: poll on an eventfd with a timeout, the eventfd
// written by the stop callback. Without an eventfd (descriptors exhausted) it sleeps in short
// steps and looks at the token between them.
class EventSleeper {
public:
    EventSleeper() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void sleepUntil(double untilSeconds, const std::stop_token& stop) const {
        const std::stop_callback wake(stop, [this] { signal(); });
        while (!stop.stop_requested()) {
            const double remaining = untilSeconds - monotonicSeconds();
            if (remaining <= 0) return;
            const double step = event_ ? remaining : std::min(remaining, 0.01);
            timespec timeout{};
            timeout.tv_sec = static_cast<time_t>(step);
            timeout.tv_nsec = static_cast<long>((step - std::floor(step)) * 1e9);
            if (event_) {
                pollfd wait{.fd = event_.get(), .events = POLLIN, .revents = 0};
                (void)::ppoll(&wait, 1, &timeout, nullptr);
            } else {
                (void)::nanosleep(&timeout, nullptr);
            }
        }
    }

private:
    void signal() const {
        if (!event_) return;
        const std::uint64_t one = 1;
        (void)!::write(event_.get(), &one, sizeof one);
    }

    FileDescriptor event_;
};

}  // namespace

TimelineTiming realTimelineTiming(std::chrono::milliseconds period) {
    auto sleeper = std::make_shared<EventSleeper>();
    return TimelineTiming{
        .now = [] { return monotonicSeconds(); },
        .sleepUntil = [sleeper](double until,
                                const std::stop_token& stop) { sleeper->sleepUntil(until, stop); },
        .period = period,
    };
}

TimelineSampler::TimelineSampler(TimelineSources sources, TimelineTiming timing)
    : timing_(std::move(timing)),
      recorder_(std::move(sources), std::chrono::duration<double>(timing_.period).count() / 4),
      start_(timing_.now()) {
    thread_ = std::jthread([this](const std::stop_token& stop) { sampleLoop(stop); });
}

TimelineSampler::~TimelineSampler() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

Timeline TimelineSampler::finish() {
    if (finished_) return *finished_;
    if (thread_.joinable()) {
        thread_.request_stop();  // wakes the sleep through its stop callback
        thread_.join();
    }
    recorder_.sample(timing_.now() - start_);
    finished_ = recorder_.timeline();
    return *finished_;
}

void TimelineSampler::sampleLoop(const std::stop_token& stop) {
    lowerCurrentThreadPriority(10);
    const double period = std::chrono::duration<double>(timing_.period).count();
    // The slots are start + k * period. After a late sample the next is the first slot still
    // ahead, so lateness never piles up into a burst of samples.
    double slot = 0;
    do {
        const double seconds = timing_.now() - start_;
        recorder_.sample(seconds);
        slot = std::max(slot + 1, std::floor(seconds / period) + 1);
        timing_.sleepUntil(start_ + slot * period, stop);
    } while (!stop.stop_requested());
}

}  // namespace tallyforge
