#pragma once

#include <functional>
#include <thread>

namespace tallyforge::cli {

// Turns SIGINT and SIGTERM into a call of `onSignal` on a thread of its own. Construct it
// before any other thread exists: it blocks both signals for the process (new threads inherit
// the mask), so no other thread is ever interrupted by them.
class SignalWatch {
public:
    explicit SignalWatch(std::function<void(int signal)> onSignal);
    ~SignalWatch();  // stops watching and joins its thread
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    std::jthread thread_;
};

}  // namespace tallyforge::cli
