// The choice of the system sound's source on the settings dialog's call page: the list of
// applications with their levels, the marks of those not playing and of look-alikes, and the
// choice read back (also through the dialog).
#include "windows/CaptureAppsPanel.h"
#include "windows/SDlgOther.h"

#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

template <typename T> T* PanelControl(QWidget& parent, const char* name) {
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

PlayedApplication App(const char* binary, const char* name, int playing,
                      std::vector<std::string> programs = {}, bool lookAlike = false) {
    PlayedApplication app;
    app.binary = binary;
    app.name = name;
    app.playingStreams = playing;
    app.programs = std::move(programs);
    app.lookAlike = lookAlike;
    return app;
}

std::vector<PlayedApplication> Apps() {
    return {App("callbox", "Call App", 1), App("musicbox", "", 0),
            App("electron", "Chromium input", 2,
                {"/usr/lib/slack/resources/app.asar", "/opt/teams/resources/app.asar"}, true)};
}

QTreeWidgetItem* Row(QTreeWidget* list, const QString& binary) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->data(0, Qt::UserRole + 1).toString() == binary) {
            return list->topLevelItem(i);
        }
    }
    return nullptr;
}

TEST(CaptureAppsPanelTest, ListsApplicationsWithLevelsAndMarksWhatDoesNotPlay) {
    CaptureAppsPanel panel;
    panel.SetSources(Apps,
                     [](const std::string& binary) { return binary == "callbox" ? 0.5F : 0.0F; });
    panel.SetChosen({QStringLiteral("callbox"), QStringLiteral("gonebox")});
    auto* list = PanelControl<QTreeWidget>(panel, "tree_apps");
    ASSERT_EQ(list->topLevelItemCount(), 4);

    // Playing, with its name, binary and a live level.
    QTreeWidgetItem* call = Row(list, QStringLiteral("callbox"));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->text(0), QStringLiteral("Call App (callbox)"));
    EXPECT_EQ(call->checkState(0), Qt::Checked);
    auto* bar = qobject_cast<QProgressBar*>(list->itemWidget(call, 1));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), CaptureAppsPanel::LevelPosition(0.5F));
    EXPECT_GT(bar->value(), 80);

    // Played before, and chosen but not running: both marked as not playing.
    EXPECT_EQ(Row(list, QStringLiteral("musicbox"))->text(1), QStringLiteral("未在播放"));
    QTreeWidgetItem* gone = Row(list, QStringLiteral("gonebox"));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->text(1), QStringLiteral("未在播放"));
    EXPECT_EQ(gone->checkState(0), Qt::Checked);

    // Programs behind one binary: said to be recorded together, each named below.
    QTreeWidgetItem* electron = Row(list, QStringLiteral("electron"));
    ASSERT_NE(electron, nullptr);
    EXPECT_TRUE(electron->text(0).contains(QStringLiteral("无法分开录制")));
    ASSERT_EQ(electron->childCount(), 2);
    EXPECT_EQ(electron->child(0)->text(0), QStringLiteral("/usr/lib/slack/resources/app.asar"));

    EXPECT_EQ(panel.Chosen(), (QStringList{QStringLiteral("callbox"), QStringLiteral("gonebox")}));
    // Ticking another one keeps the choice of applications; "全部系统声音" chooses none.
    Row(list, QStringLiteral("musicbox"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(panel.Chosen().size(), 3);
    PanelControl<QRadioButton>(panel, "radio_allsound")->setChecked(true);
    EXPECT_TRUE(panel.Chosen().isEmpty());
    Row(list, QStringLiteral("musicbox"))->setCheckState(0, Qt::Unchecked);
    Row(list, QStringLiteral("musicbox"))->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(PanelControl<QRadioButton>(panel, "radio_someapps")->isChecked());
}

TEST(CaptureAppsPanelTest, LevelBarReadsDecibels) {
    const struct {
        float peak;
        int position;
    } cases[] = {{0.0F, 0},  {0.0005F, 0}, {0.001F, 0}, {0.01F, 33},
                 {0.1F, 67}, {1.0F, 100},  {2.0F, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(CaptureAppsPanel::LevelPosition(c.peak), c.position) << c.peak;
    }
}

// Through the dialog: the stored choice comes in ticked, and what is ticked goes out on OK
// (nothing on close); with nothing chosen, all system sound.
TEST(CaptureAppsPanelTest, DialogTakesTheChoiceInAndOut) {
    HotkeyTable hotkeys{{0, 0x70, 2}, {1, 0x71, 2}, {2, 0x72, 2}};
    MoreSettings settings;
    settings.captureApps = {QStringLiteral("callbox")};
    SDlgOther dialog(nullptr, hotkeys, settings);
    dialog.SetApplicationSources(Apps, {});
    SDlgOther::SetTestDriver([](SDlgOther& d) {
        auto* tabs = PanelControl<QTabWidget>(d, "tabs");
        tabs->setCurrentIndex(1);
        auto* list = PanelControl<QTreeWidget>(d, "tree_apps");
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(PanelControl<QRadioButton>(d, "radio_someapps")->isChecked());
        EXPECT_EQ(Row(list, QStringLiteral("callbox"))->checkState(0), Qt::Checked);
        Row(list, QStringLiteral("electron"))->setCheckState(0, Qt::Checked);
        // The call page still fits the dialog.
        EXPECT_LE(d.findChild<QWidget*>(QStringLiteral("page_call"))->sizeHint().height(),
                  tabs->height());
        QTest::mouseClick(PanelControl<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Run(), SDlgOther::IdOk);
    EXPECT_EQ(dialog.Settings().captureApps,
              (QStringList{QStringLiteral("callbox"), QStringLiteral("electron")}));

    SDlgOther none(nullptr, hotkeys);
    SDlgOther::SetTestDriver([](SDlgOther& d) {
        EXPECT_TRUE(PanelControl<QRadioButton>(d, "radio_allsound")->isChecked());
        QTest::mouseClick(PanelControl<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_EQ(none.Run(), SDlgOther::IdOk);
    EXPECT_TRUE(none.Settings().captureApps.isEmpty());
    SDlgOther::SetTestDriver({});
}

} // namespace
