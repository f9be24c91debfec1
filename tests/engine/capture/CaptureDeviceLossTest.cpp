// The sound server or a device going away in the middle of a recording: no hang, no crash;
// Stop finishes and announces the file with everything captured, and a source that is
// still there goes on being recorded.
#include "tests/engine/capture/LiveRecording.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace capturetest;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;
using Kind = testsupport::RecordEvent::Kind;

namespace {

enum class Loss { SystemSinks, MicrophoneSink, Server };

struct LossCase {
    const char* name;
    RecordSource source;
    Loss loss;
    // Whether the file is silent after the loss (nothing left to capture).
    bool silentAfter;
};
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureDeviceLossTest : public ::testing::TestWithParam<LossCase> {};

void Lose(LiveRig& rig, Loss loss) {
    switch (loss) {
    case Loss::SystemSinks:
        // Every sink goes: there is no output whose sound could be captured.
        ASSERT_TRUE(rig.Server().UnloadSink("speakers"));
        ASSERT_TRUE(rig.Server().UnloadSink("micsink"));
        break;
    case Loss::MicrophoneSink:
        ASSERT_TRUE(rig.Server().UnloadSink("micsink"));
        break;
    case Loss::Server:
        rig.Server().Kill();
        break;
    }
}

// A part of the decoded file, averaged over its channels.
std::vector<float> Part(const DecodedAudio& audio, double fromSeconds, double toSeconds) {
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    const auto from = static_cast<size_t>(fromSeconds * audio.sampleRate);
    const auto to = std::min(mono.size(), static_cast<size_t>(toSeconds * audio.sampleRate));
    return from < to ? std::vector<float>(mono.begin() + static_cast<long>(from),
                                          mono.begin() + static_cast<long>(to))
                     : std::vector<float>();
}

TEST_P(CaptureDeviceLossTest, StopFinishesTheFileWithEverythingCaptured) {
    const LossCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    ASSERT_EQ(rig.Begin(Params(c.source), "lost.flac"), StartResult::Ok);
    Sleep(2.0);
    Lose(rig, c.loss);
    Sleep(2.0);
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));
    EXPECT_EQ(WideToUtf8(rig.Events().Events()[0].path), rig.PathFor("lost.flac"));
    EXPECT_FALSE(rig.Engine().IsRecording());

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("lost.flac"));
    ASSERT_TRUE(audio.ok) << audio.error;
    // A lost stream is stood in for with silence: the file runs on to the stop.
    EXPECT_NEAR(audio.Seconds(), 4.0, 0.5);
    const std::vector<float> before = Part(audio, 0.5, 1.8);
    if (c.source != RecordSource::SystemSound) {
        EXPECT_GT(Level(before, audio.sampleRate, kMicHz), 0.1);
    }
    if (c.source != RecordSource::Microphone) {
        EXPECT_GT(Level(before, audio.sampleRate, kSystemHz), 0.1);
    }
    if (c.silentAfter) {
        EXPECT_LT(testsupport::PeakAbs(Part(audio, 2.5, 3.5)), 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, CaptureDeviceLossTest,
    ::testing::Values(
        LossCase{"BothLosesServer", RecordSource::Both, Loss::Server, true},
        LossCase{"SystemSoundLosesServer", RecordSource::SystemSound, Loss::Server, true},
        LossCase{"SystemSoundLosesEverySink", RecordSource::SystemSound, Loss::SystemSinks, true},
        LossCase{"BothLosesMicrophoneSink", RecordSource::Both, Loss::MicrophoneSink, false},
        LossCase{"MicrophoneLosesItsSink", RecordSource::Microphone, Loss::MicrophoneSink, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The system sound follows the default output: when the user switches it, and when the
// default sink goes away and another takes its place. The microphone is never recorded as
// system sound on the way.
struct FollowCase {
    const char* name;
    bool removeOld;
};
void PrintTo(const FollowCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(CaptureFollowTest, SystemSoundFollowsTheDefaultSink) {
    const FollowCase c = GetParam();
    constexpr double kHeadphonesHz = 1500.0;
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.Server().AddSink("headphones", 44100, 2));
    // A microphone of its own, apart from every sink: where the server falls back to the
    // default source, this is what it would hand us.
    ASSERT_EQ(rig.Server().Pactl("load-module module-sine-source source_name=voice "
                                 "frequency=440 rate=48000"),
              0);
    ASSERT_EQ(rig.Server().Pactl("set-default-source voice"), 0);
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("headphones", kHeadphonesHz, 0.3));
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "follow.flac"), StartResult::Ok);
    EXPECT_EQ(rig.Devices().SystemSourceName(), "speakers.monitor");
    Sleep(2.0);
    if (c.removeOld) {
        // The server moves our stream to its default source (the voice) and picks another
        // default sink; then the desktop makes "headphones" the default.
        ASSERT_TRUE(rig.Server().UnloadSink("speakers"));
        Sleep(0.3);
    }
    ASSERT_EQ(rig.Server().Pactl("set-default-sink headphones"), 0);
    Sleep(2.5);
    EXPECT_EQ(rig.Devices().SystemSourceName(), "headphones.monitor");
    rig.Engine().Stop();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("follow.flac"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), c.removeOld ? 4.8 : 4.5, 0.5);
    const std::vector<float> before = Part(audio, 0.5, 1.8);
    EXPECT_GT(Level(before, audio.sampleRate, kSystemHz), 0.1);
    EXPECT_LT(Level(before, audio.sampleRate, kHeadphonesHz), 0.005);
    const std::vector<float> after = Part(audio, 3.0, 4.2);
    EXPECT_GT(Level(after, audio.sampleRate, kHeadphonesHz), 0.1);
    // The voice never made it into the system sound, not even on the way.
    EXPECT_LT(Level(Part(audio, 0.0, audio.Seconds()), audio.sampleRate, kMicHz), 0.002);
    EXPECT_EQ(rig.Events().Count(Kind::FileFinished), 1);
}

