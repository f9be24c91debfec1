// The desktop side of a running main window: the tray icon's click and menu commands, the
// settings dialog's confirmation reaching the recorder and "config.ini" (and a close changing
// nothing), and start with login through the dialog.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/GlobalHotkeys.h"
#include "app/MainMenu.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "common/PathHelpers.h"
#include "library/MainAdapter.h"
#include "tests/support/AppPlayer.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempDir.h"
#include "windows/CaptureAppsPanel.h"
#include "windows/SDlgFlow.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SShellNotifyIcon.h"
#include "windows/TrayHost.h"
#include "windows/TrayIconMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <array>

namespace {

template <typename T> T* MainDlgControl(QWidget& dialog, const char* name) {
    T* control = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

void Click(QWidget& dialog, const char* name) {
    QTest::mouseClick(MainDlgControl<QAbstractButton>(dialog, name), Qt::LeftButton);
}

class DesktopMainDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        SDlgTip::ClearAnswers();
        dlg_ = std::make_unique<AppShell>();
        dlg_->Start();
        dlg_->Window().show();
    }
    void TearDown() override {
        SDlgOther::SetTestDriver({});
        SDlgTip::ClearAnswers();
    }

    std::wstring Stored(const std::wstring& key) const {
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        std::wstring value;
        ini.GetString(key, value);
        return value;
    }
    QString AutostartEntry() const {
        return QString::fromStdString(
            (dir_ / "config" / "autostart" / "Sonaverk.App.desktop").string());
    }
    void TriggerTray(int id) { dlg_->TrayIcon()->Menu()->ActionFor(id)->trigger(); }

    testsupport::TempDir dir_;
    std::unique_ptr<AppShell> dlg_;
};

TEST_F(DesktopMainDlgTest, TrayIconClickShowsOrHidesTheMainWindow) {
    SShellNotifyIcon* tray = dlg_->TrayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->Icon()->isVisible());
    EXPECT_EQ(tray->Icon()->toolTip(), QStringLiteral("岚音语音聊天录音软件"));
    EXPECT_FALSE(tray->Icon()->icon().isNull());
    EXPECT_EQ(tray->Icon()->contextMenu(), tray->Menu());

    const auto click = [&] {
        QMetaObject::invokeMethod(
            tray->Icon(), "activated",
            Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Trigger));
    };
    ASSERT_TRUE(dlg_->Window().isVisible());
    click();
    EXPECT_FALSE(dlg_->Window().isVisible());
    click();
    EXPECT_TRUE(dlg_->Window().isVisible());
}

// The floating window's double click and its "打开主界面" reach the main window through the
// program's commands.
TEST_F(DesktopMainDlgTest, FloatingWindowShowsOrPutsAwayTheMainWindow) {
    SDlgFlow* flow = dlg_->FlowWindow();
    ASSERT_NE(flow, nullptr);
    auto* time = flow->findChild<QLabel*>(QStringLiteral("flow_time"));
    ASSERT_NE(time, nullptr);
    dlg_->Window().hide();
    QTest::mouseDClick(time, Qt::LeftButton);
    EXPECT_TRUE(dlg_->Window().isVisible());
    QTest::mouseDClick(time, Qt::LeftButton);
    // Put away: hidden when a tray icon can bring it back, else minimised to the taskbar.
    if (TrayHost::Available()) {
        EXPECT_FALSE(dlg_->Window().isVisible());
    } else {
        EXPECT_TRUE(dlg_->Window().isMinimized());
    }
    flow->Menu()->ActionFor(TrayIconMenu::kOpenMain)->trigger();
    EXPECT_TRUE(dlg_->Window().isVisible());
    EXPECT_FALSE(dlg_->Window().isMinimized());
}

// The icon docks into a tray host that starts after it, and docks again when the tray host is
// restarted (as after a restart of the desktop's panel).
TEST_F(DesktopMainDlgTest, TrayIconDocksAndComesBackWhenTheTrayRestarts) {
    QSystemTrayIcon* icon = dlg_->TrayIcon()->Icon();
    const auto startTray = [](QProcess& tray) {
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                              QStringLiteral("--align"), QStringLiteral("right")});
        return tray.waitForStarted();
    };
    const auto docked = [&] {
        return QTest::qWaitFor(
            [&] {
                return QSystemTrayIcon::isSystemTrayAvailable() && icon->geometry().width() > 0;
            },
            20000);
    };
    QProcess tray;
    if (!startTray(tray)) {
        GTEST_SKIP() << "no tray host (trayer) on this machine";
    }
    EXPECT_TRUE(docked());

    tray.kill();
    tray.waitForFinished();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
    QProcess again;
    ASSERT_TRUE(startTray(again));
    EXPECT_TRUE(docked());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("岚音语音聊天录音软件"));
    again.kill();
    again.waitForFinished();
}

