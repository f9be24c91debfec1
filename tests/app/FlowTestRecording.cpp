// Recording from the main window with real capture: start, pause, resume, stop, the list
// entries, splitting, a full disk, a file-size limit, start failures and exiting while
// recording.
#include "tests/app/FlowTestFixture.h"

#include "app/CSettingsStore.h"
#include "app/EngineRecorder.h"
#include "app/LevelMeter.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "engine/Record.h"
#include "library/MainAdapter.h"
#include "library/RecordingEntry.h"
#include "library/RecordingTexts.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PulseTone.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/ToneAnalysis.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <fstream>
#include <sys/resource.h>

using namespace flowtest;

namespace {

constexpr double kSystemToneHz = 440.0;
constexpr double kMicToneHz = 1000.0;

// Seconds of "hh:mm:ss".
int SecondsOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()
                             : -1;
}

double Tone(const testsupport::DecodedAudio& audio, double hz) {
    return testsupport::SteadyToneAmplitude(
        testsupport::ChannelOf(audio.samples, audio.channels, -1), audio.sampleRate, hz);
}

class FlowRecordingTest : public FlowWindowTest {
protected:
    Record& Engine() const { return window->Recorder().Engine(); }
    bool RecordedAtLeast(double seconds) {
        return WaitUntil([&] { return Engine().TotalSeconds() >= seconds; }, 20000);
    }
    // The total stops moving once the capture is paused and the queued audio is written.
    double SettledTotal() {
        double last = Engine().TotalSeconds();
        for (int i = 0; i < 40; ++i) {
            Pump(250);
            const double now = Engine().TotalSeconds();
            if (now == last) {
                break;
            }
            last = now;
        }
        return Engine().TotalSeconds();
    }
    // A recording that ended by itself is listed, and its file holds over a second of the
    // system sound's tone.
    void ExpectOneListedFileWithTheSystemTone() {
        ASSERT_EQ(List().Count(), 1);
        const auto audio = testsupport::DecodeAudioFile(List().EntryAt(0).path.toStdString());
        ASSERT_TRUE(audio.ok) << audio.error;
        EXPECT_GT(audio.Seconds(), 1.0);
        EXPECT_GT(Tone(audio, kSystemToneHz), 0.05);
    }
};

} // namespace

