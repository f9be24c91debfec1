// The interface speaks one language at a time: with the English translation installed no
// window, menu, list header, tooltip or prompt shows Chinese, and without it none shows English.
// Values (file names, task names, paths, device names) are the user's and are not looked at.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/DialogPrompts.h"
#include "app/GlobalHotkeys.h"
#include "app/HotKeyStore.h"
#include "app/MainMenu.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "library/MainAdapter.h"
#include "tasks/SDlgTask.h"
#include "tasks/SDlgTriList.h"
#include "tests/support/TempDir.h"
#include "windows/SDlgAbout.h"
#include "windows/SDlgClose.h"
#include "windows/SDlgFlow.h"
#include "windows/SDlgItemdel.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/TrayIconMenu.h"
#include "windows/UiLanguage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace {

struct Language {
    const char* name;
    bool english;
};

void PrintTo(const Language& language, std::ostream* out) {
    *out << language.name;
}

// Controls that show the user's values rather than the program's texts.
const std::set<QString> kValueControls = {
    QStringLiteral("dec_cb"),    // microphone device names
    QStringLiteral("txt_name"),  // a recording's file name
    QStringLiteral("name_txt"),  // a task's name
    QStringLiteral("filename"),  // a recording's file name while it is renamed
    QStringLiteral("edit_path"), // the export folder
};

// English texts the Chinese interface keeps as they are: the main window's close button tip.
const std::set<std::pair<QString, QString>> kEnglishInChinese = {
    {QStringLiteral("btn_close"), QStringLiteral("close")},
};

// Texts that are the same in both languages: formats, units, times, versions, key names.
QString WithoutCommonTokens(QString text) {
    static const QRegularExpression common(QStringLiteral(
        "MP3|WAV|OGG|FLAC|MP2|M4A|AC3|WMA|ID3|kbps|Hz|Ctrl|Alt|Shift|Win|F\\d+|v\\d[\\d.]*"));
    return text.remove(common);
}

bool HasChinese(const QString& text) {
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9fff}\\x{ff01}-\\x{ff5e}]"));
    return han.match(text).hasMatch();
}

bool HasEnglish(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    return word.match(WithoutCommonTokens(text)).hasMatch();
}

// Every text a user can read on a window: titles, labels, buttons, tooltips, list items,
// placeholders, menu items; each with where it was found.
void CollectTexts(const QWidget& root, std::vector<std::pair<QString, QString>>& texts) {
    auto add = [&](const QObject& where, const QString& text) {
        if (!text.isEmpty())
            texts.emplace_back(where.objectName() + QLatin1Char('/') +
                                   QString::fromLatin1(where.metaObject()->className()),
                               text);
    };
    std::vector<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>())
        widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        bool value = false;
        for (const QWidget* up = widget; up; up = up->parentWidget())
            value = value || kValueControls.count(up->objectName()) > 0;
        if (value)
            continue;
        add(*widget, widget->toolTip());
        add(*widget, widget->statusTip());
        if (widget->isWindow())
            add(*widget, widget->windowTitle());
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            add(*widget, label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            add(*widget, button->text());
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            add(*widget, edit->placeholderText());
        if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                add(*widget, list->itemText(i));
        }
        for (const QAction* action : widget->actions()) {
            add(*action, action->text());
            add(*action, action->toolTip() == action->text() ? QString() : action->toolTip());
            if (action->menu())
                CollectTexts(*action->menu(), texts);
        }
    }
}

class LanguageTest : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        if (GetParam().english) {
            ASSERT_TRUE(UiLanguage::InstallEnglish(*qApp));
        } else {
            UiLanguage::Uninstall(*qApp);
        }
    }
    void TearDown() override { UiLanguage::Uninstall(*qApp); }

    // Shows the window and checks that every label and button text fits its control; with
    // SONAVERK_SHOT_DIR set, the window is saved there as a PNG file to be looked at.
    void ExpectFits(QWidget& window, const char* what) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << what;
        QApplication::processEvents();
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&window) || label->text().isEmpty() || label->wordWrap() ||
                label->textFormat() == Qt::RichText || label->width() == 0)
                continue;
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text()))
                << what << ": " << label->objectName().toStdString() << " "
                << label->text().toStdString();
        }
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(&window) || button->text().isEmpty() || button->width() == 0)
                continue;
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) +
                                           button->iconSize().width())
                << what << ": " << button->objectName().toStdString() << " "
                << button->text().toStdString();
        }
        const QString shotDir = qEnvironmentVariable("SONAVERK_SHOT_DIR");
        if (!shotDir.isEmpty())
            window.grab().save(shotDir + QStringLiteral("/%1-%2.png")
                                             .arg(QString::fromLatin1(GetParam().name),
                                                  QString::fromLatin1(what).replace(u' ', u'-')));
    }

    // Checks every readable text of the window against the language of the test.
    void ExpectOneLanguage(const QWidget& window, const char* what) {
        std::vector<std::pair<QString, QString>> texts;
        CollectTexts(window, texts);
        EXPECT_FALSE(texts.empty()) << what;
        for (const auto& [where, text] : texts) {
            if (GetParam().english) {
                EXPECT_FALSE(HasChinese(text))
                    << what << " " << where.toStdString() << ": " << text.toStdString();
            } else if (!kEnglishInChinese.count({where.section(QLatin1Char('/'), 0, 0), text})) {
                EXPECT_FALSE(HasEnglish(text))
                    << what << " " << where.toStdString() << ": " << text.toStdString();
            }
        }
    }

    // Four tasks, one in each state, in the task file the main window loads.
    static void StoreTasks() {
        ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
        {
            CTriggerTask store;
            store.LoadTasks(CSettingsStore::TaskFile().toStdWString());
            const wchar_t* starts[] = {L"2030-01-01  08:00:00", L"2030-01-01  09:00:00",
                                       L"每天  10:00:00", L"每天  11:00:00"};
            int n = 0;
            for (const wchar_t* start : starts) {
                RecordTask task;
                task.name = L"t" + std::to_wstring(n);
                task.startText = start;
                task.source = static_cast<RecordSource>(n % 3);
                task.lengthSeconds = 600;
                task.sampleRate = 48000;
                task.channels = 2;
                task.trigger = n < 2 ? TriggerMode::TriggerOnce : TriggerMode::TriggerDaily;
                task.format = L"mp3";
                ASSERT_TRUE(store.AddTask(task));
                ++n;
            }
        }
        CFileIni ini;
        ini.SetFile(CSettingsStore::TaskFile().toStdWString());
        ini.SetSection(L"2030-01-01");
        ini.SetInt(L"状态1", 2);
        ini.SetSection(L"每天");
        ini.SetInt(L"状态0", 1);
        ini.SetInt(L"状态1", 3);
    }

    testsupport::TempDir dir_;
};

