#pragma once
// A stand-in for the desktop's notification daemon on the test's private session bus: it speaks
// org.freedesktop.Notifications on a connection of its own, records every Notify and can send
// ActionInvoked as a daemon does when a notification is clicked.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class NotificationStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    NotificationStandIn();
    ~NotificationStandIn() override;

    bool Registered() const { return registered_; }
    const std::vector<Received>& Notifications() const { return received_; }
    // Sends ActionInvoked(id, key), as a click on the notification does.
    void Invoke(uint id, const QString& key);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QDBusConnection connection_;
    bool registered_ = false;
    std::vector<Received> received_;
    uint nextId_ = 1;
};