TEST_F(FlowRecordingTest, StartPauseResumeStopListsTheFileWithItsTexts) {
    StartSoundServer();
    testsupport::PulseTone system("speakers", kSystemToneHz);
    testsupport::PulseTone mic("micsink", kMicToneHz);
    ASSERT_TRUE(system.Start());
    ASSERT_TRUE(pulse->WaitForShortLatency("speakers"));
    ASSERT_TRUE(mic.Start());
    ASSERT_TRUE(pulse->WaitForShortLatency("micsink"));
    OpenWindow();

    Click("btn_start");
    ASSERT_TRUE(window->Controller().IsRecording());
    EXPECT_TRUE(Button("btn_stop")->isEnabled());
    EXPECT_EQ(Button("btn_start")->property("skin").toString(), QStringLiteral("_skin.btn_pause"));
    EXPECT_EQ(Button("btn_start")->toolTip(), QStringLiteral("暂停"));
    EXPECT_EQ(Label("txt_state")->text(), QStringLiteral("暂停"));
    ASSERT_TRUE(RecordedAtLeast(2.0));
    // The live meters show both sources arriving (tones at half of full scale: about -6 dB).
    auto* micMeter = window->Window().findChild<LevelMeter*>(QStringLiteral("meter_mic"));
    auto* speakMeter = window->Window().findChild<LevelMeter*>(QStringLiteral("meter_speak"));
    ASSERT_NE(micMeter, nullptr);
    ASSERT_NE(speakMeter, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return micMeter->Level() > 0.7 && speakMeter->Level() > 0.7; }));

    Click("btn_start"); // pause
    ASSERT_TRUE(window->Controller().IsPaused());
    EXPECT_EQ(Button("btn_start")->property("skin").toString(), QStringLiteral("_skin.btn_kaisi"));
    EXPECT_EQ(Label("txt_state")->text(), QStringLiteral("开始"));
    const double pausedAt = SettledTotal();
    EXPECT_EQ(micMeter->Level(), 0.0); // nothing arrives while paused
    EXPECT_EQ(speakMeter->Level(), 0.0);
    Pump(2200);                                   // two ticks of the one-second timer
    EXPECT_EQ(Engine().TotalSeconds(), pausedAt); // the time stands still
    EXPECT_EQ(Label("txt_time")->text(), RecordingTexts::DurationText(pausedAt));

    Click("btn_start"); // resume
    ASSERT_FALSE(window->Controller().IsPaused());
    ASSERT_TRUE(RecordedAtLeast(pausedAt + 1.5));

    SDlgTip::QueueAnswer(SDlgTip::IdClose); // keep the file manager out of it
    Click("btn_stop");
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().EndAwaited(); }));
    const TipPrompt prompt = SDlgTip::LastShown();
    EXPECT_EQ(prompt.title, QStringLiteral("提示"));
    EXPECT_EQ(prompt.mainText, QStringLiteral("录制成功！"));
    EXPECT_EQ(prompt.iconSkin, QStringLiteral("skin.icon.yes"));
    EXPECT_EQ(prompt.okCaption, QStringLiteral("前往导出文件位置"));
    EXPECT_TRUE(prompt.noCaption.isEmpty());

    // Idle again.
    EXPECT_FALSE(window->Controller().IsRecording());
    EXPECT_FALSE(Button("btn_stop")->isEnabled());
    EXPECT_EQ(Label("txt_time")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Button("btn_start")->property("skin").toString(), QStringLiteral("_skin.btn_kaisi"));

    // The list held the file before the prompt was shown.
    ASSERT_EQ(List().Count(), 1);
    const RecordingEntry entry = List().EntryAt(0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.mp3$"))
                    .match(entry.ShownName())
                    .hasMatch())
        << entry.ShownName().toStdString();
    EXPECT_TRUE(entry.path.startsWith(ExportFolder()));
    EXPECT_EQ(entry.sizeText, RecordingTexts::SizeText(QFile(entry.path).size()));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-[1-9]\\d?-[1-9]\\d?  \\d\\d:\\d\\d:\\d\\d$"))
            .match(entry.dateText)
            .hasMatch())
        << entry.dateText.toStdString();
    // The row shows the entry.
    const QModelIndex row = List().index(0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), entry.ShownName());
    EXPECT_EQ(row.data(MainAdapter::DurationRole).toString(), entry.durationText);
    EXPECT_EQ(row.data(MainAdapter::SizeTextRole).toString(), entry.sizeText);
    EXPECT_EQ(row.data(MainAdapter::DateRole).toString(), entry.dateText);

    // The file decodes with both tones, as long as its duration text says (pause excluded).
    const auto audio = testsupport::DecodeAudioFile(entry.path.toStdString());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), SecondsOf(entry.durationText) + 0.5, 1.0);
    EXPECT_GT(Tone(audio, kSystemToneHz), 0.05);
    EXPECT_GT(Tone(audio, kMicToneHz), 0.05);
}

