#include "cli/signal_watch.h"

#include <signal.h>

#include <cerrno>
#include <ctime>

namespace tallyforge::cli {

SignalWatch::SignalWatch(std::function<void(int)> onSignal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::jthread([set, onSignal = std::move(onSignal)](const std::stop_token& stop) {
        // Wakes a few times a second to notice the stop request without needing a signal.
        const timespec interval{0, 100'000'000};
        while (!stop.stop_requested()) {
            const int signal = sigtimedwait(&set, nullptr, &interval);
            if (signal > 0) onSignal(signal);
        }
    });
}

SignalWatch::~SignalWatch() {
    thread_.request_stop();
    thread_.join();
}

}  // namespace tallyforge::cli
