/*
 * Builds a popup menu whose actions carry integer command ids, and runs it modally at the pointer
 * to turn a click into one of those ids. The menu is built anew for each opening, so its texts
 * follow the current translation and the tray commands follow whether a tray is available at that
 * moment.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

#include "windows/TrayHost.h"
#include "windows/TrayIconMenu.h"

std::unique_ptr<QMenu> MainMenu::Build(QWidget* owner, bool trayCommands) {
    auto menu = std::make_unique<QMenu>(owner);
    menu->setObjectName(QStringLiteral("menu"));
    menu->setMaximumWidth(95);
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: #333333; border: none; font-size: 14px; }"
                       "QMenu::item { height: 30px; padding: 0 8px 0 12px; color: #ffffff; }"
                       "QMenu::item:selected { background: #444444; color: #DD2421; }"));
    const struct {
        int id;
        const char* text;
    } items[] = {
        {kTutorial, QT_TRANSLATE_NOOP("MainMenu", "软件教程")},
        {kUpdate, QT_TRANSLATE_NOOP("MainMenu", "检查更新")},
        {kFeedback, QT_TRANSLATE_NOOP("MainMenu", "问题反馈")},
        {kAbout, QT_TRANSLATE_NOOP("MainMenu", "关于我们")},
        {kTaskList, QT_TRANSLATE_NOOP("MainMenu", "任务列表")},
    };
    for (const auto& item : items) {
        // The table's texts are only marked for translation; the lookup happens here.
        menu->addAction(QCoreApplication::translate("MainMenu", item.text))->setData(item.id);
    }
    if (trayCommands) {
        menu->addSeparator();
        // Lends only its texts and ids; the actions added below are the menu's own.
        const TrayIconMenu tray;
        for (const int id :
             {TrayIconMenu::kHideFlow, TrayIconMenu::kOpenMain, TrayIconMenu::kExit}) {
            menu->addAction(tray.ActionFor(id)->text())->setData(id);
        }
    }
    return menu;
}

int MainMenu::Choose(QWidget* owner) {
    const std::unique_ptr<QMenu> menu = Build(owner, !TrayHost::Available());
    const QAction* chosen = menu->exec(QCursor::pos());
    // The action belongs to the menu, so its id is read before the menu is destroyed on return. 0
    // can mean no choice because the fixed ids start at 1.
    return chosen != nullptr ? chosen->data().toInt() : 0;
}
