// Recording chosen applications' sound alone: programs of their own names (copies of pacat)
// play tones into the sinks of a sound server of the test's own; the recording's system lane
// holds the chosen programs' tones, at their times, and nothing else: not another program, not
// the microphone.
#include "engine/AppLevelMeters.h"
#include "engine/InputDeviceList.h"
#include "engine/PlayedApplications.h"
#include "engine/ServerStreamWatch.h"
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/AppPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace capturetest;
using testsupport::AppPlayer;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;
using Kind = testsupport::RecordEvent::Kind;

namespace {

// The call's program and another one, each with its tone.
constexpr double kCallHz = 700.0;
constexpr double kOtherHz = 1300.0;
constexpr double kSecondHz = 900.0;
constexpr double kHeard = 0.05;   // a tone of 0.3 arrives at about 0.15
constexpr double kAbsent = 0.005; // leaks of the wrong sound would be far above this

std::vector<float> Part(const DecodedAudio& audio, double fromSeconds, double toSeconds) {
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    const auto from = static_cast<size_t>(std::max(fromSeconds, 0.0) * audio.sampleRate);
    const auto to = std::min(mono.size(), static_cast<size_t>(toSeconds * audio.sampleRate));
    return from < to ? std::vector<float>(mono.begin() + static_cast<long>(from),
                                          mono.begin() + static_cast<long>(to))
                     : std::vector<float>();
}

double LevelIn(const DecodedAudio& audio, double from, double to, double hz) {
    return Level(Part(audio, from, to), audio.sampleRate, hz);
}

// The tone's level in every quarter second, for a failure's message.
std::string Profile(const DecodedAudio& audio, double hz) {
    std::string text;
    for (double at = 0.0; at + 0.25 <= audio.Seconds(); at += 0.25) {
        text += std::to_string(static_cast<int>(LevelIn(audio, at, at + 0.25, hz) * 100)) + " ";
    }
    return text;
}

// Seconds since `start`.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts `player` playing a tone of `hz` into `sink` for `seconds`, and waits until the sink
// renders on a short period, as a sound card's sink does while a call's program plays (an idle
// null sink first renders one long block, and a stream that starts then reaches the monitor
// only when the block ends).
bool Play(LiveRig& rig, AppPlayer& player, const std::string& sink, double hz,
          double seconds = 30) {
    return player.Play(sink, hz, seconds, 0.3) && rig.Server().WaitForShortLatency(sink);
}

// Waits (up to `seconds`) until the recording records `count` application streams.
bool WaitForStreams(LiveRig& rig, size_t count, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        if (rig.Devices().RecordedApplicationStreams().size() == count) {
            return true;
        }
        Sleep(0.05);
    }
    return false;
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> chosen;
    bool callHeard;
    bool otherHeard;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureAppsChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Two programs play into "speakers" and a voice into the microphone's sink: the system sound
// holds the chosen program's tone only; with none chosen, everything the sink plays.
TEST_P(CaptureAppsChoiceTest, HoldsTheChosenProgramsAndNothingElse) {
    const ChoiceCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    AppPlayer call("callbox");
    AppPlayer other("musicbox");
    ASSERT_TRUE(Play(rig, call, "speakers", kCallHz));
    ASSERT_TRUE(Play(rig, other, "speakers", kOtherHz));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    rig.Plan().captureApps = c.chosen;
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "choice.wav"), StartResult::Ok);
    Sleep(3.0);
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("choice.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 2.5);
    const std::vector<float> steady = Steady(audio, 0.7, 0.3);
    const double callLevel = Level(steady, audio.sampleRate, kCallHz);
    const double otherLevel = Level(steady, audio.sampleRate, kOtherHz);
    if (c.callHeard) {
        EXPECT_GT(callLevel, kHeard);
    } else {
        EXPECT_LT(callLevel, kAbsent);
    }
    if (c.otherHeard) {
        EXPECT_GT(otherLevel, kHeard);
    } else {
        EXPECT_LT(otherLevel, kAbsent);
    }
    EXPECT_LT(Level(steady, audio.sampleRate, kMicHz), kAbsent);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CaptureAppsChoiceTest,
    ::testing::Values(ChoiceCase{"OneChosen", {"callbox"}, true, false},
                      ChoiceCase{"BothChosen", {"musicbox", "callbox"}, true, true},
                      ChoiceCase{"NoneChosen", {}, true, true},
                      ChoiceCase{"ChosenNotRunning", {"absentbox"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The chosen program stops and starts again mid-recording, then opens a second stream:
// each lands in the file at its time, with silence only for the gap; the recording goes on
// through the gap and its file is as long as the recording ran.
TEST(CaptureAppsTest, RestartedAndSecondStreamsLandAtTheirTimes) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    rig.Plan().captureApps = {"callbox"};
    auto first = std::make_unique<AppPlayer>("callbox");
    ASSERT_TRUE(Play(rig, *first, "speakers", kCallHz));
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "restart.wav"), StartResult::Ok);
    const auto start = std::chrono::steady_clock::now();
    Sleep(2.0);
    first->Stop();
    const double stoppedAt = Since(start);
    Sleep(2.0);
    AppPlayer again("callbox");
    ASSERT_TRUE(Play(rig, again, "speakers", kCallHz));
    const double againAt = Since(start);
    Sleep(2.0);
    AppPlayer second("callbox");
    ASSERT_TRUE(Play(rig, second, "speakers", kSecondHz));
    const double secondAt = Since(start);
    EXPECT_TRUE(WaitForStreams(rig, 2));
    Sleep(2.0);
    const double endedAt = rig.Engine().TotalSeconds();
    rig.Engine().Stop();

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("restart.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), endedAt - 0.5);
    // Before the stop, the gap, after the restart (attached within a second).
    SCOPED_TRACE("levels: " + Profile(audio, kCallHz));
    EXPECT_GT(LevelIn(audio, 0.5, stoppedAt - 0.3, kCallHz), kHeard);
    EXPECT_LT(testsupport::PeakAbs(Part(audio, stoppedAt + 0.3, againAt - 0.1)), 0.001);
    EXPECT_GT(LevelIn(audio, againAt + 1.0, secondAt - 0.2, kCallHz), kHeard);
    EXPECT_LT(LevelIn(audio, againAt + 1.0, secondAt - 0.2, kSecondHz), kAbsent);
    // Both streams together after the second one was attached.
    EXPECT_GT(LevelIn(audio, secondAt + 1.0, audio.Seconds() - 0.3, kCallHz), kHeard);
    EXPECT_GT(LevelIn(audio, secondAt + 1.0, audio.Seconds() - 0.3, kSecondHz), kHeard);
}

// The user switches the call to another sink mid-recording (here the microphone's own sink,
// which also plays the voice): the program's sound stays in the file, the voice stays out.
TEST(CaptureAppsTest, StreamMovedToAnotherSinkIsFollowed) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    AppPlayer call("callbox");
    ASSERT_TRUE(Play(rig, call, "speakers", kCallHz));
    rig.Plan().captureApps = {"callbox"};
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "moved.wav"), StartResult::Ok);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForStreams(rig, 1));
    const uint32_t input = rig.Devices().RecordedApplicationStreams().front();
    Sleep(2.0);
    ASSERT_EQ(rig.Server().Pactl("move-sink-input " + std::to_string(input) + " micsink"), 0);
    const double movedAt = Since(start);
    Sleep(3.0);
    rig.Engine().Stop();

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("moved.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(LevelIn(audio, 0.5, movedAt - 0.3, kCallHz), kHeard);
    EXPECT_GT(LevelIn(audio, movedAt + 1.0, audio.Seconds() - 0.3, kCallHz), kHeard);
    EXPECT_LT(Level(Steady(audio, 0.3, 0.3), audio.sampleRate, kMicHz), kAbsent);
}

