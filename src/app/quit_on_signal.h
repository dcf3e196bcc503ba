#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QSocketNotifier;

namespace tallyforge::app {

// The signals that ask a desktop app to end (the session logging out, Ctrl-C in the terminal
// that started it, the terminal closing): SIGTERM, SIGINT, SIGHUP. Left to their default, they
// would end the process on the spot, with a benchmark's scratch files left on disk.
const std::vector<int>& quitSignals();

// Turns each of them into a call of `quit` on the event loop's thread, as the Quit menu item
// does. The handler only writes to a pipe the loop watches; after the first signal each one is
// back to its default, so a second one ends a quit that hangs. One per process; the previous
// handlers come back when it goes.
class QuitOnSignal final : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

    // Whether the handlers are in place (a pipe could be made).
    bool watching() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void()> quit_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tallyforge::app
