// The player below the recordings list in the real program window: the selected recording's
// picture is computed off the UI thread and shown with each side's talk time, kept beside the
// history and reused by the next start, renamed and removed with its recording; a recording
// that cannot be read shows an empty picture and why. With SONAVERK_PLAYER_SHOT set, a spoken
// call (espeak-ng) is shown in the window and saved to that PNG file to be looked at.
#include "library/PlayerPanel.h"
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/RecordingController.h"
#include "library/CallPictureBar.h"
#include "library/MainAdapter.h"
#include "library/RecordingMarks.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
    // A sound server of the test's own: what plays never reaches another test's speakers.
    testsupport::PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    const auto shell = Start();
    shell->List().AddRecording(call_, QStringLiteral("00:00:10"), QStringLiteral("0.16M"),
                               QStringLiteral("2026-12-18  09:30:05"));
    shell->Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->Window()));
    Select(*shell, call_);
    // In a text edit the keys are the edit's: a space typed into the title plays nothing.
    auto* title = shell->Window().findChild<QLineEdit*>(QStringLiteral("edit_title"));
    ASSERT_NE(title, nullptr);
    title->setFocus();
    QTest::keyClick(title, Qt::Key_A);
    QTest::keyClick(title, Qt::Key_Space);
    QTest::keyClick(title, Qt::Key_Left);
    QTest::keyClick(title, Qt::Key_B);
    EXPECT_EQ(title->text(), QStringLiteral("ab ")); // Left moved back over the space
    EXPECT_TRUE(shell->Controller().PlayingPath().isEmpty());
    EXPECT_EQ(shell->Window().Player()->PositionMs(), 0);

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

// A call of spoken turns (espeak-ng), the two sides taking turns, shown in the player with two
// marks kept for it and the position in the middle; saved for a person to look at. Only with
// SONAVERK_PLAYER_SHOT set.
TEST_F(PlayerPanelTest, ShotOfASpokenCall) {
    const QString shot = qEnvironmentVariable("SONAVERK_PLAYER_SHOT");
    if (shot.isEmpty()) {
        GTEST_SKIP() << "SONAVERK_PLAYER_SHOT names no file";
    }
    struct Turn {
        bool mic;
        double startSeconds;
        const char* text;
    };
    const Turn turns[] = {{true, 0.5, "你好，我想问一下上次说的报价，现在能确定了吗"},
                          {false, 7.5, "您好，报价已经出来了，我现在发给您，请您查收一下"},
                          {true, 15.0, "好的，收到了，价格比我想的高一点"},
                          {false, 20.0, "这个价格包含运费和安装，我们也可以再商量"},
                          {true, 24.0, "那就这样吧"},
                          {false, 29.0, "好的，那我明天把合同寄到您公司的地址"},
                          {true, 35.5, "谢谢，再见"}};
    const QString folder = QString::fromStdString((dir_ / "turns").string());
    ASSERT_TRUE(QDir().mkpath(folder));
    QString micInputs, systemInputs, micMix, systemMix;
    int micCount = 0, systemCount = 0;
    for (size_t i = 0; i < std::size(turns); ++i) {
        const QString wav = QDir(folder).filePath(QStringLiteral("turn%1.wav").arg(i));
        const std::string speak =
            "espeak-ng -v cmn -s 190 -w '" + wav.toStdString() + "' '" + turns[i].text + "'";
        ASSERT_EQ(std::system(speak.c_str()), 0);
        const QString delayed = QStringLiteral(" -i '%1'").arg(wav);
        const int delayMs = static_cast<int>(turns[i].startSeconds * 1000);
        QString& inputs = turns[i].mic ? micInputs : systemInputs;
        QString& mix = turns[i].mic ? micMix : systemMix;
        int& count = turns[i].mic ? micCount : systemCount;
        inputs += delayed;
        mix += QStringLiteral("[%1:a]adelay=%2:all=1[d%1];").arg(count).arg(delayMs);
        ++count;
    }
    const auto assemble = [](const QString& inputs, QString filters, int count,
                             const QString& out) {
        for (int i = 0; i < count; ++i) {
            filters += QStringLiteral("[d%1]").arg(i);
        }
        filters += QStringLiteral("amix=inputs=%1:normalize=0,apad=whole_dur=40,"
                                  "aformat=sample_rates=44100:channel_layouts=stereo")
                       .arg(count);
        const std::string command = "ffmpeg -nostdin -v error -y" + inputs.toStdString() +
                                    " -filter_complex '" + filters.toStdString() + "' '" +
                                    out.toStdString() + "'";
        return std::system(command.c_str()) == 0;
    };
    const QString mixPath = QDir(music_).filePath(QStringLiteral("2026-12-18_093005.mp3"));
    const QString micPath = QDir(music_).filePath(QStringLiteral("2026-12-18_093005.mic.mp3"));
    const QString systemPath =
        QDir(music_).filePath(QStringLiteral("2026-12-18_093005.system.mp3"));
    ASSERT_TRUE(assemble(micInputs, micMix, micCount, micPath));
    ASSERT_TRUE(assemble(systemInputs, systemMix, systemCount, systemPath));
    const std::string mix = "ffmpeg -nostdin -v error -y -i '" + micPath.toStdString() + "' -i '" +
                            systemPath.toStdString() + "' -filter_complex 'amix=inputs=2' '" +
                            mixPath.toStdString() + "'";
    ASSERT_EQ(std::system(mix.c_str()), 0);

    const auto shell = Start();
    shell->List().AddRecording(call_, QStringLiteral("00:00:10"), QStringLiteral("0.16M"),
                               QStringLiteral("2026-12-18  09:10:41"));
    shell->List().AddRecording(mixPath, QStringLiteral("00:00:40"), QStringLiteral("0.63M"),
                               QStringLiteral("2026-12-18  09:30:05"));
    ASSERT_TRUE(shell->Marks().Write(
        mixPath, {{7600, QStringLiteral("报价")}, {29200, QStringLiteral("合同")}}));
    shell->Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->Window()));
    Select(*shell, mixPath);
    PlayerPanel* panel = shell->Window().Player();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TalkLabel(*shell)->text().startsWith(QStringLiteral("麦克风")); }, 20000));
    EXPECT_EQ(panel->Bar()->Marks().size(), 2);
    panel->ShowPosition(21500);
    QApplication::processEvents();
    EXPECT_TRUE(shell->Window().grab().save(shot));
}

} // namespace
