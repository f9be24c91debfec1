/*
 * Joins the tray icon to its menu and passes their events on as this object's own signals.
 */
#include "windows/SShellNotifyIcon.h"

#include "windows/TrayIconMenu.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

SShellNotifyIcon::SShellNotifyIcon(QWidget* mainDlg) : QObject(mainDlg) {
    setObjectName(QStringLiteral("shellnotifyicon"));
    menu_ = new TrayIconMenu(mainDlg);
    icon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/logo.svg")), this);
    icon_->setToolTip(tr("岚音语音聊天录音软件"));
    // The tray icon does not take ownership of the menu, which therefore has the main window as
    // its parent.
    icon_->setContextMenu(menu_);
    connect(menu_, &TrayIconMenu::commandChosen, this, &SShellNotifyIcon::commandChosen);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other activation reasons, such as a double click, emit nothing.
                if (reason == QSystemTrayIcon::Trigger) {
                    emit clicked();
                }
            });
}

void SShellNotifyIcon::Show() {
    icon_->show();
}
