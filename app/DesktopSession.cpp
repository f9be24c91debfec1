/*
 * Judges the session from environment variables alone; PreferXWayland sets the variable that Qt
 * reads when the application object is created, so a later call changes nothing.
 */
#include "app/DesktopSession.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace DesktopSession {

bool IsWayland() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

bool PreferXWayland() {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    return true;
}

} // namespace DesktopSession
