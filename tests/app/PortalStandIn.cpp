/*
 * Serves the portal's calls over a bus connection of its own on thread_, while the test reads the
 * results from another thread; mutex_ guards the session count, handle and bound list that both
 * sides touch. CreateSession and BindShortcuts each send the Response signal before they return
 * the request path, so a caller has to be listening already. CreateSession comes first:
 * BindShortcuts compares against the handle it stored, and Activate sends that handle out.
 */
#include "tests/app/PortalStandIn.h"

#include <QDBusMessage>
#include <QMutexLocker>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kConnection = QStringLiteral("portal-standin");
} // namespace

PortalStandIn::PortalStandIn()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
    RegisterPortalShortcutTypes();
    thread_.start();
    moveToThread(&thread_);
    // Exported after the move, so that calls are handled in the event loop of thread_. The service
    // name is claimed last, and only if the object is in place.
    registered_ =
        connection_.registerObject(
            kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
        connection_.registerService(kService);
}

PortalStandIn::~PortalStandIn() {
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnection);
    // A QThread must have finished before it is destroyed.
    thread_.quit();
    thread_.wait();
}

int PortalStandIn::SessionsCreated() const {
    QMutexLocker lock(&mutex_);
    return sessions_;
}

PortalShortcutList PortalStandIn::Bound() const {
    QMutexLocker lock(&mutex_);
    return bound_;
}

QString PortalStandIn::SessionHandle() const {
    QMutexLocker lock(&mutex_);
    return session_;
}

QString PortalStandIn::RequestPath(const QVariantMap& options) const {
    // Needs a D-Bus call in progress, which message() describes. Sender ":1.42" with handle_token
    // "t1" gives a path ending in /request/1_42/t1, which the caller can work out beforehand.
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
           options.value(QStringLiteral("handle_token")).toString();
}

void PortalStandIn::Respond(const QString& requestPath, const QVariantMap& results) {
    QDBusMessage response = QDBusMessage::createSignal(
        requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // Zero reports success. It has to be a uint, as an int would change the signal's signature.
    response << uint(0) << results;
    connection_.send(response);
}

QDBusObjectPath PortalStandIn::CreateSession(const QVariantMap& options) {
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString session = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                            options.value(QStringLiteral("session_handle_token")).toString();
    {
        QMutexLocker lock(&mutex_);
        ++sessions_;
        session_ = session;
    }
    const QString request = RequestPath(options);
    Respond(request, {{QStringLiteral("session_handle"), session}});
    return QDBusObjectPath(request);
}

QDBusObjectPath PortalStandIn::BindShortcuts(const QDBusObjectPath& session,
                                             const PortalShortcutList& shortcuts,
                                             const QString& parentWindow,
                                             const QVariantMap& options) {
    (void)parentWindow;
    {
        QMutexLocker lock(&mutex_);
        // Only a list for the latest session is recorded; the response goes out either way.
        if (session.path() == session_) {
            bound_ = shortcuts;
        }
    }
    const QString request = RequestPath(options);
    Respond(request, {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
    return QDBusObjectPath(request);
}

void PortalStandIn::Activate(const QString& shortcutId) {
    QDBusMessage activated =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Activated"));
    // Wrapped as an object path, since a QString would go out as a D-Bus string.
    activated << QVariant::fromValue(QDBusObjectPath(SessionHandle())) << shortcutId
              << qulonglong(0) << QVariantMap();
    connection_.send(activated);
}
