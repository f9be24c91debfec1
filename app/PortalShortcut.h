#pragma once
// One shortcut as the desktop portal's GlobalShortcuts interface carries it: D-Bus type
// (sa{sv}), its id and its properties ("description", "preferred_trigger", and in answers
// "trigger_description").
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Registers the types with Qt D-Bus; call before the first call that carries them.
void RegisterPortalShortcutTypes();

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcutList)
