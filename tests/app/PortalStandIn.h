#pragma once
// A stand-in for the desktop portal's GlobalShortcuts interface on the test's private session
// bus, on a connection and a thread of its own (the program asks the portal synchronously at
// start-up). It answers CreateSession and BindShortcuts through Request objects' Response
// signals as the portal does, records the bound shortcuts, and emits Activated on request.
#include "app/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QVariantMap>

class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    PortalStandIn();
    ~PortalStandIn() override;

    bool Registered() const { return registered_; }
    uint version() const { return 1; }

    // What the program asked for so far (thread-safe copies).
    int SessionsCreated() const;
    PortalShortcutList Bound() const;
    QString SessionHandle() const;

    // Emits Activated for `shortcutId` on the session, as a key press does.
    void Activate(const QString& shortcutId);

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options);
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const PortalShortcutList& shortcuts, const QString& parentWindow,
                                  const QVariantMap& options);

private:
    QString RequestPath(const QVariantMap& options) const;
    void Respond(const QString& requestPath, const QVariantMap& results);

    QThread thread_;
    QDBusConnection connection_;
    bool registered_ = false;
    mutable QMutex mutex_;
    int sessions_ = 0;
    PortalShortcutList bound_;
    QString session_;
};
