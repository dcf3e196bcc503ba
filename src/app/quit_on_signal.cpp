#include "app/quit_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <map>
#include <utility>

namespace tallyforge::app {
namespace {

std::atomic<int> signalPipe{-1};
// The handlers that were in place before, put back when the watch ends.
std::map<int, struct sigaction>& previousActions() {
    static std::map<int, struct sigaction> actions;
    return actions;
}

void onQuitSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const int fd = signalPipe.load();
    if (fd >= 0 && ::write(fd, &number, 1) < 0) {
        // full pipe: a quit is already waiting to be read
    }
    errno = saved;
}

}  // namespace

const std::vector<int>& quitSignals() {
    static const std::vector<int> asked{SIGTERM, SIGINT, SIGHUP};
    return asked;
}

QuitOnSignal::QuitOnSignal(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    signalPipe.store(pipe_[1]);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Back to the default once caught: a second signal ends a quit that does not finish.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : quitSignals()) {
        struct sigaction previous {};
        if (::sigaction(signal, &action, &previous) == 0) previousActions()[signal] = previous;
    }
}

QuitOnSignal::~QuitOnSignal() {
    for (const auto& [signal, previous] : previousActions()) ::sigaction(signal, &previous, nullptr);
    previousActions().clear();
    signalPipe.store(-1);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void QuitOnSignal::drain() {
    unsigned char numbers[16];
    bool any = false;
    while (::read(pipe_[0], numbers, sizeof numbers) > 0) any = true;
    if (any && quit_) quit_();
}

}  // namespace tallyforge::app
