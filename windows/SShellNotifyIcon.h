#pragma once
// The program's icon in the notification area: a left click goes out through clicked, a right
// click opens the menu "menu_tray", whose commands (5, 6, 7) go out through commandChosen.
// The icon is shown while this object lives (Qt adds it again when the tray host comes back) and
// removed with it; make it a child of the main window. UI thread only.
#include <QObject>

class QSystemTrayIcon;
class QWidget;
class TrayIconMenu;

class SShellNotifyIcon : public QObject {
    Q_OBJECT
public:
    // `mainDlg` owns this object and the menu.
    explicit SShellNotifyIcon(QWidget* mainDlg);

    // Puts the icon into the notification area.
    void Show();

    QSystemTrayIcon* Icon() const { return icon_; }
    TrayIconMenu* Menu() const { return menu_; }

signals:
    // A command of the menu was chosen.
    void commandChosen(int id);
    // The icon was clicked with the left button.
    void clicked();

private:
    TrayIconMenu* menu_ = nullptr;    // child of the main window
    QSystemTrayIcon* icon_ = nullptr; // child
};
