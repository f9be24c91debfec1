// The call detection of the running program on the real sound server, with a stand-in call
// program (one process binary holding a record stream on the default source and a playback
// stream into "speakers": copies of pacat under one name) and a stand-in notification daemon
// that records what it is told and clicks the actions.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/CallWatch.h"
#include "app/RecordingController.h"
#include "app/SilenceMonitor.h"
#include "common/CFileIni.h"
#include "engine/ServerStreamWatch.h"
#include "library/MainAdapter.h"
#include "tests/app/NotificationStandIn.h"
#include "tests/support/AppPlayer.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kCaller = QStringLiteral("callapp");

// A stand-in call program: `binary`'s record stream on the default source and its playback
// stream into "speakers".
struct CallProgram {
    explicit CallProgram(const std::string& binary) : microphone(binary), speaker(binary) {}
    bool Start(bool record = true, bool play = true) {
        return (!record || microphone.Record()) &&
               (!play || speaker.Play("speakers", 440.0, 120.0));
    }
    void Stop() {
        microphone.Stop();
        speaker.Stop();
    }
    testsupport::AppPlayer microphone;
    testsupport::AppPlayer speaker;
};

class CallDetectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        testsupport::UsePrivateXdgFolders(dir_.Path());
        SDlgTip::ClearAnswers();
        ASSERT_TRUE(daemon_.Registered());
    }
    void TearDown() override {
        SDlgOther::SetTestDriver({});
        SDlgTip::ClearAnswers();
    }

    static void Store(const wchar_t* key, const std::wstring& value) {
        ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        ini.SetString(key, value);
    }
    // The notifications whose summary holds `text`.
    std::vector<NotificationStandIn::Received> Told(const QString& text) const {
        std::vector<NotificationStandIn::Received> found;
        for (const NotificationStandIn::Received& received : daemon_.Notifications()) {
            if (received.summary.contains(text)) {
                found.push_back(received);
            }
        }
        return found;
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

TEST_F(CallDetectionTest, RemindMeOffersToRecordAndItsActionStartsARecording) {
    Store(L"callstart", L"1");
    AppShell shell;
    shell.Start();
    CallProgram call(kCaller.toStdString());
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Told(QStringLiteral("正在通话，是否录音？")).empty(); }, 10000));
    const NotificationStandIn::Received told = Told(QStringLiteral("正在通话，是否录音？")).front();
    EXPECT_EQ(told.summary, kCaller + QStringLiteral(" 正在通话，是否录音？"));
    EXPECT_TRUE(told.actions.contains(QString::fromLatin1(CallWatch::kStartKey)));
    EXPECT_TRUE(told.actions.contains(QStringLiteral("开始录音")));
    EXPECT_FALSE(shell.Controller().IsRecording()) << "only reminded";

    daemon_.Invoke(told.id, QString::fromLatin1(CallWatch::kStartKey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.Controller().IsRecording(); }, 5000));
    // Started by the user's click: the end of the call does not stop it.
    call.Stop();
    QTest::qWait(12000);
    EXPECT_TRUE(shell.Controller().IsRecording());
    EXPECT_EQ(Told(QStringLiteral("正在通话")).size(), 1u) << "told once";
    StopRecording(shell);
}

TEST_F(CallDetectionTest, AutoRecordStartsAtOnceAndStopsTenSecondsAfterTheMicrophoneIsReleased) {
    Store(L"callstart", L"2");
    AppShell shell;
    shell.Start();
    const int listed = shell.List().Count();
    CallProgram call(kCaller.toStdString());
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.Controller().IsRecording(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Told(QStringLiteral("已开始录音")).empty(); }, 3000));
    const NotificationStandIn::Received told = Told(QStringLiteral("已开始录音")).front();
    EXPECT_TRUE(told.summary.startsWith(kCaller));
    EXPECT_TRUE(told.actions.contains(QString::fromLatin1(CallWatch::kStopKey)));
    EXPECT_TRUE(told.actions.contains(QStringLiteral("停止录音")));

    QTest::qWait(3000);
    // The program lets the microphone go (the other side's voice still plays for a moment).
    call.microphone.Stop();
    QElapsedTimer released;
    released.start();
    // Stopped, and the end's report listed the last file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shell.Controller().IsRecording() && !shell.Controller().EndAwaited(); },
        20000));
    EXPECT_GE(released.elapsed(), 9500);
    EXPECT_LE(released.elapsed(), 14000);
    call.Stop();
    // The file is listed like any other, and no prompt waits for an answer.
    EXPECT_EQ(shell.List().Count(), listed + 1);
    EXPECT_FALSE(shell.Controller().WaitingForAnswer());
}

