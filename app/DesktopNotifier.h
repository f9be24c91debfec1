#pragma once
// Desktop notifications through the session bus's org.freedesktop.Notifications service. Each
// notification offers its default action (a click on it); a click on one of ours is reported
// as activated(). A notification may offer buttons of its own (actions); a click on one is
// reported with the notification's number and the action's key. Calls never wait for the
// service: without one, nothing is shown and nothing blocks. UI thread only.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // A button of a notification: the key it is reported with and its label.
    struct Action {
        QString key;
        QString label;
    };

    // Returns the notification's number (actionInvoked reports it).
    int Notify(const QString& summary, const QString& body, const QList<Action>& actions = {});

signals:
    // The user clicked one of our notifications.
    void activated();
    // The user clicked the button `key` of our notification number `notification`.
    void actionInvoked(int notification, const QString& key);

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);

private:
    QHash<uint, int> sentIds_; // the service's id -> our number
    int lastNumber_ = 0;
};
