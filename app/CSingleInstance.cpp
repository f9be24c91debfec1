/*
 * Decides by a lock file which process is the primary one and carries short requests to it over a
 * local socket. The constructor derives both paths from one name, so processes using the same name
 * meet at the same place. TryBecomePrimary takes the lock before it opens the server;
 * OnNewConnection then reads one request per connection and sends back what Answer makes of it.
 * SendRequest is the other end, used by a process that did not become primary.
 */
#include "app/CSingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

const QString kShowRequest = QStringLiteral("show");
const QByteArray kOk = QByteArrayLiteral("ok");
const QByteArray kUnknown = QByteArrayLiteral("unknown\n");
constexpr qint64 kMaxLineBytes = 256; // requests are single words

QString InstanceFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The user id keeps the users of a shared temporary folder apart: id 1000 gets a folder ending
    // in "sonaverk-1000".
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
    // The lock is released only after this body, when lock_ is destroyed, so the server is closed
    // before another process can become primary.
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
    // Has to stay behind the lock test: done earlier, it would remove the socket of an instance
    // that is still running.
    QLocalServer::removeServer(socketPath_); // a socket left by a crashed instance
    server_->listen(socketPath_);
    connect(server_, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

bool CSingleInstance::PrimaryRunning() const {
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!lock_->getLockInfo(&pid, &hostName, &appName) || pid <= 0) {
        return false;
    }
    // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists
    // but may not be signalled. The own pid is left out, so the primary does not report itself.
    return pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces: "sh" waits here, and the later "ow\n" completes the
            // line. Without a line end it is cut off beyond 256 bytes.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLineBytes)
                    socket->disconnectFromServer();
                return;
            }
            socket->write(Answer(socket->readLine(kMaxLineBytes)));
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

QByteArray CSingleInstance::Answer(const QByteArray& requestLine) {
    const QString request = QString::fromUtf8(requestLine).trimmed();
    if (request == kShowRequest) {
        emit ShowRequested();
        return kOk + '\n';
    }
    const std::optional<QString> text = handler_ ? handler_(request) : std::nullopt;
    if (!text)
        return kUnknown;
    // An empty text gives "ok\n" and the text "12" gives "ok 12\n"; SendRequest turns these back
    // into "" and "12".
    return text->isEmpty() ? kOk + '\n' : kOk + ' ' + text->toUtf8() + '\n';
}

bool CSingleInstance::SignalPrimary(int timeoutMs) {
    return SendRequest(kShowRequest, timeoutMs).has_value();
}

std::optional<QString> CSingleInstance::SendRequest(const QString& request, int timeoutMs) {
    // The running instance may still be starting (lock taken, socket not yet listening).
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        // Each attempt waits 1 to 500 ms, within the time left: with 200 ms remaining it waits at
        // most 200. Only a failed connection is retried; once connected, the request is sent a
        // single time.
        if (socket.waitForConnected(static_cast<int>(
                std::min<qint64>(500, std::max<qint64>(1, deadline.remainingTime()))))) {
            socket.write(request.toUtf8() + '\n');
            socket.flush();
            while (!socket.canReadLine() && !deadline.hasExpired() &&
                   socket.state() == QLocalSocket::ConnectedState)
                socket.waitForReadyRead(100);
            if (!socket.canReadLine())
                return std::nullopt;
            const QByteArray answer = socket.readLine().trimmed();
            if (answer == kOk)
                return QString();
            if (answer.startsWith(kOk + ' '))
                return QString::fromUtf8(answer.mid(kOk.size() + 1));
            return std::nullopt;
        }
        QThread::msleep(50);
    }
    return std::nullopt;
}
