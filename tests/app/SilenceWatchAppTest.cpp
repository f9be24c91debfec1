// The silence watch of the running program on the real sound server: a side that goes silent
// for 20 s is told once (the stand-in notification daemon records it) and marked beside the
// time on the main window and the floating window until sound returns; a source the server
// reports muted is told at once and unmuting clears it; nothing is told for a side that is not
// recorded, while paused, or with "silencewatch" 0.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "tests/app/NotificationStandIn.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/PulseTone.h"
#include "tests/support/TempDir.h"
#include "windows/SDlgFlow.h"
#include "windows/SDlgTip.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kMicSilent = QStringLiteral("麦克风已静音或无声音");
const QString kSystemSilent = QStringLiteral("系统声音无声音");
// The default source of the test server: the microphone.
const char* const kMicSource = "micsink.monitor";

class SilenceWatchAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        testsupport::UsePrivateXdgFolders(dir_.Path());
        SDlgTip::ClearAnswers();
        ASSERT_TRUE(daemon_.Registered());
    }
    void TearDown() override {
        SDlgTip::ClearAnswers();
        testsupport::Pactl(std::string("set-source-mute ") + kMicSource + " 0");
    }

    static void StoreSilenceWatch(int value) {
        ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        ini.SetInt(L"silencewatch", value);
    }
    static void MuteMicrophone(bool muted) {
        ASSERT_EQ(testsupport::Pactl(std::string("set-source-mute ") + kMicSource +
                                     (muted ? " 1" : " 0")),
                  0);
    }
    size_t Told(const QString& summary) const {
        size_t count = 0;
        for (const NotificationStandIn::Received& received : daemon_.Notifications()) {
            count += received.summary == summary ? 1 : 0;
        }
        return count;
    }
    // The mark of `side` ("mic" or "speak") on the main window and on the floating window.
    static bool MarkedOnBoth(AppShell& shell, const char* side) {
        const bool main = !shell.Window()
                               .findChild<QWidget*>(QStringLiteral("mark_%1_silent").arg(side))
                               ->isHidden();
        const bool flow = !shell.FlowWindow()
                               ->findChild<QLabel*>(QStringLiteral("flow_%1_silent").arg(side))
                               ->isHidden();
        EXPECT_EQ(main, flow) << side;
        return main && flow;
    }
    static void StopRecording(AppShell& shell) {
        SDlgTip::QueueAnswer(SDlgTip::IdCancel);
        shell.Controller().Stop();
        // The end's report lists the last file and offers it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.Controller().EndAwaited(); }, 10000));
    }

    // A sound server of the test's own: call detection and the mute watch look at every
    // program's streams and at the source's mute, which tests running beside it would change.
    testsupport::PrivatePulseServer server_;
    testsupport::TempDir dir_;
    NotificationStandIn daemon_;
};

TEST_F(SilenceWatchAppTest, ASideSilentForTwentySecondsIsToldOnceAndMarkedUntilSoundReturns) {
    testsupport::PulseTone voice("micsink", 440.0);
    testsupport::PulseTone other("speakers", 1000.0);
    ASSERT_TRUE(voice.Start());
    ASSERT_TRUE(other.Start());
    AppShell shell;
    shell.Start();
    shell.Window().show();
    ASSERT_TRUE(shell.Controller().Start());

    QTest::qWait(5000);
    voice.Stop();
    QElapsedTimer silent;
    silent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Told(kMicSilent) == 1; }, 40000));
    const qint64 toldAfterMs = silent.elapsed();
    EXPECT_GE(toldAfterMs, 19000) << "told after 20 s of silence";
    EXPECT_LE(toldAfterMs, 25000);
    EXPECT_EQ(daemon_.Notifications().back().appName, QStringLiteral("岚音语音聊天录音软件"));
    EXPECT_TRUE(MarkedOnBoth(shell, "mic"));
    EXPECT_FALSE(MarkedOnBoth(shell, "speak"));
    QTest::qWait(2000);
    EXPECT_EQ(Told(kMicSilent), 1u) << "once for the stretch";
    EXPECT_EQ(Told(kSystemSilent), 0u);

    // Sound returns: the marks go.
    testsupport::PulseTone voiceAgain("micsink", 440.0);
    ASSERT_TRUE(voiceAgain.Start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !MarkedOnBoth(shell, "mic"); }, 5000));

    // A source the server reports muted is told at once; unmuting clears the mark.
    MuteMicrophone(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Told(kMicSilent) == 2; }, 3000));
    EXPECT_TRUE(MarkedOnBoth(shell, "mic"));
    MuteMicrophone(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !MarkedOnBoth(shell, "mic"); }, 3000));
    EXPECT_EQ(Told(kSystemSilent), 0u);

    StopRecording(shell);
    EXPECT_FALSE(MarkedOnBoth(shell, "mic"));
}

// A muted microphone at the start of a recording, in each of the cases that decide whether it
// is watched.
struct MuteCase {
    const char* name;
    int silenceWatch;   // stored "silencewatch"; -1: missing
    int sourcePosition; // 0 microphone, 1 system sound, 2 both
    bool pausedFirst;   // the recording is paused when the source is muted
    bool told;
};
// Names the case in test listings (the fields hold addresses otherwise).
void PrintTo(const MuteCase& c, std::ostream* os) {
    *os << c.name;
}

class MutedMicrophone : public SilenceWatchAppTest,
                        public ::testing::WithParamInterface<MuteCase> {};

TEST_P(MutedMicrophone, IsToldAtOnceOnlyWhenWatched) {
    const MuteCase& test = GetParam();
    if (test.silenceWatch >= 0) {
        StoreSilenceWatch(test.silenceWatch);
    }
    testsupport::PulseTone voice("micsink", 440.0);
    ASSERT_TRUE(voice.Start());
    AppShell shell;
    shell.Start();
    shell.Choices().SelectSource(test.sourcePosition);
    ASSERT_TRUE(shell.Controller().Start());
    if (test.pausedFirst) {
        ASSERT_TRUE(shell.Controller().TogglePause());
    }
    MuteMicrophone(true);
    QTest::qWait(2500);
    if (test.pausedFirst) {
        EXPECT_EQ(Told(kMicSilent), 0u) << "nothing is watched while paused";
        ASSERT_TRUE(shell.Controller().TogglePause());
    }
    if (test.told) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Told(kMicSilent) == 1; }, 3000));
        EXPECT_TRUE(MarkedOnBoth(shell, "mic"));
    } else {
        QTest::qWait(2000);
        EXPECT_EQ(Told(kMicSilent), 0u);
        EXPECT_FALSE(MarkedOnBoth(shell, "mic"));
    }
    EXPECT_EQ(Told(kSystemSilent), 0u);
    StopRecording(shell);
}

INSTANTIATE_TEST_SUITE_P(Cases, MutedMicrophone,
                         ::testing::Values(MuteCase{"MissingSettingMeansOn", -1, 2, false, true},
                                           MuteCase{"OnWithTheMicrophoneAlone", 1, 0, false, true},
                                           MuteCase{"Off", 0, 2, false, false},
                                           MuteCase{"MicrophoneNotRecorded", 1, 1, false, false},
                                           MuteCase{"PausedThenResumed", 1, 2, true, true}),
                         [](const ::testing::TestParamInfo<MuteCase>& info) {
                             return info.param.name;
                         });

} // namespace
