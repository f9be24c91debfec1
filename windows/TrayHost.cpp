/*
 * Asks Qt for the tray on each call, so putting a window away follows the tray's current state.
 */
#include "windows/TrayHost.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace TrayHost {

bool Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void PutAway(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    if (Available()) {
        window->hide();
    } else {
        window->showMinimized();
    }
}

} // namespace TrayHost
