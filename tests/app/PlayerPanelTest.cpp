// The player below the recordings list in the real program window: the selected recording's
// picture is computed off the UI thread and shown with each side's talk time, kept beside the
// history and reused by the next start, renamed and removed with its recording; a recording
// that cannot be read shows an empty picture and why. With SONAVERK_PLAYER_SHOT set, the
// window with the player is saved to that PNG file to be looked at.
#include "library/PlayerPanel.h"
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/RecordingController.h"
#include "library/CallPictureBar.h"
#include "library/MainAdapter.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Writes a 10 s call with FFmpeg: the mix and its two track files, the microphone speaking
// (a tone) from 1 s to 3 s, the system sound from 4 s to 7 s.
bool WriteCall(const QString& mixPath) {
    const auto write = [](const QString& path, const char* expression) {
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=" + std::string(expression) +
            ":s=44100:d=10' -ac 2 '" + QFile::encodeName(path).toStdString() + "'";
        return std::system(command.c_str()) == 0;
    };
    const char* mic = "0.3*sin(2*PI*440*t)*between(t\\,1\\,3)";
    const char* system = "0.3*sin(2*PI*1000*t)*between(t\\,4\\,7)";
    QString base = mixPath;
    base.chop(4); // ".mp3"
    return write(base + QStringLiteral(".mic.mp3"), mic) &&
           write(base + QStringLiteral(".system.mp3"), system) &&
           write(
               mixPath,
               "0.15*sin(2*PI*440*t)*between(t\\,1\\,3)+0.15*sin(2*PI*1000*t)*between(t\\,4\\,7)");
}

class PlayerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        music_ = QString::fromStdString((dir_ / "music").string());
        ASSERT_TRUE(QDir().mkpath(music_));
        call_ = QDir(music_).filePath(QStringLiteral("call.mp3"));
        ASSERT_TRUE(WriteCall(call_));
        broken_ = QDir(music_).filePath(QStringLiteral("broken.mp3"));
        QFile text(broken_);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is not an audio file\n");
    }

    std::unique_ptr<AppShell> Start() {
        auto shell = std::make_unique<AppShell>();
        shell->Start();
        return shell;
    }

    static void Select(AppShell& shell, const QString& path) {
        const int row = shell.List().IndexOfPath(path);
        ASSERT_GE(row, 0);
        shell.Window().RecordingsView()->setCurrentIndex(shell.List().index(row));
    }

    static QLabel* TalkLabel(AppShell& shell) {
        return shell.Window().findChild<QLabel*>(QStringLiteral("txt_player_talk"));
    }

    // The files beside the history that hold pictures.
    static QStringList PictureFiles() {
        return QDir(QDir(CSettingsStore::DataFolder()).filePath(QStringLiteral("pictures")))
            .entryList(QDir::Files);
    }

    testsupport::TempDir dir_;
    QString music_;
    QString call_;
    QString broken_;
};

const QString kTalkTimes = QStringLiteral("麦克风 00:02 · 系统声音 00:03");

