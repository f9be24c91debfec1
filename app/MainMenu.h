#pragma once
// The main menu behind "btn_menu": tutorial, update check, feedback, about box, task list.
// The chosen item's command id goes to the main window's OnMenuCommand.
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

    // The menu "menu" with its five items; each action carries its command id as data.
    static std::unique_ptr<QMenu> Build(QWidget* owner);

    // Opens the menu at the pointer and returns the chosen command id, 0 when none was chosen.
    static int Choose(QWidget* owner);
};
