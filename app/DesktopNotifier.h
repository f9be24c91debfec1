#pragma once
// Desktop notifications through the session bus's org.freedesktop.Notifications service. Each
// notification offers its default action (a click on it); a click on one of ours is reported
// as activated(). Calls never wait for the service: without one, nothing is shown and nothing
// blocks. UI thread only.
#include <QObject>
#include <QSet>
#include <QString>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void Notify(const QString& summary, const QString& body);

signals:
    // The user clicked one of our notifications.
    void activated();

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);

private:
    QSet<uint> sentIds_;
};
