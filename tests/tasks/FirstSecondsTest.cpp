// Short recordings keep their first seconds while music players with large buffers play on
// both sinks: such a sink renders two seconds ahead, and hands what it rendered only to the
// streams that existed then. The program, in the tray only, opens a task's streams a few
// seconds before its start; with the main window shown, they run all along, so a start by hand
// (the hotkey, the command line and the buttons all come as the same command) takes its sound
// from its first moment too (and the window's meters show both sides before the start). Every
// file must hold both tones from its first fifth of a second.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/LevelMeter.h"
#include "app/RecordingController.h"
#include "library/MainAdapter.h"
#include "tasks/CTriggerTask.h"
#include "tasks/SystemTaskClock.h"
#include "tasks/TaskInputRules.h"
#include "tasks/TaskText.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/SpawnedPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"
#include "windows/SDlgTip.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSystemHz = 1000.0;
constexpr double kMicHz = 440.0;

// Where the tone first stands in `path`, in tenths of a second from the file's start (the
// file's length in tenths when it never does), and whether it stays from there on.
struct Onset {
    std::string error;
    size_t tenth = 0;
    size_t gaps = 0;
};
Onset ToneOnset(const std::string& path, double hz) {
    Onset onset;
    const auto audio = testsupport::DecodeAudioFile(path);
    if (!audio.ok) {
        onset.error = audio.error;
        return onset;
    }
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    const auto block = static_cast<size_t>(audio.sampleRate / 10);
    std::vector<double> levels;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        levels.push_back(testsupport::ToneAmplitude(part, audio.sampleRate, hz));
    }
    while (onset.tenth < levels.size() && levels[onset.tenth] < 0.05) {
        ++onset.tenth;
    }
    for (size_t k = onset.tenth + 1; k + 1 < levels.size(); ++k) {
        onset.gaps += levels[k] < 0.05 ? 1 : 0;
    }
    return onset;
}

class FirstSecondsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Ok());
        testsupport::UsePrivateXdgFolders(dir.Path() / "home");
        SDlgTip::ClearAnswers();
        SDlgTip::ResetShown();
        const std::string micTone = (dir.Path() / "mic.wav").string();
        const std::string systemTone = (dir.Path() / "system.wav").string();
        ASSERT_TRUE(testsupport::WriteSoxTone(micTone, kMicHz, 90.0));
        ASSERT_TRUE(testsupport::WriteSoxTone(systemTone, kSystemHz, 90.0));
        // The players play before the program starts: both sinks render two seconds ahead.
        players.push_back(std::make_unique<testsupport::SpawnedPlayer>(
            testsupport::SpawnedPlayer::Paplay("micsink", micTone)));
        players.push_back(std::make_unique<testsupport::SpawnedPlayer>(
            testsupport::SpawnedPlayer::Paplay("speakers", systemTone)));
        for (const auto& player : players) {
            ASSERT_TRUE(player->Ok());
        }
        QTest::qWait(2500);
    }
    void TearDown() override { SDlgTip::ClearAnswers(); }

    // Both tones stand in every file of the list from its first fifth of a second on.
    void ExpectBothTonesFromTheStart() {
        MainAdapter& list = shell->List();
        for (int row = 0; row < list.Count(); ++row) {
            const std::string path = list.EntryAt(row).path.toStdString();
            for (const auto& [name, hz] :
                 {std::pair{"microphone", kMicHz}, {"system", kSystemHz}}) {
                const Onset onset = ToneOnset(path, hz);
                ASSERT_TRUE(onset.error.empty()) << path << ": " << onset.error;
                EXPECT_LE(onset.tenth, 2u)
                    << path << ": the " << name << " tone begins " << onset.tenth / 10.0 << " s in";
                EXPECT_EQ(onset.gaps, 0u) << path << ": the " << name << " tone has gaps";
            }
        }
    }

    testsupport::PrivatePulseServer server;
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<testsupport::SpawnedPlayer>> players;
    std::unique_ptr<AppShell> shell;
};

// Four three-second tasks five seconds apart, in the formats that lost a side before, with the
// program in the tray only.
TEST_F(FirstSecondsTest, TasksRecordBothSidesFromTheirStart) {
    ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
    const std::vector<std::wstring> formats = {L"wav", L"ogg", L"m4a", L"wma"};
    std::wstring date;
    {
        CTriggerTask writer;
        writer.LoadTasks(CSettingsStore::TaskFile().toStdWString());
        const ClockTime now = SystemTaskClock::Instance().Now();
        for (size_t k = 0; k < formats.size(); ++k) {
            const ClockTime start = taskinput::PlusSeconds(now, 8 + 5 * static_cast<int>(k));
            RecordTask task;
            task.name = L"first" + std::to_wstring(k);
            date = tasktext::DateText(start);
            task.startText = tasktext::StartText(
                date, tasktext::TimeText(start.hour, start.minute, start.second));
            task.source = RecordSource::Both;
            task.lengthSeconds = 3;
            task.sampleRate = 48000;
            task.channels = 2;
            task.format = formats[k];
            ASSERT_TRUE(writer.AddTask(task));
        }
    }
    shell = std::make_unique<AppShell>();
    shell->Start();
    ASSERT_FALSE(shell->Window().isVisible());
    const bool done = QTest::qWaitFor(
        [&] {
            const auto tasks = shell->TaskStore().OnceTasks()[date];
            for (const RecordTask& task : tasks) {
                if (task.state != TaskState::TaskDone) {
                    return false;
                }
            }
            return tasks.size() == formats.size() && !shell->Controller().IsRecording();
        },
        60000);
    ASSERT_TRUE(done);
    ASSERT_EQ(shell->List().Count(), static_cast<int>(formats.size()));
    ExpectBothTonesFromTheStart();
}

// With the main window shown, a recording started by the start command.
TEST_F(FirstSecondsTest, AStartByHandRecordsBothSidesFromItsStart) {
    shell = std::make_unique<AppShell>();
    shell->Start();
    shell->Window().show();
    // The user looks at the window for a moment before pressing start; its meters already show
    // both sides, read from the streams that run ahead.
    auto* micMeter = shell->Window().findChild<LevelMeter*>(QStringLiteral("meter_mic"));
    auto* speakMeter = shell->Window().findChild<LevelMeter*>(QStringLiteral("meter_speak"));
    ASSERT_NE(micMeter, nullptr);
    ASSERT_NE(speakMeter, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return micMeter->Level() > 0.3 && speakMeter->Level() > 0.3; }, 3000));
    QTest::qWait(1000);
    shell->Execute(AppCommand::StartStop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->Controller().IsRecording(); }, 5000));
    QTest::qWait(3000);
    SDlgTip::QueueAnswer(SDlgTip::IdCancel); // "录制成功！"
    shell->Execute(AppCommand::StartStop);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shell->Controller().IsRecording() && shell->List().Count() == 1; }, 10000));
    ExpectBothTonesFromTheStart();
}

} // namespace
