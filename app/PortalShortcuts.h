#pragma once
// The four global hotkeys through the desktop portal's org.freedesktop.portal.GlobalShortcuts
// interface, for Wayland sessions where X11 key grabs reach no other program's keys. The
// program opens a session, asks the desktop to bind its three actions with the stored
// combinations as preferred triggers (the desktop decides, and may ask the user), and hears
// Activated when one is pressed. Calls never wait for the portal except the one availability
// check at start-up. UI thread only.
#include "windows/HotkeyEntry.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

class PortalShortcuts : public QObject {
    Q_OBJECT
public:
    explicit PortalShortcuts(QObject* parent = nullptr);

    // True when the session bus has a desktop portal with the GlobalShortcuts interface;
    // waits for its answer at most `timeoutMs`.
    static bool Available(int timeoutMs = 3000);

    // The portal's id of a hotkey id ("start-stop", "pause-resume", "toggle-flow", "mark"), and
    // back
    // (-1 for an id that is not ours).
    static QString ShortcutId(int32_t hotkeyId);
    static int32_t HotkeyIdOf(const QString& shortcutId);
    // A combination in the desktop's trigger notation, "CTRL+F1".
    static QString Trigger(const HotkeyEntry& entry);

    // Opens a session and binds the table's four actions.
    void Bind(const HotkeyTable& table);
    // True once the desktop answered the binding.
    bool Bound() const { return bound_; }

signals:
    // A bound shortcut was pressed.
    void activated(int hotkeyId);

private slots:
    void OnSessionCreated(uint response, const QVariantMap& results);
    void OnShortcutsBound(uint response, const QVariantMap& results);
    void OnActivated(const QDBusMessage& message);

private:
    // Path of the Request object the portal makes for `token`, subscribed to with `slot`
    // before the call that makes it, so its Response cannot be missed.
    QString ExpectRequest(const QString& token, const char* slot);

    HotkeyTable table_;
    QString sessionHandle_;
    bool bound_ = false;
};
