#pragma once
// The menu "menu_tray": mark the recording, hide the floating window, open the main window, exit.
// The tray icon and the floating window open it; each action carries its command id as data.
#include <QMenu>

class TrayIconMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kHideFlow = 5;
    static constexpr int kOpenMain = 6;
    static constexpr int kExit = 7;
    static constexpr int kMark = 9; // "添加标记": enabled while a recording runs

    explicit TrayIconMenu(QWidget* parent = nullptr);

    // The action of a command id; null for an id the menu does not hold.
    QAction* ActionFor(int id) const;
    // Whether "添加标记" can be chosen (a recording runs).
    void EnableMark(bool enabled);

signals:
    // An item was chosen.
    void commandChosen(int id);
};
