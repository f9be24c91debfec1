/*
 * Binds global hotkeys in two asynchronous steps and turns the desktop's activations back into
 * hotkey ids. Bind keeps the table and asks for a session; the Response runs OnSessionCreated,
 * which stores the session handle and sends BindShortcuts; that Response runs OnShortcutsBound,
 * which records the outcome. Both steps subscribe through ExpectRequest before they send.
 * OnActivated compares each signal with the stored handle and emits the id found in the action
 * table, which also supplies the names sent when binding.
 */
#include "app/PortalShortcuts.h"

#include "app/PortalShortcut.h"
#include "windows/VirtualKey.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QKeySequence>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

struct Action {
    int32_t hotkeyId;
    const char* shortcutId;
    const char* description;
};

// The numbers must equal the HotkeyEntry ids of the table given to Bind, as that is how an action
// finds its combination. The descriptions are only marked for translation here; OnSessionCreated
// translates them under the same context, so they take the language in use at that moment.
constexpr Action kActions[] = {
    {0, "start-stop", QT_TRANSLATE_NOOP("PortalShortcuts", "开始/停止录制")},
    {1, "pause-resume", QT_TRANSLATE_NOOP("PortalShortcuts", "暂停/恢复录制")},
    {2, "toggle-flow", QT_TRANSLATE_NOOP("PortalShortcuts", "显示/隐藏悬浮窗")},
    {3, "mark", QT_TRANSLATE_NOOP("PortalShortcuts", "添加标记")},
};

QDBusMessage PortalCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

PortalShortcuts::PortalShortcuts(QObject* parent) : QObject(parent) {
    // The marshalling types must be known before OnSessionCreated puts the shortcut list into a
    // message.
    RegisterPortalShortcutTypes();
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"),
                                          this, SLOT(OnActivated(QDBusMessage)));
}

bool PortalShortcuts::Available(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the answer is no at once, with no wait.
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    // Only the kind of reply counts, not the version number in it: an error, a missing property or
    // a timeout all give false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalShortcuts::ShortcutId(int32_t hotkeyId) {
    for (const Action& action : kActions) {
        if (action.hotkeyId == hotkeyId) {
            return QString::fromLatin1(action.shortcutId);
        }
    }
    return {};
}

int32_t PortalShortcuts::HotkeyIdOf(const QString& shortcutId) {
    for (const Action& action : kActions) {
        if (shortcutId == QLatin1String(action.shortcutId)) {
            return action.hotkeyId;
        }
    }
    return -1;
}

QString PortalShortcuts::Trigger(const HotkeyEntry& entry) {
    QStringList parts;
    if (entry.modifiers & HotkeyModifier::Control) {
        parts << QStringLiteral("CTRL");
    }
    if (entry.modifiers & HotkeyModifier::Alt) {
        parts << QStringLiteral("ALT");
    }
    if (entry.modifiers & HotkeyModifier::Shift) {
        parts << QStringLiteral("SHIFT");
    }
    if (entry.modifiers & HotkeyModifier::Win) {
        parts << QStringLiteral("LOGO");
    }
    // A key that Qt prints as "A" becomes "a", so Control and Alt with it give "CTRL+ALT+a";
    // longer names such as "F1" keep their case.
    QString key = QKeySequence(VirtualKey::ToQtKey(entry.virtualKey)).toString();
    if (key.size() == 1) {
        key = key.toLower(); // key names follow the keysyms: "a", "F1"
    }
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString PortalShortcuts::ExpectRequest(const QString& token, const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString sender = bus.baseService().mid(1); // ":1.42" -> "1_42"
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // The portal derives the request path from the caller's bus name and token, so it can be
    // computed in advance: sender "1_42" and token "sonaverk_session" give
    // "/org/freedesktop/portal/desktop/request/1_42/sonaverk_session".
    const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this, slot);
    return path;
}

void PortalShortcuts::Bind(const HotkeyTable& table) {
    // Copied because the combinations are read only later, when the session's Response arrives.
    table_ = table;
    bound_ = false;
    // This token must equal the handle_token sent below; otherwise the Response comes on a path
    // nobody listens to.
    ExpectRequest(QStringLiteral("sonaverk_session"), SLOT(OnSessionCreated(uint, QVariantMap)));
    QDBusMessage call = PortalCall(QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), QStringLiteral("sonaverk_session")},
                        {QStringLiteral("session_handle_token"), QStringLiteral("sonaverk")}};
    QDBusConnection::sessionBus().send(call); // the answer comes as the Response signal
}

void PortalShortcuts::OnSessionCreated(uint response, const QVariantMap& results) {
    if (response != 0) {
        return; // the desktop refused a session
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is accepted both as an object path and as a plain string.
    sessionHandle_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                          : handle.toString();
    if (sessionHandle_.isEmpty()) {
        return;
    }
    PortalShortcutList shortcuts;
    for (const Action& action : kActions) {
        QVariantMap properties{
            {QStringLiteral("description"),
             QCoreApplication::translate("PortalShortcuts", action.description)}};
        for (const HotkeyEntry& entry : table_) {
            // An entry with key 0 has no combination: its action is still bound, only without a
            // preferred trigger. If two entries share an id, the later one replaces the earlier.
            if (entry.id == action.hotkeyId && entry.virtualKey != 0) {
                properties.insert(QStringLiteral("preferred_trigger"), Trigger(entry));
            }
        }
        shortcuts.append({QString::fromLatin1(action.shortcutId), properties});
    }
    ExpectRequest(QStringLiteral("sonaverk_bind"), SLOT(OnShortcutsBound(uint, QVariantMap)));
    QDBusMessage call = PortalCall(QStringLiteral("BindShortcuts"));
    // The argument types must match the method's signature, oa(sa{sv})sa{sv}, hence the explicit
    // object path and registered list.
    call << QVariant::fromValue(QDBusObjectPath(sessionHandle_)) << QVariant::fromValue(shortcuts)
         << QString()
         << QVariantMap{{QStringLiteral("handle_token"), QStringLiteral("sonaverk_bind")}};
    QDBusConnection::sessionBus().send(call); // the answer comes as the Response signal
}

void PortalShortcuts::OnShortcutsBound(uint response, const QVariantMap& results) {
    (void)results;
    // Response 0 means success; any other code leaves Bound() false.
    bound_ = response == 0;
}

// Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options).
void PortalShortcuts::OnActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The size is checked before the arguments are indexed. Until a session handle is stored every
    // activation is dropped, and afterwards those of other sessions are.
    if (arguments.size() < 2 || sessionHandle_.isEmpty() ||
        arguments[0].value<QDBusObjectPath>().path() != sessionHandle_) {
        return;
    }
    const QString shortcutId = arguments[1].toString();
    const int32_t hotkeyId = HotkeyIdOf(shortcutId);
    // An unknown shortcut id gives -1 and is ignored; "mark" gives 3.
    if (hotkeyId >= 0) {
        emit activated(hotkeyId);
    }
}