TEST_F(CallDetectionTest, WithApplicationsChosenACallsRecordingTakesTheCallsProgramAlone) {
    Store(L"callstart", L"2");
    Store(L"captureapps", L"otherapp");
    testsupport::AppPlayer other("otherapp");
    ASSERT_TRUE(other.Play("speakers", 1000.0, 120.0));
    AppShell shell;
    shell.Start();
    CallProgram call(kCaller.toStdString());
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.Controller().IsRecording(); }, 10000));
    QTest::qWait(3000);
    call.microphone.Stop();
    // Stopped, and the end's report listed the last file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shell.Controller().IsRecording() && !shell.Controller().EndAwaited(); },
        20000));
    call.Stop();
    other.Stop();
    ASSERT_GE(shell.List().Count(), 1);
    const testsupport::DecodedAudio file =
        testsupport::DecodeAudioFile(shell.List().EntryAt(0).path.toStdString());
    ASSERT_TRUE(file.ok) << file.error;
    const std::vector<float> mono = testsupport::ChannelOf(file.samples, file.channels, -1);
    EXPECT_GT(testsupport::SteadyToneAmplitude(mono, file.sampleRate, 440.0), 0.05)
        << "the call's program";
    EXPECT_LT(testsupport::SteadyToneAmplitude(mono, file.sampleRate, 1000.0), 0.01)
        << "not the chosen application that is not in the call";
}

TEST_F(CallDetectionTest, TheStopActionStopsTheRecordingItAnnounced) {
    Store(L"callstart", L"2");
    AppShell shell;
    shell.Start();
    CallProgram call(kCaller.toStdString());
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Told(QStringLiteral("已开始录音")).empty(); }, 10000));
    SDlgTip::QueueAnswer(SDlgTip::IdCancel); // "录制成功！", as after the stop button
    daemon_.Invoke(Told(QStringLiteral("已开始录音")).front().id,
                   QString::fromLatin1(CallWatch::kStopKey));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !shell.Controller().IsRecording() && !shell.Controller().EndAwaited(); },
        5000));
    call.Stop();
}

TEST_F(CallDetectionTest, AUserRecordingIsNeitherInterruptedNorStoppedByACall) {
    Store(L"callstart", L"2");
    AppShell shell;
    shell.Start();
    ASSERT_TRUE(shell.Controller().Start());
    CallProgram call(kCaller.toStdString());
    ASSERT_TRUE(call.Start());
    QTest::qWait(6000);
    EXPECT_TRUE(Told(QStringLiteral("正在通话")).empty()) << "a recording runs: left alone";
    call.Stop();
    QTest::qWait(12000);
    EXPECT_TRUE(shell.Controller().IsRecording());
    StopRecording(shell);
}

