/*
 * Sends notifications as asynchronous D-Bus calls and turns the service's click signals back into
 * Qt signals. Notify gives each notification a number of its own; the id the service assigns
 * arrives later in the reply and is stored with that number in sentIds_. OnActionInvoked looks ids
 * up there, so clicks on other programs' notifications are dropped.
 */
#include "app/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {
    // The slot is matched by its signature text, so it must keep taking the signal's arguments: an
    // unsigned id and a string key.
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface,
                                          QStringLiteral("ActionInvoked"), this,
                                          SLOT(OnActionInvoked(uint, QString)));
}

int DesktopNotifier::Notify(const QString& summary, const QString& body,
                            const QList<Action>& actions) {
    // Counted before the connection check, so a number is used up even when nothing can be sent;
    // the first one is 1.
    const int number = ++lastNumber_;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return number;
    }
    // The service takes actions as one flat list, key and label in turn, so one extra button makes
    // a list of four strings.
    QStringList actionList{kDefaultAction,
                           QCoreApplication::translate("DesktopNotifier", "打开主界面")};
    for (const Action& action : actions) {
        actionList << action.key << action.label;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("sonaverk")}};
    // The 0 asks for a new notification instead of replacing an earlier one, and -1 leaves the
    // expiry time to the service.
    call << QCoreApplication::translate("DesktopNotifier", "岚音语音聊天录音软件") << uint(0)
         << QStringLiteral("sonaverk") << summary << body << actionList << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, number](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid()) {
                    sentIds_.insert(reply.value(), number);
                }
                finished->deleteLater();
            });
    return number;
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& actionKey) {
    const auto sent = sentIds_.constFind(id);
    if (sent == sentIds_.constEnd()) {
        return; // another program's notification
    }
    if (actionKey == kDefaultAction) {
        emit activated();
    } else {
        emit actionInvoked(sent.value(), actionKey);
    }
}
