#pragma once
// The program's icon in the notification area: a left click shows or hides the main window, a
// right click opens the menu "menu_tray", whose commands (5, 6, 7) go out through commandChosen.
// The icon is shown while this object lives (Qt adds it again when the tray host comes back) and
// removed with it; make it a child of the main window. UI thread only.
#include <QObject>
#include <QPointer>

class QSystemTrayIcon;
class QWidget;
class TrayIconMenu;

class SShellNotifyIcon : public QObject {
    Q_OBJECT
public:
    // `mainDlg` is the window a left click shows or hides; it also owns this object.
    explicit SShellNotifyIcon(QWidget* mainDlg);

    // Puts the icon into the notification area.
    void Show();

    QSystemTrayIcon* Icon() const { return icon_; }
    TrayIconMenu* Menu() const { return menu_; }

    // What a left click on the icon does: hide a visible main window, or show it in front.
    void ToggleMainDlg();

signals:
    // A command of the menu was chosen.
    void commandChosen(int id);

private:
    QPointer<QWidget> mainDlg_;
    TrayIconMenu* menu_ = nullptr;    // child of the main window
    QSystemTrayIcon* icon_ = nullptr; // child
};