TEST_F(DesktopMainDlgTest, TrayMenuHidesTheFloatingWindowOpensTheMainWindowAndExits) {
    SDlgFlow* flow = dlg_->FlowWindow();
    ASSERT_TRUE(flow->isVisible());

    TriggerTray(TrayIconMenu::kHideFlow);
    EXPECT_FALSE(flow->isVisible());
    // Both floating-window settings are off now (in memory): the dialog opens with them so.
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        EXPECT_TRUE(MainDlgControl<QRadioButton>(dialog, "radio_flow2")->isChecked());
        EXPECT_TRUE(MainDlgControl<QRadioButton>(dialog, "radio_flowing2")->isChecked());
        Click(dialog, "btn_close");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(Stored(L"flow"), L""); // nothing stored by the tray command or the closed dialog

    dlg_->Window().hide();
    TriggerTray(TrayIconMenu::kOpenMain);
    EXPECT_TRUE(dlg_->Window().isVisible());

    TriggerTray(TrayIconMenu::kExit);
    EXPECT_FALSE(dlg_->Window().isVisible());
    EXPECT_EQ(Stored(L"closetype"), L"0"); // the exit routine wrote the settings
    EXPECT_EQ(Stored(L"Format"), L"0");
}

TEST_F(DesktopMainDlgTest, MainMenuOffersFiveCommandsAndTaskListOpensTheTaskDialog) {
    const std::unique_ptr<QMenu> menu = MainMenu::Build(&dlg_->Window());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    const QStringList texts{QStringLiteral("软件教程"), QStringLiteral("检查更新"),
                            QStringLiteral("问题反馈"), QStringLiteral("关于我们"),
                            QStringLiteral("任务列表")};
    const QList<int> ids{1, 2, 3, 4, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(actions[i]->text(), texts[i]);
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
    }

    // "任务列表" runs the task list modally over the main window; close it once it shows.
    QString shown;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            shown = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    dlg_->Execute(*AppCommands::ForMenu(MainMenu::kTaskList));
    EXPECT_EQ(shown, QStringLiteral("SDlgTriList"));
}

// The microphone chosen among the sound server's sources is kept by its source name in
// "micsource" and offered again, selected, by the next main window's settings dialog.
TEST_F(DesktopMainDlgTest, ChosenMicrophoneSourceIsStoredByNameAndOfferedAgain) {
    testsupport::PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.PlugHeadset());
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        auto* list = MainDlgControl<QComboBox>(dialog, "dec_cb");
        list->setCurrentIndex(list->findText(QStringLiteral("USB headset")));
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(Stored(L"micsource"), L"headset_mic");

    dlg_.reset();
    dlg_ = std::make_unique<AppShell>();
    dlg_->Start();
    QString selected;
    SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
        selected = MainDlgControl<QComboBox>(dialog, "dec_cb")->currentText();
        Click(dialog, "btn_close");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(selected, QStringLiteral("USB headset"));
}

// A program that played since start-up is listed on the call page with its live level; ticked
// and confirmed, it is stored in "captureapps" and is what the next recording's system sound
// records. Back to "全部系统声音", the key is emptied and the recorder records everything.
TEST_F(DesktopMainDlgTest, ChosenApplicationIsStoredAndReachesTheRecorder) {
    testsupport::PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    dlg_.reset();
    dlg_ = std::make_unique<AppShell>();
    dlg_->Start();
    testsupport::AppPlayer call("callbox");
    ASSERT_TRUE(call.Play("speakers", 700, 30, 0.5));
    int level = 0;
    SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
        MainDlgControl<QTabWidget>(dialog, "tabs")->setCurrentIndex(1);
        auto* list = MainDlgControl<QTreeWidget>(dialog, "tree_apps");
        QTreeWidgetItem* row = nullptr;
        for (int wait = 0; wait < 100 && row == nullptr; ++wait) {
            QTest::qWait(50);
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->text(0).contains(QStringLiteral("callbox"))) {
                    row = list->topLevelItem(i);
                }
            }
        }
        ASSERT_NE(row, nullptr);
        for (int wait = 0; wait < 60 && level == 0; ++wait) {
            QTest::qWait(50);
            if (auto* bar = qobject_cast<QProgressBar*>(list->itemWidget(row, 1))) {
                level = bar->value();
            }
        }
        row->setCheckState(0, Qt::Checked);
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_GT(level, 50); // a tone at half of full scale, about -6 dBFS
    EXPECT_EQ(Stored(L"captureapps"), L"callbox");
    EXPECT_EQ(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).captureApps,
              std::vector<std::string>{"callbox"});

    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        Click(dialog, "radio_allsound");
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(Stored(L"captureapps"), L"");
    EXPECT_TRUE(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).captureApps.empty());
}

