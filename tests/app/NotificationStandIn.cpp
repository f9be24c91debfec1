/*
 * Answers notification calls on a bus connection of its own and keeps them in memory for a test to
 * read. Calls come in through the exported slots as the event loop runs; Invoke goes the other
 * way, as a signal.
 */
#include "tests/app/NotificationStandIn.h"

#include <QDBusMessage>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

NotificationStandIn::NotificationStandIn()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("notification-standin"))) {
    // The object goes first so that a client seeing the name finds it there; if that fails, the
    // name is not claimed.
    registered_ = connection_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                  connection_.registerService(kInterface);
}

NotificationStandIn::~NotificationStandIn() {
    connection_.unregisterService(kInterface);
    connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-standin"));
}

uint NotificationStandIn::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap& hints,
                                 int expireTimeout) {
    (void)replacesId;
    (void)appIcon;
    (void)hints;
    (void)expireTimeout;
    // A replacement is appended like a new notification: two calls give ids 1 and 2, whatever
    // replacesId says.
    received_.push_back({nextId_, appName, summary, body, actions});
    return nextId_++;
}

QStringList NotificationStandIn::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void NotificationStandIn::CloseNotification(uint id) {
    (void)id;
}

void NotificationStandIn::Invoke(uint id, const QString& key) {
    // The id is not looked up in received_, so a test can also signal one never handed out.
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << key;
    connection_.send(signal);
}
