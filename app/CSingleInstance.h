#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

// One running instance per user. The first instance holds a lock file and listens on a local
// socket, both in the user's runtime folder; a later start finds the lock taken, asks the
// running instance over the socket to bring back its main window (or to carry out a command
// given on its command line), and ends.
//
// The socket speaks lines: a request is one line holding a word ("show", or a command's name);
// the answer is one line, "ok" optionally followed by a blank and a text, or "unknown" for a
// request the instance does not serve. Only the user's own processes can connect.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& name = QStringLiteral("Sonaverk.exe"),
                             QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this process is the only instance; it then serves later starts.
    bool TryBecomePrimary();
    // True when another process holds the instance lock and still runs. Takes no lock, so a
    // mere question never keeps a starting instance from becoming the first.
    bool PrimaryRunning() const;
    // Asks the running instance to show its main window; true when it acknowledged in time.
    bool SignalPrimary(int timeoutMs = 5000);
    // Sends one request to the running instance; its answer text ("" for a bare "ok"), or
    // nothing when it did not answer "ok" in time.
    std::optional<QString> SendRequest(const QString& request, int timeoutMs = 5000);

    // Serves requests other than "show": returns the answer text, or nothing for a request it
    // does not know. Must return at once (no modal dialogs): it runs inside the socket's
    // handling.
    using RequestHandler = std::function<std::optional<QString>(const QString& request)>;
    void SetRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }

    QString SocketPath() const { return socketPath_; }

signals:
    // A later start asked for the main window.
    void ShowRequested();

private:
    void OnNewConnection();
    QByteArray Answer(const QByteArray& requestLine);

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    RequestHandler handler_;
};