INSTANTIATE_TEST_SUITE_P(Switches, CaptureFollowTest,
                         ::testing::Values(FollowCase{"UserSwitchesOutput", false},
                                           FollowCase{"DefaultSinkGoesAway", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device lost while paused: Resume and Stop still return, and the file holds what came
// before the pause.
TEST(CapturePausedLossTest, ResumeAndStopStillReturn) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), "paused.wav"), StartResult::Ok);
    Sleep(1.5);
    rig.Engine().Pause();
    rig.Server().Kill();
    Sleep(0.5);
    rig.Engine().Resume();
    Sleep(1.0);
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("paused.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), 2.5, 0.5);
    EXPECT_GT(Level(Part(audio, 0.3, 1.2), audio.sampleRate, kSystemHz), 0.1);
}

} // namespace

namespace {

// The sound server restarted in the middle of a recording (an update, a crash handler): both
// sources are picked up again within a few seconds, and the gap is silence.
TEST(CaptureReconnectTest, ServerRestartedMidRecordingIsPickedUpAgain) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both), "restarted.flac"), StartResult::Ok);
    Sleep(2.0);
    rig.Server().Kill();
    rig.StopTones();
    Sleep(1.0);
    ASSERT_TRUE(rig.Server().Restart());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    // Back within a few seconds: both tones are recorded again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((rig.Engine().MicPeak() < 3000 || rig.Engine().SystemPeak() < 3000) &&
           std::chrono::steady_clock::now() < until) {
        Sleep(0.1);
    }
    Sleep(2.0);
    const double stoppedAt = rig.Engine().TotalSeconds();
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("restarted.flac"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), stoppedAt - 0.5);
    const std::vector<float> before = Part(audio, 0.5, 1.8);
    EXPECT_GT(Level(before, audio.sampleRate, kMicHz), 0.1);
    EXPECT_GT(Level(before, audio.sampleRate, kSystemHz), 0.1);
    // While the server was down: silence.
    EXPECT_LT(testsupport::PeakAbs(Part(audio, 2.3, 2.9)), 0.001);
    const std::vector<float> after = Part(audio, audio.Seconds() - 1.5, audio.Seconds() - 0.3);
    EXPECT_GT(Level(after, audio.sampleRate, kMicHz), 0.1);
    EXPECT_GT(Level(after, audio.sampleRate, kSystemHz), 0.1);
}

} // namespace