TEST_F(PlayerPanelTest, TheSelectedCallsPictureIsComputedAsideKeptAndFollowsItsRecording) {
    {
        const auto shell = Start();
        shell->List().AddRecording(call_, QStringLiteral("00:00:10"), QStringLiteral("0.16M"),
                                   QStringLiteral("2026-12-18  09:30:05"));
        shell->Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->Window()));
        PlayerPanel* panel = shell->Window().Player();
        ASSERT_NE(panel, nullptr);

        // The UI thread goes on while the picture is computed: a timer of its event loop ticks.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        Select(*shell, call_);
        EXPECT_EQ(panel->Recording(), call_);
        EXPECT_NE(TalkLabel(*shell)->text(), kTalkTimes); // not there yet: computed aside
        ASSERT_TRUE(QTest::qWaitFor([&] { return TalkLabel(*shell)->text() == kTalkTimes; }, 20000))
            << TalkLabel(*shell)->text().toStdString();
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(panel->Bar()->DurationMs() / 100, 100); // 10 s, to the step
        EXPECT_EQ(PictureFiles().size(), 1);

        const QString shot = qEnvironmentVariable("SONAVERK_PLAYER_SHOT");
        if (!shot.isEmpty()) {
            panel->Bar()->SetMarks(
                {{2000, QStringLiteral("报价")}, {5200, QStringLiteral("地址")}});
            panel->ShowPosition(4600);
            QApplication::processEvents();
            EXPECT_TRUE(shell->Window().grab().save(shot));
        }
    }
    // The next start draws the stored picture at once, before the event loop runs again.
    {
        const auto shell = Start();
        ASSERT_GE(shell->List().IndexOfPath(call_), 0);
        Select(*shell, call_);
        EXPECT_EQ(TalkLabel(*shell)->text(), kTalkTimes);

        // Renamed: the picture goes along, under the new name only.
        const QStringList before = PictureFiles();
        ASSERT_TRUE(shell->Controller().RenameEntry(call_, QStringLiteral("renamed.mp3")));
        const QString renamed = QDir(music_).filePath(QStringLiteral("renamed.mp3"));
        const QStringList after = PictureFiles();
        ASSERT_EQ(after.size(), 1);
        EXPECT_NE(after, before);
        Select(*shell, renamed);
        EXPECT_EQ(TalkLabel(*shell)->text(), kTalkTimes); // at once: it was kept

        // Removed (the answer "delete" in the removal dialog): the picture goes too.
        ASSERT_TRUE(shell->Controller().RemoveEntry(renamed));
        QDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = shell->Window().findChild<QDialog*>(QStringLiteral("DlgItemdel"));
                return dialog != nullptr && dialog->isVisible();
            },
            5000));
        dialog->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->List().IndexOfPath(renamed) < 0; }, 5000));
        EXPECT_TRUE(PictureFiles().isEmpty());
    }
}

TEST_F(PlayerPanelTest, AnUnreadableRecordingShowsAnEmptyPictureAndWhy) {
    const auto shell = Start();
    shell->List().AddRecording(broken_, QStringLiteral("00:00:10"), QStringLiteral("0.01M"),
                               QStringLiteral("2026-12-18  09:30:05"));
    Select(*shell, broken_);
    QLabel* talk = TalkLabel(*shell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return talk->property("error").toBool(); }, 20000));
    EXPECT_TRUE(talk->text().startsWith(QStringLiteral("无法读取该录音：")))
        << talk->text().toStdString();
    EXPECT_TRUE(PictureFiles().isEmpty()); // nothing kept: it may be readable later
}

// Space plays the selected recording from where its bar stands, Right steps 5 s on: the
// request reaches the flow, which plays that entry.
TEST_F(PlayerPanelTest, KeysPlayAndStepThroughTheFlow) {
    const auto shell = Start();
    shell->List().AddRecording(call_, QStringLiteral("00:00:10"), QStringLiteral("0.16M"),
                               QStringLiteral("2026-12-18  09:30:05"));
    shell->Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->Window()));
    Select(*shell, call_);
    shell->Window().RecordingsView()->setFocus();
    QTest::keyClick(&shell->Window(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->Controller().PlayingPath() == call_; }, 5000));
    EXPECT_TRUE(shell->Window().Player()->Playing());
    QTest::keyClick(&shell->Window(), Qt::Key_Space);
    EXPECT_TRUE(shell->Controller().PlaybackPaused());
    EXPECT_TRUE(shell->Window().Player()->Paused());
    const qint64 before = shell->Window().Player()->PositionMs();
    QTest::keyClick(&shell->Window(), Qt::Key_Right);
    EXPECT_EQ(shell->Window().Player()->PositionMs(), before + PlayerPanel::kStepMs);
    EXPECT_FALSE(shell->Controller().PlaybackPaused()); // a seek plays from there
    shell->Controller().Finish();
}

} // namespace
