#include "app/CSingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShowAnswer = QByteArrayLiteral("ok\n");

QString InstanceFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/sonaverk-%1").arg(getuid());
    QDir().mkpath(folder);
    return folder;
}

} // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent) {
    const QString folder = InstanceFolder();
    socketPath_ = folder + QLatin1Char('/') + name;
    lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    // Held for the whole run: only a lock left by a process that no longer runs is stale.
    lock_->setStaleLockTime(0);
}

CSingleInstance::~CSingleInstance() {
    if (server_)
        server_->close();
}

bool CSingleInstance::TryBecomePrimary() {
    // Only a lock held by a running instance makes this start the second one; a lock that
    // cannot be made at all (runtime folder not writable) must not keep the program from
    // starting.
    if (!lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError)
        return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath_); // a socket left by a crashed instance
    server_->listen(socketPath_);
    connect(server_, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShowRequest) {
                emit ShowRequested();
                socket->write(kShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool CSingleInstance::SignalPrimary(int timeoutMs) {
    // The running instance may still be starting (lock taken, socket not yet listening).
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(static_cast<int>(
                std::min<qint64>(500, std::max<qint64>(1, deadline.remainingTime()))))) {
            socket.write(kShowRequest);
            socket.flush();
            while (!socket.canReadLine() && !deadline.hasExpired() &&
                   socket.state() == QLocalSocket::ConnectedState)
                socket.waitForReadyRead(100);
            return socket.canReadLine() && socket.readLine() == kShowAnswer;
        }
        QThread::msleep(50);
    }
    return false;
}
