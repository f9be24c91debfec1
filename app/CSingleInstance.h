#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running instance per user. The first instance holds a lock file and listens on a local
// socket, both in the user's runtime folder; a later start finds the lock taken, asks the
// running instance over the socket to bring back its main window, and ends.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& name = QStringLiteral("Sonaverk.exe"),
                             QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this process is the only instance; it then serves later starts.
    bool TryBecomePrimary();
    // Asks the running instance to show its main window; true when it acknowledged in time.
    bool SignalPrimary(int timeoutMs = 5000);

    QString SocketPath() const { return socketPath_; }

signals:
    // A later start asked for the main window.
    void ShowRequested();

private:
    void OnNewConnection();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
