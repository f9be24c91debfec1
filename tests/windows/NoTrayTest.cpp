// A desktop without a tray host (this test's X server runs none): closing the main window with
// "最小化程序" minimises it to the taskbar instead of hiding it, the floating window's double
// click does the same, and the main menu offers the tray's commands.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/GlobalHotkeys.h"
#include "app/MainMenu.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "tests/support/TempDir.h"
#include "windows/SDlgFlow.h"
#include "windows/TrayHost.h"
#include "windows/TrayIconMenu.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(NoTrayTest, ClosingMinimisesTheMainWindowAndTheMenuOffersTheTrayCommands) {
    testsupport::TempDir dir;
    testsupport::UsePrivateXdgFolders(dir.Path());
    ASSERT_FALSE(TrayHost::Available()) << "this test's display must have no tray host";
    {
        // The close choice remembered as "最小化程序".
        CSettingsStore::EnsureDataFolder();
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        ini.SetBool(L"closedlg", true);
        ini.SetInt(L"closetype", 0);
    }
    AppShell shell;
    shell.Start();
    CMainDlg& dlg = shell.Window();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    shell.Execute(AppCommand::Close);
    QTest::qWait(100);
    EXPECT_TRUE(dlg.isVisible()) << "hidden with no tray icon to bring it back";
    EXPECT_TRUE(dlg.isMinimized());

    // The floating window's double click brings it back and puts it away again, minimised.
    SDlgFlow* flow = shell.FlowWindow();
    ASSERT_TRUE(flow->isVisible());
    QTest::mouseDClick(flow, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isVisible() && !dlg.isMinimized(); }, 5000));
    QTest::mouseDClick(flow, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isMinimized(); }, 5000));
    EXPECT_TRUE(dlg.isVisible());

    // The main menu carries the tray's three commands after its own five.
    const std::unique_ptr<QMenu> menu = MainMenu::Build(&dlg, !TrayHost::Available());
    QList<int> ids;
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            ids << action->data().toInt();
            texts << action->text();
        }
    }
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 8, 5, 6, 7}));
    EXPECT_EQ(texts.mid(5), (QStringList{QStringLiteral("隐藏悬浮球"), QStringLiteral("打开主界面"),
                                         QStringLiteral("退出主程序")}));
    // Hiding the floating window leaves the minimised main window in the taskbar, and its
    // "打开主界面" shows it normally.
    shell.Execute(*AppCommands::ForMenu(TrayIconMenu::kHideFlow));
    EXPECT_FALSE(flow->isVisible());
    shell.Execute(*AppCommands::ForMenu(TrayIconMenu::kOpenMain));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isVisible() && !dlg.isMinimized(); }, 5000));
}

} // namespace