TEST_F(DesktopMainDlgTest, ConfirmedSettingsReachTheRecorderAndTheSettingsFile) {
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        Click(dialog, "radio_flow2");
        Click(dialog, "radio_flowing1");
        Click(dialog, "chk_save");
        // 0.02 minutes, typed so that every intermediate text is a valid interval.
        auto* edit = MainDlgControl<QLineEdit>(dialog, "edit_save");
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("2"));
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, QStringLiteral("0.0"));
        EXPECT_EQ(edit->text(), QStringLiteral("0.02"));
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();

    EXPECT_EQ(Stored(L"flow"), L"0");
    EXPECT_EQ(Stored(L"flowing"), L"1");
    EXPECT_EQ(Stored(L"split"), L"1");
    EXPECT_EQ(Stored(L"TimeThr"), L"0.020000");
    EXPECT_EQ(Stored(L"size"), L"3");
    EXPECT_EQ(Stored(L"hotkey1vk0"), L"112");
    EXPECT_FALSE(dlg_->FlowWindow()->isVisible()); // "flow" off while idle

    // The recorder splits every 1.2 seconds of audio now: the first part is finished and
    // listed while the recording goes on.
    ASSERT_TRUE(dlg_->Controller().Start());
    EXPECT_TRUE(dlg_->FlowWindow()->isVisible()); // "flowing" on while recording
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->List().Count() >= 1; }, 30000));
    EXPECT_TRUE(dlg_->Controller().IsRecording());
    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    dlg_->Controller().Stop();
    // The end's report lists the last file and offers it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->Controller().EndAwaited(); }, 10000));
    const QStringList parts =
        QDir(dlg_->Choices().ExportFolder()).entryList({QStringLiteral("*_1.mp3")});
    EXPECT_EQ(parts.size(), 1);
}

// The call page's choices: written with their defaults by the first confirmed dialog, lists
// joined by ';', and handed back to the next main window's dialog as they were stored.
TEST_F(DesktopMainDlgTest, CallPageChoicesAreStoredAndOfferedAgain) {
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        EXPECT_EQ(MainDlgControl<QTabWidget>(dialog, "tabs")->tabText(1), QStringLiteral("通话"));
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(Stored(L"captureapps"), L"");
    EXPECT_EQ(Stored(L"tracks"), L"0");
    EXPECT_EQ(Stored(L"stereosplit"), L"0");
    EXPECT_EQ(Stored(L"silencewatch"), L"1");
    EXPECT_EQ(Stored(L"callstart"), L"0");
    EXPECT_EQ(Stored(L"callignore"), L"");

    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        // The applications are chosen on the page's list (the dialog reads it on OK).
        dialog.findChild<CaptureAppsPanel*>(QStringLiteral("panel_captureapps"))
            ->SetChosen({QStringLiteral("firefox-esr"), QStringLiteral("telegram-desktop")});
        MainDlgControl<QTabWidget>(dialog, "tabs")->setCurrentIndex(1);
        MainDlgControl<QCheckBox>(dialog, "chk_tracks")->click();
        MainDlgControl<QCheckBox>(dialog, "chk_silence")->click();
        MainDlgControl<QComboBox>(dialog, "call_cb")->setCurrentIndex(2);
        MainDlgControl<QLineEdit>(dialog, "edit_callignore")->setText(QStringLiteral("obs"));
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(Stored(L"captureapps"), L"firefox-esr;telegram-desktop");
    EXPECT_EQ(Stored(L"tracks"), L"1");
    EXPECT_EQ(Stored(L"silencewatch"), L"0");
    EXPECT_EQ(Stored(L"callstart"), L"2");
    EXPECT_EQ(Stored(L"callignore"), L"obs");

    dlg_.reset();
    dlg_ = std::make_unique<AppShell>();
    dlg_->Start();
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        const MoreSettings& shown = dialog.Settings();
        EXPECT_EQ(shown.captureApps,
                  QStringList({QStringLiteral("firefox-esr"), QStringLiteral("telegram-desktop")}));
        EXPECT_TRUE(shown.tracks);
        EXPECT_FALSE(shown.stereoSplit);
        EXPECT_FALSE(shown.silenceWatch);
        EXPECT_EQ(shown.callStart, 2);
        EXPECT_EQ(shown.callIgnore, QStringList{QStringLiteral("obs")});
        Click(dialog, "btn_close");
    });
    dlg_->ApplyMoreSettings();
}