TEST_F(CallDetectionTest, TheCallPageStoresItsChoicesAndTheProgramFollowsThem) {
    AppShell shell;
    shell.Start();
    EXPECT_EQ(shell.Calls().CurrentMode(), CallWatch::Mode::Nothing) << "the default";
    EXPECT_TRUE(shell.Silence().Enabled()) << "missing: on";

    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        auto* silence = dialog.findChild<QCheckBox*>(QStringLiteral("chk_silence"));
        auto* callStart = dialog.findChild<QComboBox*>(QStringLiteral("call_cb"));
        auto* ignore = dialog.findChild<QLineEdit*>(QStringLiteral("edit_callignore"));
        ASSERT_TRUE(silence && callStart && ignore);
        EXPECT_TRUE(silence->isChecked());
        EXPECT_EQ(callStart->currentText(), QStringLiteral("不做任何事"));
        EXPECT_EQ(callStart->itemText(1), QStringLiteral("提醒我录音"));
        EXPECT_EQ(callStart->itemText(2), QStringLiteral("自动录音"));
        silence->click();
        callStart->setCurrentIndex(2);
        ignore->setText(QStringLiteral(" obs; zoom ;; obs"));
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("btn_ok")),
                          Qt::LeftButton);
    });
    shell.ApplyMoreSettings();
    EXPECT_FALSE(shell.Silence().Enabled());
    EXPECT_EQ(shell.Calls().CurrentMode(), CallWatch::Mode::Record);

    CFileIni ini;
    ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
    ini.SetSection(L"Settings");
    const std::pair<const wchar_t*, std::wstring> stored[] = {
        {L"silencewatch", L"0"}, {L"callstart", L"2"}, {L"callignore", L"obs;zoom"}};
    for (const auto& [key, value] : stored) {
        std::wstring read;
        EXPECT_TRUE(ini.GetString(key, read));
        EXPECT_EQ(read, value) << QString::fromWCharArray(key).toStdString();
    }

    // The dialog shows them again; a close without confirmation changes nothing.
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("chk_silence"))->isChecked());
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("call_cb"))->currentIndex(), 2);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edit_callignore"))->text(),
                  QStringLiteral("obs; zoom"));
        dialog.findChild<QComboBox*>(QStringLiteral("call_cb"))->setCurrentIndex(0);
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("btn_close")),
                          Qt::LeftButton);
    });
    shell.ApplyMoreSettings();
    SDlgOther::SetTestDriver({});
    EXPECT_EQ(shell.Calls().CurrentMode(), CallWatch::Mode::Record);
}

// Programs that are no call, whatever the choice.
struct NoCall {
    const char* name;
    const wchar_t* ignore; // "callignore"
    bool record;           // the program records from the default source
    bool play;             // the program plays into "speakers"
    bool meter;            // a level meter (peak-detect record stream) plays and shows levels
};
// Names the case in test listings (the fields hold addresses otherwise).
void PrintTo(const NoCall& c, std::ostream* os) {
    *os << c.name;
}

class NotACall : public CallDetectionTest, public ::testing::WithParamInterface<NoCall> {};

TEST_P(NotACall, IsNeverTold) {
    const NoCall& test = GetParam();
    Store(L"callstart", L"1");
    Store(L"callignore", test.ignore);
    AppShell shell;
    shell.Start();
    CallProgram call(kCaller.toStdString());
    QProcess meter;
    if (test.meter) {
        meter.start(QStringLiteral(LEVEL_METER_CHILD), {});
        ASSERT_TRUE(meter.waitForStarted(5000));
    } else {
        ASSERT_TRUE(call.Start(test.record, test.play));
    }
    QTest::qWait(7000);
    // The program's streams are there for the server to report (the case is not empty).
    ServerStreamWatch server;
    ASSERT_TRUE(server.Start());
    const std::string binary = test.meter ? "level_meter_child" : kCaller.toStdString();
    bool records = false;
    bool plays = false;
    for (const ServerStream& stream : server.Snapshot()) {
        if (stream.processBinary == binary) {
            (stream.kind == ServerStream::Kind::Record ? records : plays) = true;
        }
    }
    EXPECT_EQ(records, test.record || test.meter);
    EXPECT_EQ(plays, test.play || test.meter);
    EXPECT_TRUE(Told(QStringLiteral("正在通话")).empty());
    EXPECT_FALSE(shell.Controller().IsRecording());
    if (test.meter) {
        EXPECT_EQ(meter.state(), QProcess::Running) << "the meter ran throughout";
        meter.kill();
        meter.waitForFinished(5000);
    }
    call.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotACall,
    ::testing::Values(NoCall{"OnTheIgnoreList", L"obs;callapp", true, true, false},
                      NoCall{"OnlyRecording", L"", true, false, false},
                      NoCall{"OnlyPlaying", L"", false, true, false},
                      NoCall{"ALevelMeter", L"", false, false, true}),
    [](const ::testing::TestParamInfo<NoCall>& info) { return info.param.name; });

} // namespace
