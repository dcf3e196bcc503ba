#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "platform/runtime_directory.h"

namespace tallyforge::app {
namespace {

// Long enough for a first instance on a loaded machine; only a hung one makes a start wait this long.
constexpr int askTimeoutMs = 10000;

// Asks the instance listening at `socketPath` to come to the front; true once it says it did.
bool askToRaise(const QString& socketPath) {
    QElapsedTimer waited;
    waited.start();
    // The holder may still be starting: its lock comes before its socket.
    while (waited.elapsed() < askTimeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) {
            socket.write("raise\n");
            socket.flush();
            while (socket.state() == QLocalSocket::ConnectedState && !socket.canReadLine() &&
                   waited.elapsed() < askTimeoutMs)
                socket.waitForReadyRead(200);
            return socket.readLine().trimmed() == raisedReply;
        }
        QThread::msleep(100);
    }
    return false;
}

}  // namespace

QString SingleInstance::keyFor(const QString& settingsFile) {
    const QByteArray digest = QCryptographicHash::hash(settingsFile.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("app-") + QString::fromLatin1(digest.toHex().left(16));
}

SingleInstance::SingleInstance(InstanceLock lock, const QString& socketPath)
    : lock_(std::move(lock)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);  // left by an instance that crashed; we hold the lock
    server_->listen(socketPath);
    connect(server_, &QLocalServer::newConnection, this, [this] { answer(); });
}

SingleInstance::~SingleInstance() {
    server_->close();  // the socket file goes before the lock does
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            if (socket->readLine().trimmed() != "raise") {
                socket->disconnectFromServer();
                return;
            }
            if (raise_) raise_();
            socket->write(QByteArray(raisedReply) + '\n');
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& settingsFile, QString& message,
                                                      bool& anotherRunning) {
    anotherRunning = false;
    message.clear();
    const std::filesystem::path folder = sharedRuntimeDirectory();
    const QString key = keyFor(settingsFile);
    const std::string lockName = (key + QStringLiteral(".lock")).toStdString();
    // A socket's path holds at most 107 bytes, and the runtime folder can be deep (a temporary
    // directory outside a desktop session): the name stays short.
    const QString socketPath =
        QString::fromStdString((folder / (key + QStringLiteral(".s")).toStdString()).string());
    auto taken = InstanceLock::take(folder, lockName);
    if (!taken) {
        message = QStringLiteral("Tallyforge cannot tell whether it is already running (") +
                  QString::fromStdString(taken.error()) + QStringLiteral("); starting anyway.");
        return nullptr;
    }
    if (*taken) return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(**taken), socketPath));
    anotherRunning = true;
    if (askToRaise(socketPath)) {
        message = QStringLiteral("Tallyforge is already running: its window was brought to the front.");
    } else {
        const long pid = InstanceLock::holder(folder, lockName);
        message = QStringLiteral("Tallyforge is already running") +
                  (pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()) + QLatin1Char('.');
    }
    return nullptr;
}

}  // namespace tallyforge::app
