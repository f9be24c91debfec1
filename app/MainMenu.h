#pragma once
// The main menu behind "btn_menu": tutorial, update check, feedback, about box, task list.
// The chosen item's command id becomes an AppCommand (AppCommands::ForMenu).
#include <memory>

class QMenu;
class QWidget;

class MainMenu {
public:
    static constexpr int kTutorial = 1;
    static constexpr int kUpdate = 2;
    static constexpr int kFeedback = 3;
    static constexpr int kAbout = 4;
    static constexpr int kTaskList = 8;

    // The menu "menu" with its five items; each action carries its command id as data. With
    // `trayCommands` the tray menu's three commands (5, 6, 7) follow after a separator, for
    // desktops without a tray host.
    static std::unique_ptr<QMenu> Build(QWidget* owner, bool trayCommands = false);

    // Opens the menu at the pointer and returns the chosen command id, 0 when none was chosen.
    // The tray's commands are offered when the desktop shows no tray icon.
    static int Choose(QWidget* owner);
};