TEST_F(FlowRecordingTest, SplitRecordingListsEveryPartNewestFirst) {
    StartSoundServer();
    testsupport::PulseTone system("speakers", kSystemToneHz);
    ASSERT_TRUE(system.Start());
    ASSERT_TRUE(pulse->WaitForShortLatency("speakers"));
    StoreSplit(2.0 / 60.0); // parts of two seconds
    OpenWindow();

    Click("btn_start");
    ASSERT_TRUE(window->Controller().IsRecording());
    ASSERT_TRUE(WaitUntil([&] { return List().Count() >= 2; }, 20000));
    SDlgTip::QueueAnswer(SDlgTip::IdClose);
    Click("btn_stop");
    ASSERT_FALSE(window->Controller().IsRecording());
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().EndAwaited(); }));

    const int parts = List().Count();
    ASSERT_GE(parts, 3);
    for (int i = 0; i < parts; ++i) {
        const RecordingEntry entry = List().EntryAt(i);
        // Newest first: the top row is the last part.
        EXPECT_TRUE(entry.ShownName().endsWith(QStringLiteral("_%1.mp3").arg(parts - 1 - i)))
            << entry.ShownName().toStdString();
        const auto audio = testsupport::DecodeAudioFile(entry.path.toStdString());
        ASSERT_TRUE(audio.ok) << audio.error;
        EXPECT_NEAR(audio.Seconds(), SecondsOf(entry.durationText) + 0.5, 1.0)
            << entry.ShownName().toStdString();
        if (i > 0) {
            EXPECT_EQ(entry.durationText, QStringLiteral("00:00:02"));
        }
    }
}

TEST_F(FlowRecordingTest, FullDiskEndsTheRecordingWithTheFileListed) {
    testsupport::SmallDisk disk;
    if (!disk.Available()) {
        GTEST_SKIP() << "no small file system to fill: " << disk.Why();
    }
    StartSoundServer();
    testsupport::PulseTone system("speakers", kSystemToneHz);
    ASSERT_TRUE(system.Start());
    ASSERT_TRUE(pulse->WaitForShortLatency("speakers"));
    const std::filesystem::path folder = disk.Path() / ("flow-" + dir.Path().filename().string());
    std::filesystem::create_directories(folder);
    OpenWindow(Q(folder));
    window->Window().findChild<QComboBox*>(QStringLiteral("type_cb"))->setCurrentIndex(1); // WAV
    auto* rates = window->Window().findChild<QComboBox*>(QStringLiteral("hz_cb"));
    rates->setCurrentIndex(rates->count() - 1); // its highest rate fills the disk soonest

    SDlgTip::QueueAnswer(SDlgTip::IdClose);
    Click("btn_start");
    ASSERT_TRUE(window->Controller().IsRecording());
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().IsRecording(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return SDlgTip::LastShown().mainText != QString(); }));
    Pump(200);
    const TipPrompt prompt = SDlgTip::LastShown();
    EXPECT_EQ(prompt.mainText, QStringLiteral("磁盘空间不足，录制结束！"));
    EXPECT_EQ(prompt.iconSkin, QStringLiteral("skin.icon.yes"));
    EXPECT_EQ(prompt.okCaption, QStringLiteral("前往导出文件位置"));
    EXPECT_FALSE(Button("btn_stop")->isEnabled());

    ExpectOneListedFileWithTheSystemTone();
    CloseWindow();
    std::filesystem::remove_all(folder);
}

TEST_F(FlowRecordingTest, FileSizeLimitEndsTheRecordingWithTheFileListedAndSaysWhy) {
    StartSoundServer();
    testsupport::PulseTone system("speakers", kSystemToneHz);
    ASSERT_TRUE(system.Start());
    ASSERT_TRUE(pulse->WaitForShortLatency("speakers"));
    OpenWindow();
    window->Window().findChild<QComboBox*>(QStringLiteral("type_cb"))->setCurrentIndex(1); // WAV
    auto* rates = window->Window().findChild<QComboBox*>(QStringLiteral("hz_cb"));
    rates->setCurrentIndex(rates->count() - 1);

    // Files of this process may not grow past 2 MiB, as on a file system with a size limit.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 2 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    SDlgTip::QueueAnswer(SDlgTip::IdClose);
    Click("btn_start");
    const bool started = window->Controller().IsRecording();
    const bool ended =
        started && WaitUntil([&] { return !window->Controller().IsRecording(); }, 60000);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WaitUntil([&] { return SDlgTip::LastShown().mainText != QString(); }));
    Pump(200);
    const TipPrompt prompt = SDlgTip::LastShown();
    EXPECT_EQ(prompt.mainText, QStringLiteral("录音文件写入失败，录制结束！"));
    EXPECT_EQ(prompt.secondText, QStringLiteral("文件太大，超出了导出文件夹所在文件系统的上限。"));
    EXPECT_EQ(prompt.okCaption, QStringLiteral("前往导出文件位置"));
    EXPECT_FALSE(Button("btn_stop")->isEnabled());

    ExpectOneListedFileWithTheSystemTone();
    CloseWindow();
}