// Streams that come and go faster than they can be attached (a program that plays short
// sounds), while the voice plays into the microphone: whatever could not be attached, the
// system sound never holds the voice.
TEST(CaptureAppsTest, AStreamThatCannotBeAttachedNeverBringsInTheMicrophone) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    rig.Plan().captureApps = {"chimebox"};
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "chimes.wav"), StartResult::Ok);
    std::vector<std::unique_ptr<AppPlayer>> chimes;
    for (int i = 0; i < 20; ++i) {
        chimes.push_back(std::make_unique<AppPlayer>("chimebox"));
        ASSERT_TRUE(chimes.back()->Play("speakers", kCallHz, 0.05 + 0.01 * (i % 5), 0.3));
        Sleep(0.1 + 0.03 * (i % 4));
    }
    Sleep(1.0);
    rig.Engine().Stop();

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("chimes.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_LT(Level(Steady(audio, 0.0, 0.0), audio.sampleRate, kMicHz), kAbsent);
    // Not even briefly: no 100 ms of the file holds the voice.
    for (double at = 0.0; at + 0.1 < audio.Seconds(); at += 0.1) {
        EXPECT_LT(testsupport::ToneAmplitude(Part(audio, at, at + 0.1), audio.sampleRate, kMicHz),
                  0.02)
            << "at " << at << " s";
    }
}

// The chosen program's stream ends just before its record stream is opened (where PipeWire
// falls back to the default source, the microphone): nothing is recorded from it, and the
// voice never reaches the system sound.
TEST(CaptureAppsTest, AStreamGoneBeforeItIsAttachedNeverBringsInTheMicrophone) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    AppPlayer call("callbox");
    ASSERT_TRUE(Play(rig, call, "speakers", kCallHz));
    std::atomic<int> ended{0};
    rig.Devices().SetBeforeAttach([&](uint32_t) {
        if (ended++ == 0) {
            call.Stop();
            Sleep(0.3); // the server has let the stream go
        }
    });
    rig.Plan().captureApps = {"callbox"};
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "gone.wav"), StartResult::Ok);
    Sleep(3.0);
    EXPECT_TRUE(rig.Devices().RecordedApplicationStreams().empty());
    rig.Engine().Stop();
    EXPECT_EQ(ended.load(), 1);

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("gone.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_LT(testsupport::PeakAbs(Steady(audio, 0.0, 0.0)), 0.001);
}

