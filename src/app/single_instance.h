#pragma once

// One desktop app at a time: two would run their benchmarks together and spoil each other's
// figures. The first instance holds a lock in the shared runtime folder and listens on a local
// socket beside it; a second start asks it to come to the front and ends without a window of
// its own. Instances with different settings (another configuration folder) are apart.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/instance_lock.h"

class QLocalServer;

namespace tallyforge::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The names of the lock and the socket for the settings file `settingsFile`.
    static QString keyFor(const QString& settingsFile);

    // This process becomes the instance: the result listens for later starts and calls
    // `raise` for each. Otherwise (another holds the lock) it asks that one to come to the
    // front, and `message` says what happened for the user; an empty result then means "end
    // now". When the lock cannot be used at all (a refused folder), this process runs alone
    // without one and `message` says why.
    static std::unique_ptr<SingleInstance> claim(const QString& settingsFile, QString& message,
                                                 bool& anotherRunning);

    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    void setRaise(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    SingleInstance(InstanceLock lock, const QString& socketPath);
    void answer();

    InstanceLock lock_;
    QLocalServer* server_;
    std::function<void()> raise_;
};

// What the running instance answers a second start with.
inline constexpr const char* raisedReply = "raised";

}  // namespace tallyforge::app