// The call page's two track choices: ticked, they are stored, and a recording of both sources
// keeps its track files beside the mix, which alone is listed. Stored, the next main window's
// recordings take them too.
TEST_F(DesktopMainDlgTest, TrackChoicesReachTheNextRecording) {
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        auto* tracks = MainDlgControl<QCheckBox>(dialog, "chk_tracks");
        auto* split = MainDlgControl<QCheckBox>(dialog, "chk_stereosplit");
        EXPECT_EQ(tracks->text(), QStringLiteral("分轨保存（麦克风、系统声音各存一个文件）"));
        EXPECT_EQ(split->text(), QStringLiteral("双声道分离（左：麦克风，右：系统声音）"));
        EXPECT_FALSE(tracks->isChecked());
        EXPECT_FALSE(split->isChecked());
        MainDlgControl<QTabWidget>(dialog, "tabs")->setCurrentIndex(1);
        Click(dialog, "chk_tracks");
        Click(dialog, "chk_stereosplit");
        Click(dialog, "chk_stereosplit"); // and off again
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(Stored(L"tracks"), L"1");
    EXPECT_EQ(Stored(L"stereosplit"), L"0");
    EXPECT_TRUE(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).params.tracks);
    EXPECT_FALSE(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).params.stereoSplit);

    dlg_->Choices().SelectSource(2); // "麦克风和系统声音"
    ASSERT_TRUE(dlg_->Controller().Start());
    QTest::qWait(1500);
    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    dlg_->Controller().Stop();
    // The end's report lists the last file and offers it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->Controller().EndAwaited(); }, 10000));
    ASSERT_EQ(dlg_->List().Count(), 1);
    const QString mix = dlg_->List().EntryAt(0).path;
    const QDir folder(dlg_->Choices().ExportFolder());
    const QString stem = QFileInfo(mix).completeBaseName();
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              QStringList({stem + QStringLiteral(".mic.mp3"), stem + QStringLiteral(".mp3"),
                           stem + QStringLiteral(".system.mp3")}));

    // Set in the file, the next main window's recordings take it from the start.
    dlg_.reset();
    CFileIni ini;
    ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
    ini.SetSection(L"Settings");
    ini.SetBool(L"stereosplit", true);
    dlg_ = std::make_unique<AppShell>();
    dlg_->Start();
    const RecordParams params = dlg_->Planner().FromChoices(QDateTime::currentDateTime()).params;
    EXPECT_TRUE(params.tracks);
    EXPECT_TRUE(params.stereoSplit);
}