// Pause and resume with a chosen program: the file is as long as the recording ran, and the
// program's sound goes on on both sides of the pause.
TEST(CaptureAppsTest, PauseAndResumeKeepTheProgramsSound) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    AppPlayer call("callbox");
    ASSERT_TRUE(Play(rig, call, "speakers", kCallHz));
    rig.Plan().captureApps = {"callbox"};
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both), "paused.wav"), StartResult::Ok);
    Sleep(2.0);
    rig.Engine().Pause();
    Sleep(1.0);
    rig.Engine().Resume();
    Sleep(2.0);
    const double ranSeconds = rig.Engine().TotalSeconds();
    rig.Engine().Stop();

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("paused.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), ranSeconds, 0.3);
    EXPECT_GT(LevelIn(audio, 0.5, 1.8, kCallHz), kHeard / 2);
    EXPECT_GT(LevelIn(audio, 2.3, audio.Seconds() - 0.3, kCallHz), kHeard / 2);
}

// The sound server restarts mid-recording: the chosen program, started again, is recorded
// again within a few seconds.
TEST(CaptureAppsTest, ServerRestartedMidRecordingIsPickedUpAgain) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    auto call = std::make_unique<AppPlayer>("callbox");
    ASSERT_TRUE(Play(rig, *call, "speakers", kCallHz));
    rig.Plan().captureApps = {"callbox"};
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "restarted.wav"), StartResult::Ok);
    Sleep(2.0);
    rig.Server().Kill();
    call.reset();
    Sleep(1.0);
    ASSERT_TRUE(rig.Server().Restart());
    AppPlayer again("callbox");
    ASSERT_TRUE(Play(rig, again, "speakers", kCallHz));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (rig.Engine().SystemPeak() < 3000 && std::chrono::steady_clock::now() < until) {
        Sleep(0.1);
    }
    Sleep(2.0);
    rig.Engine().Stop();

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("restarted.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(LevelIn(audio, 0.5, 1.8, kCallHz), kHeard);
    EXPECT_GT(LevelIn(audio, audio.Seconds() - 1.5, audio.Seconds() - 0.3, kCallHz), kHeard);
}

// Everything that follows the server while a recording of a chosen program and the
// microphone runs shares the program's one session with it, and follows it across a restart:
// the watch of the server's streams (the list of programs), the level meters, the device list,
// the capture of the chosen program and the microphone's mute watch. The process holds one
// connection to the server before and after.
TEST(CaptureAppsTest, EveryWatcherFollowsTheOneSessionAcrossAServerRestart) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    PlayedApplications played;
    ServerStreamWatch watch(&played);
    ASSERT_TRUE(watch.Start());
    AppLevelMeters meters;
    meters.Start();
    auto call = std::make_unique<AppPlayer>("callbox");
    ASSERT_TRUE(Play(rig, *call, "speakers", kCallHz));
    rig.Plan().captureApps = {"callbox"};
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both), "followed.wav"), StartResult::Ok);
    const long pid = static_cast<long>(getpid());
    EXPECT_EQ(rig.Server().ClientsOf(pid), 1);

    rig.Server().Kill();
    call.reset();
    // The server's streams went with it.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch.Snapshot().empty() && std::chrono::steady_clock::now() < gone) {
        Sleep(0.05);
    }
    EXPECT_TRUE(watch.Snapshot().empty());
    ASSERT_TRUE(rig.Server().Restart());
    AppPlayer again("callbox");
    ASSERT_TRUE(Play(rig, again, "speakers", kCallHz));
    ASSERT_EQ(rig.Server().Pactl("set-source-mute micsink.monitor 1"), 0);

    auto playing = [&] {
        for (const PlayedApplication& app : played.Snapshot()) {
            if (app.binary == "callbox" && app.playingStreams > 0) {
                return true;
            }
        }
        return false;
    };
    auto listed = [] {
        for (const InputDeviceChoice& choice : ListInputDevices()) {
            if (choice.sourceName == "micsink.monitor") {
                return true;
            }
        }
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!(playing() && meters.Level("callbox") > 0.05F && rig.Engine().SystemPeak() >= 3000 &&
             rig.Devices().IsMicrophoneMuted()) &&
           std::chrono::steady_clock::now() < until) {
        Sleep(0.1);
    }
    EXPECT_TRUE(watch.Connected());
    EXPECT_TRUE(playing());
    EXPECT_GT(meters.Level("callbox"), 0.05F);
    EXPECT_GE(rig.Engine().SystemPeak(), 3000);
    EXPECT_TRUE(rig.Devices().IsMicrophoneMuted());
    EXPECT_TRUE(listed());
    EXPECT_EQ(rig.Server().ClientsOf(pid), 1);
    rig.Engine().Stop();
    meters.Stop();
    watch.Stop();
}

} // namespace
