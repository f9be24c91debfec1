/*
 * Builds the popup from one table of id, icon and text, and reports a chosen item through a single
 * signal carrying its id. The same id is stored as the action's data, which is how EnableMark
 * finds its item through ActionFor.
 */
#include "windows/TrayIconMenu.h"

#include <QAction>
#include <QIcon>

TrayIconMenu::TrayIconMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("menu_tray"));
    setStyleSheet(
        QStringLiteral("QMenu { background: #ffffff; border: 1px solid #d5d9e0; }"
                       "QMenu::item { height: 40px; padding: 0 16px 0 8px; color: #555555; }"
                       "QMenu::icon { padding-left: 4px; }"
                       "QMenu::item:selected { background: #eef3fd; color: #333333; }"));
    const struct {
        int id;
        const char* icon;
        const char* text;
    } items[] = {
        {kMark, ":/icons/mark.svg", QT_TR_NOOP("添加标记")},
        {kHideFlow, ":/icons/tray_hide_flow.svg", QT_TR_NOOP("隐藏悬浮球")},
        {kOpenMain, ":/icons/tray_open_main.svg", QT_TR_NOOP("打开主界面")},
        {kExit, ":/icons/tray_exit.svg", QT_TR_NOOP("退出主程序")},
    };
    // Texts are translated once, here, so a translator has to be installed before the menu is
    // constructed.
    for (const auto& item : items) {
        QAction* action = addAction(QIcon(QString::fromLatin1(item.icon)), tr(item.text));
        action->setData(item.id);
        connect(action, &QAction::triggered, this,
                [this, id = item.id] { emit commandChosen(id); });
    }
    EnableMark(false);
}

void TrayIconMenu::EnableMark(bool enabled) {
    if (QAction* mark = ActionFor(kMark)) {
        mark->setEnabled(enabled);
    }
}

// Data that is not a number reads as 0, so 0 would be ambiguous as a command id.
QAction* TrayIconMenu::ActionFor(int id) const {
    for (QAction* action : actions()) {
        if (action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}