// The call page's three sound choices: missing from the file, echo removal is on and the other
// two off; ticked and confirmed, all three are written and reach the next recording; stored,
// the next main window's dialog offers them again and its recordings take them.
TEST_F(DesktopMainDlgTest, SoundChoicesAreStoredAndReachTheNextRecording) {
    struct Box {
        const char* name;
        const char* key;
        QString text;
        bool missing; // the value while the file lacks the key
    };
    const Box boxes[] = {
        {"chk_echocancel", "echocancel", QStringLiteral("消除扬声器回声"), true},
        {"chk_levelsides", "levelsides", QStringLiteral("平衡双方音量"), false},
        {"chk_noisereduce", "noisereduce", QStringLiteral("降低背景噪音"), false},
    };
    const auto sound = [](const RecordParams& p) {
        return std::array<bool, 3>{p.echoCancel, p.levelSides, p.noiseReduce};
    };
    const auto stored = [&](const Box& box) {
        return Stored(QString::fromLatin1(box.key).toStdWString());
    };
    for (const Box& box : boxes) {
        EXPECT_EQ(stored(box), L"") << box.key;
    }
    EXPECT_EQ(sound(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).params),
              (std::array<bool, 3>{true, false, false}));

    // Each box flipped from its default and confirmed.
    SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
        Control<QTabWidget>(dialog, "tabs")->setCurrentIndex(1);
        for (const Box& box : boxes) {
            auto* check = Control<QCheckBox>(dialog, box.name);
            EXPECT_EQ(check->text(), box.text);
            EXPECT_EQ(check->isChecked(), box.missing) << box.name;
            // On its box: a short text leaves the check box's middle outside what takes clicks.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        }
        Click(dialog, "btn_ok");
    });
    dlg_->ApplyMoreSettings();
    for (const Box& box : boxes) {
        EXPECT_EQ(stored(box), box.missing ? L"0" : L"1") << box.key;
    }
    EXPECT_EQ(sound(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).params),
              (std::array<bool, 3>{false, true, true}));

    // Stored, the next main window starts with them and its dialog shows them.
    dlg_.reset();
    dlg_ = std::make_unique<AppShell>();
    dlg_->Start();
    EXPECT_EQ(sound(dlg_->Planner().FromChoices(QDateTime::currentDateTime()).params),
              (std::array<bool, 3>{false, true, true}));
    SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
        for (const Box& box : boxes) {
            EXPECT_NE(Control<QCheckBox>(dialog, box.name)->isChecked(), box.missing) << box.name;
        }
        Click(dialog, "btn_close");
    });
    dlg_->ApplyMoreSettings();
}

TEST_F(DesktopMainDlgTest, ClosingTheDialogChangesNothing) {
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        Click(dialog, "radio_flow2");
        Click(dialog, "chk_save");
        Click(dialog, "chk_auto");
        Click(dialog, "btn_close");
    });
    dlg_->ApplyMoreSettings();
    EXPECT_TRUE(dlg_->FlowWindow()->isVisible());
    EXPECT_EQ(Stored(L"flow"), L"");
    EXPECT_EQ(Stored(L"split"), L"");
    EXPECT_EQ(Stored(L"size"), L"");
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
    // The next opening shows the values as they were.
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        EXPECT_TRUE(MainDlgControl<QRadioButton>(dialog, "radio_flow1")->isChecked());
        EXPECT_FALSE(MainDlgControl<QCheckBox>(dialog, "chk_save")->isChecked());
        EXPECT_FALSE(MainDlgControl<QCheckBox>(dialog, "chk_auto")->isChecked());
        Click(dialog, "btn_close");
    });
    dlg_->ApplyMoreSettings();
}

TEST_F(DesktopMainDlgTest, StartWithLoginIsSetShownAndRemovedThroughTheDialog) {
    std::wstring program;
    ASSERT_TRUE(GetModulePath(program));
    const auto setAuto = [&](bool wanted) {
        SDlgOther::SetTestDriver([wanted](SDlgOther& dialog) {
            auto* box = MainDlgControl<QCheckBox>(dialog, "chk_auto");
            if (box->isChecked() != wanted) {
                QTest::mouseClick(box, Qt::LeftButton);
            }
            Click(dialog, "btn_ok");
        });
        dlg_->ApplyMoreSettings();
    };
    const auto shownChecked = [&] {
        bool checked = false;
        SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
            checked = MainDlgControl<QCheckBox>(dialog, "chk_auto")->isChecked();
            Click(dialog, "btn_close");
        });
        dlg_->ApplyMoreSettings();
        return checked;
    };

    setAuto(true);
    QFile entry(AutostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(entry.readAll())
                    .contains(QStringLiteral("Exec=") + QString::fromStdWString(program)));
    entry.close();
    EXPECT_TRUE(shownChecked());

    // An entry that starts the program from another place (it was moved) reads as off.
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write("[Desktop Entry]\nType=Application\nName=Sonaverk\nExec=/opt/elsewhere/sonaverk\n");
    entry.close();
    EXPECT_FALSE(shownChecked());

    setAuto(true);
    EXPECT_TRUE(shownChecked());
    setAuto(false);
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
    EXPECT_FALSE(shownChecked());
    EXPECT_EQ(Stored(L"auto"), L""); // start with login lives in the autostart entry only
}

} // namespace
