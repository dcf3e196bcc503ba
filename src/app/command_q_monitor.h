#pragma once

#include <QObject>
#include <functional>

namespace tallyforge::app {

// Ctrl-Q with Ctrl down and Alt and Meta up; Shift does not matter. `key` is the key's own
// symbol (Qt::Key), whatever modifiers are held.
bool isQuitKey(int key, Qt::KeyboardModifiers modifiers);

// The application's key monitor: an event filter on the application that quits on Ctrl-Q
// (calling `quit`) and swallows that key; every other event passes through. Installed on
// construction, removed on destruction.
class CommandQMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandQMonitor)
public:
    explicit CommandQMonitor(std::function<void()> quit, QObject* parent = nullptr);
    ~CommandQMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> quit_;
};

}  // namespace tallyforge::app