TEST_F(FlowRecordingTest, StartFailuresShowTheirPromptsAndLeaveTheWindowIdle) {
    StartSoundServer();
    // No sink at all: no system sound, no loopback device; a microphone of its own stays.
    ASSERT_EQ(pulse->Pactl("load-module module-null-source source_name=mic"), 0);
    ASSERT_EQ(pulse->Pactl("set-default-source mic"), 0);
    ASSERT_TRUE(pulse->UnloadSink("speakers"));
    ASSERT_TRUE(pulse->UnloadSink("micsink"));
    {
        // The microphone chosen earlier has been unplugged since.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(CSettingsStore::SettingsFile()).absolutePath()));
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        ASSERT_TRUE(ini.SetString(L"micsource", L"unplugged_mic"));
    }
    OpenWindow();
    const struct {
        int source;
        const char* mainText;
    } cases[] = {
        {1, "找不到扬声器设备！"}, // system sound only
        {2, "找不到扬声器设备！"}, // both, the loopback missing
    };
    for (const auto& c : cases) {
        window->Window()
            .findChild<QComboBox*>(QStringLiteral("source_cb"))
            ->setCurrentIndex(c.source);
        const int shown = SDlgTip::ShownCount();
        SDlgTip::QueueAnswer(SDlgTip::IdOk);
        Click("btn_start");
        ASSERT_EQ(SDlgTip::ShownCount(), shown + 1);
        const TipPrompt prompt = SDlgTip::LastShown();
        EXPECT_EQ(prompt.title, QStringLiteral("提示"));
        EXPECT_EQ(prompt.mainText, QString::fromUtf8(c.mainText));
        EXPECT_EQ(prompt.secondText, QStringLiteral("请尝试更换录制声源或联系客服!"));
        EXPECT_EQ(prompt.okCaption, QStringLiteral("确定"));
        EXPECT_EQ(prompt.noCaption, QStringLiteral("取消"));
        EXPECT_FALSE(window->Controller().IsRecording());
        EXPECT_FALSE(Button("btn_stop")->isEnabled());
        EXPECT_EQ(Label("txt_time")->text(), QStringLiteral("00:00:00"));
    }
    EXPECT_EQ(List().Count(), 0);
    // No file was left behind.
    EXPECT_TRUE(QDir(ExportFolder()).entryList(QDir::Files).isEmpty());

    // An output folder that cannot be written: "初始化失败".
    const std::filesystem::path blocked = dir / "blocked";
    std::ofstream(blocked).put('x'); // a file where the folder should be
    window->Choices().SetExportFolder(Q(blocked / "sub"));
    window->Window().findChild<QComboBox*>(QStringLiteral("source_cb"))->setCurrentIndex(0);
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    Click("btn_start");
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("初始化失败，请联系客服！"));
    // The second line names the folder and what is wrong with it.
    const QString line = SDlgTip::LastShown().secondText;
    EXPECT_TRUE(line.startsWith(QStringLiteral("导出文件夹不存在："))) << line.toStdString();
    EXPECT_TRUE(line.contains(Q(blocked / "sub"))) << line.toStdString();
    EXPECT_FALSE(window->Controller().IsRecording());

    // Each failure left one record with its cause in the log.
    QFile log(CSettingsStore::DataFolder() + QStringLiteral("/log/exception.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("[Date ")), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("Start returned NoSpeaker")));
    EXPECT_TRUE(text.contains(QStringLiteral("no system sound")));
    // The chosen microphone that is gone gave way to the default source, and the record says so.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "the chosen source \"unplugged_mic\" is gone; the default source stands in")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("microphone from \"mic\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Start returned OutputFailed")));
}

TEST_F(FlowRecordingTest, ExitWhileRecordingFinishesAndListsTheFile) {
    StartSoundServer();
    testsupport::PulseTone system("speakers", kSystemToneHz);
    ASSERT_TRUE(system.Start());
    // The sink woke for the tone in one long block; from now on it plays it on a short period.
    ASSERT_TRUE(pulse->WaitForShortLatency("speakers"));
    OpenWindow();
    Click("btn_start");
    ASSERT_TRUE(RecordedAtLeast(1.5));
    window->Execute(*AppCommands::ForFlow(2)); // the floating window's exit
    EXPECT_FALSE(window->Controller().IsRecording());
    CloseWindow();

    // The next start lists the finished file, and it decodes.
    OpenWindow();
    ASSERT_EQ(List().Count(), 1);
    const auto audio = testsupport::DecodeAudioFile(List().EntryAt(0).path.toStdString());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 1.0);
    EXPECT_GT(Tone(audio, kSystemToneHz), 0.05);
}

// The controller's entry points, as the command line and desktop shortcuts call them: a start
// and stop toggle, a pause toggle and the state with its elapsed seconds, shown by the window.
// While a prompt is open they are refused and change nothing.
TEST_F(FlowRecordingTest, ControllerEntryPointsDriveTheFlowAndAreRefusedDuringAPrompt) {
    StartSoundServer();
    OpenWindow();
    RecordingController& flow = window->Controller();
    EXPECT_EQ(flow.State(), RecordingState::Idle);
    EXPECT_EQ(flow.ElapsedSeconds(), 0.0);
    EXPECT_FALSE(flow.TogglePause()); // nothing to pause
    EXPECT_FALSE(flow.Stop());

    ASSERT_TRUE(flow.ToggleStartStop());
    EXPECT_EQ(flow.State(), RecordingState::Recording);
    EXPECT_EQ(Label("txt_state")->text(), QStringLiteral("暂停"));
    ASSERT_TRUE(RecordedAtLeast(1.0));
    EXPECT_GE(flow.ElapsedSeconds(), 1.0);

    ASSERT_TRUE(flow.TogglePause());
    EXPECT_EQ(flow.State(), RecordingState::Paused);
    EXPECT_EQ(Label("txt_state")->text(), QStringLiteral("开始"));
    const double paused = SettledTotal();
    EXPECT_EQ(flow.ElapsedSeconds(), paused);

    // A prompt is open: every entry point is refused.
    AllowPrompts(true);
    bool refused = false;
    QTimer::singleShot(100, &window->Window(), [&] {
        refused = !flow.ToggleStartStop() && !flow.TogglePause() && !flow.Stop();
        QApplication::activeModalWidget()
            ->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))
            ->click();
    });
    SDlgTip(&window->Window(), QStringLiteral("提示"), QStringLiteral("prompt"), {}, {},
            QStringLiteral("确定"))
        .Run();
    AllowPrompts(false);
    EXPECT_TRUE(refused);
    EXPECT_EQ(flow.State(), RecordingState::Paused);

    ASSERT_TRUE(flow.TogglePause());
    EXPECT_EQ(flow.State(), RecordingState::Recording);
    SDlgTip::QueueAnswer(SDlgTip::IdClose); // "录制成功！"
    ASSERT_TRUE(flow.ToggleStartStop());
    EXPECT_EQ(flow.State(), RecordingState::Idle);
    ASSERT_TRUE(WaitUntil([&] { return !flow.EndAwaited(); }));
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("录制成功！"));
    EXPECT_EQ(List().Count(), 1);
}