TEST_P(LanguageTest, EveryWindowSpeaksTheLanguageOfTheLocale) {
    StoreTasks();
    AppShell shell;
    shell.Start();
    CMainDlg& main = shell.Window();
    shell.List().AddRecording(QStringLiteral("/tmp/r1.mp3"), QStringLiteral("00:00:01"),
                              QStringLiteral("0.01M"), QStringLiteral("2024-5-1  09:30:05"));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QApplication::processEvents();
    ExpectOneLanguage(main, "main window");

    const auto menu = MainMenu::Build(&main);
    ExpectOneLanguage(*menu, "main menu");
    TrayIconMenu tray;
    ExpectOneLanguage(tray, "tray menu");

    SDlgClose close(&main);
    ExpectFits(close, "close prompt");
    ExpectOneLanguage(close, "close prompt");
    SDlgItemdel itemdel(&main);
    ExpectFits(itemdel, "remove prompt");
    ExpectOneLanguage(itemdel, "remove prompt");
    // A prompt as the main window shows it when the disk fills up.
    SDlgTip tip(&main, DialogPrompts::tr("提示"),
                RecordingController::tr("磁盘空间不足，录制结束！"), {},
                QStringLiteral("skin.icon.yes"), DialogPrompts::tr("前往导出文件位置"), {});
    ExpectFits(tip, "prompt");
    ExpectOneLanguage(tip, "prompt");
    SDlgAbout about(&main);
    ExpectFits(about, "about box");
    ExpectOneLanguage(about, "about box");
    HotkeyTable hotkeys = HotKeyStore::Defaults();
    SDlgOther settings(&main, hotkeys);
    // Run with a driver, so that the dialog fills its pages as it does for the user; every page
    // is looked at in turn.
    SDlgOther::SetTestDriver([this](SDlgOther& dialog) {
        auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs"));
        ASSERT_NE(tabs, nullptr);
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            ExpectFits(dialog, "settings dialog");
        }
        ExpectOneLanguage(dialog, "settings dialog");
    });
    settings.Run();
    SDlgOther::SetTestDriver({});
    SDlgFlow flow;
    flow.Initialize();
    ExpectOneLanguage(flow, "floating window");

    SDlgTask task(&main, shell.TaskStore());
    task.format = QStringLiteral("mp3");
    task.Initialize();
    ExpectFits(task, "task dialog");
    ExpectOneLanguage(task, "task dialog");
    SDlgTriList list(&main, shell.TaskStore());
    list.Initialize();
    ExpectFits(list, "task list");
    ExpectOneLanguage(list, "task list");
    shell.TaskStore().StopScheduler();
}

// In English the daily date reads "Every day" in the task dialog, and the task is stored under
// "每天" all the same, where a Chinese start of the program finds it.
TEST(EnglishTaskTest, DailyTaskShowsEnglishAndIsStoredAsInChinese) {
    testsupport::TempDir dir;
    ASSERT_TRUE(UiLanguage::InstallEnglish(*qApp));
    CTriggerTask store;
    store.LoadTasks((dir / "usersetting.ini").wstring());
    {
        SDlgTask dialog(nullptr, store);
        dialog.format = QStringLiteral("mp3");
        dialog.Initialize();
        dialog.show(); // clicks reach only shown widgets
        QTest::mouseClick(dialog.findChild<QRadioButton*>(QStringLiteral("radio_2")),
                          Qt::LeftButton);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edit_data"))->text(),
                  QStringLiteral("Every day"));
        dialog.findChild<QLineEdit*>(QStringLiteral("edit_start"))
            ->setText(QStringLiteral("07:00:00"));
        SDlgTip::QueueAnswer(SDlgTip::IdOk); // a failure prompt would be answered
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btn_ok")), Qt::LeftButton);
        SDlgTip::ClearAnswers();
        EXPECT_TRUE(dialog.Added());
    }
    ASSERT_EQ(store.DailyTasks().size(), 1u);
    EXPECT_EQ(store.DailyTasks()[0].startText, L"每天  07:00:00");
    store.StopScheduler();
    UiLanguage::Uninstall(*qApp);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest,
                         ::testing::Values(Language{"English", true}, Language{"Chinese", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
