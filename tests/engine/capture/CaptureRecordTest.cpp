// Recording for real: tones played into the sinks of a PulseAudio server of the test's own
// are captured through libpulse (the microphone's source and the monitor of the default
// sink), recorded by the engine, and found again in the decoded file.
#include "tests/engine/capture/LiveRecording.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

using namespace capturetest;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;
using Kind = testsupport::RecordEvent::Kind;

namespace {

struct SourceCase {
    const char* name;
    RecordSource source;
    bool micHeard;
    bool systemHeard;
};
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CaptureSourceTest, RecordsTheTonesOfItsSources) {
    const SourceCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    ASSERT_EQ(rig.Begin(Params(c.source), "source.wav"), StartResult::Ok);
    Sleep(3.0);
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));

    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("source.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_GT(audio.Seconds(), 2.0);
    const std::vector<float> steady = Steady(audio, 0.5, 0.3);
    const double mic = Level(steady, audio.sampleRate, kMicHz);
    const double system = Level(steady, audio.sampleRate, kSystemHz);
    // The mixer halves each of its two inputs; a tone of 0.3 arrives at about 0.15.
    if (c.micHeard) {
        EXPECT_GT(mic, 0.1);
    } else {
        EXPECT_LT(mic, 0.002);
    }
    if (c.systemHeard) {
        EXPECT_GT(system, 0.1);
    } else {
        EXPECT_LT(system, 0.002);
    }
    // The unused mixer input carries silence: no constant offset in the file.
    double sum = 0.0;
    for (float s : steady) {
        sum += s;
    }
    EXPECT_LT(std::fabs(sum / static_cast<double>(steady.size())), 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureSourceTest,
    ::testing::Values(SourceCase{"Microphone", RecordSource::Microphone, true, false},
                      SourceCase{"SystemSound", RecordSource::SystemSound, false, true},
                      SourceCase{"Both", RecordSource::Both, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Records `source` for `seconds` with the given slider positions; the tones' levels in the
// file as {microphone, system sound} and the peak.
struct Levels {
    double mic = 0.0;
    double system = 0.0;
    double peak = 0.0;
};

Levels RecordLevels(RecordSource source, int micSlider, int systemSlider, double micAmplitude,
                    double systemAmplitude) {
    LiveRig rig;
    EXPECT_TRUE(rig.ServerOk());
    EXPECT_TRUE(rig.PlayTone("speakers", kSystemHz, systemAmplitude));
    EXPECT_TRUE(rig.PlayTone("micsink", kMicHz, micAmplitude));
    rig.Engine().SetMicGain(micSlider);
    rig.Engine().SetSystemGain(systemSlider);
    EXPECT_EQ(rig.Begin(Params(source), "levels.flac"), StartResult::Ok);
    Sleep(2.5);
    rig.Engine().Stop();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("levels.flac"));
    EXPECT_TRUE(audio.ok) << audio.error;
    const std::vector<float> steady = Steady(audio, 0.5, 0.3);
    return {Level(steady, audio.sampleRate, kMicHz), Level(steady, audio.sampleRate, kSystemHz),
            testsupport::PeakAbs(steady)};
}

TEST(CaptureGainTest, SlidersScaleEachSource) {
    const Levels middle = RecordLevels(RecordSource::Both, 50, 50, 0.2, 0.2);
    const Levels moved = RecordLevels(RecordSource::Both, 100, 1, 0.2, 0.2);
    ASSERT_GT(middle.mic, 0.05);
    ASSERT_GT(middle.system, 0.05);
    // Slider 100: gain 510 against 255, twice the amplitude.
    EXPECT_NEAR(moved.mic / middle.mic, 2.0, 0.1);
    // Slider 1: gain 5 against 255, about 2 % of it.
    EXPECT_NEAR(moved.system / middle.system, 5.0 / 255.0, 0.005);
}

TEST(CaptureGainTest, SliderAtHundredSaturates) {
    const Levels middle = RecordLevels(RecordSource::Microphone, 50, 50, 0.8, 0.0);
    const Levels full = RecordLevels(RecordSource::Microphone, 100, 50, 0.8, 0.0);
    ASSERT_GT(middle.peak, 0.1);
    // Doubled, 0.8 would reach 1.6 of full scale; it is held at full scale instead. In the
    // file both are scaled alike by the mixer, so the peak grows by 1 / (0.8 x 255 / 256).
    const double clipRatio = 1.0 / (0.8 * 255.0 / 256.0);
    EXPECT_NEAR(full.peak / middle.peak, clipRatio, 0.05);
}

struct FormatCase {
    const char* extension;
    int bitrateValue;
    const char* codec;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.extension;
}

class CaptureFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CaptureFormatTest, RealCaptureIntoEveryFormat) {
    const FormatCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    const std::string name = std::string("format.") + c.extension;
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both, 44100, 2, c.bitrateValue), name),
              StartResult::Ok);
    Sleep(2.0);
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Count(Kind::FileFinished), 1);
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor(name));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_EQ(audio.encoderCodecName, c.codec);
    EXPECT_GT(audio.Seconds(), 1.2);
    const std::vector<float> steady = Steady(audio, 0.5, 0.3);
    EXPECT_GT(Level(steady, audio.sampleRate, kMicHz), 0.08);
    EXPECT_GT(Level(steady, audio.sampleRate, kSystemHz), 0.08);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureFormatTest,
    ::testing::Values(FormatCase{"mp3", 128, "mp3"}, FormatCase{"wav", 64, "pcm_s16le"},
                      FormatCase{"ogg", 5, "vorbis"}, FormatCase{"flac", 5, "flac"},
                      FormatCase{"mp2", 192, "mp2"}, FormatCase{"m4a", 128, "aac"},
                      FormatCase{"ac3", 192, "ac3"}, FormatCase{"wma", 128, "wmav2"}),
    [](const auto& info) { return std::string(info.param.extension); });

// The system sound at 48000 Hz recorded at 44100 Hz: the tone keeps its pitch and the file
// is as long as the capture ran.
TEST(CaptureRateTest, RecordingAt44100FromA48000Source) {
    LiveRig rig({.speakersRate = 48000, .micRate = 48000});
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound, 44100), "rate.wav"), StartResult::Ok);
    EXPECT_EQ(rig.Devices().SystemRate(), 48000);
    Sleep(5.0);
    rig.Engine().Stop();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("rate.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_EQ(audio.sampleRate, 44100);
    // A rate taken for the other would make the file 8.8 % longer or shorter (0.44 s here).
    EXPECT_NEAR(audio.Seconds(), wallSeconds, 0.3);
    const std::vector<float> steady = Steady(audio, 0.5, 0.3);
    EXPECT_GT(Level(steady, 44100, kSystemHz), 0.1);
    EXPECT_LT(Level(steady, 44100, kSystemHz * 48000.0 / 44100.0), 0.01);
    EXPECT_LT(Level(steady, 44100, kSystemHz * 44100.0 / 48000.0), 0.01);
}

// The microphone is read in its sound server source's own format, and converted once, by us.
TEST(CaptureRateTest, MicrophoneIsReadInItsSourcesFormat) {
    LiveRig rig({.micRate = 32000, .micChannels = 1});
    ASSERT_TRUE(rig.ServerOk());
    // Played in the sink's own format: a suspended sink takes on the rate of the first
    // stream that wakes it.
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3, 32000, 1));
    ASSERT_EQ(rig.Begin(Params(RecordSource::Microphone, 48000, 2), "mic.wav"), StartResult::Ok);
    EXPECT_EQ(rig.Devices().MicrophoneRate(), 32000);
    EXPECT_EQ(rig.Devices().MicrophoneChannels(), 1);
    Sleep(2.0);
    rig.Engine().Stop();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("mic.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    const std::vector<float> steady = Steady(audio, 0.5, 0.3);
    // Mono goes to both channels alike.
    EXPECT_GT(Level(testsupport::ChannelOf(audio.samples, 2, 0), 48000, kMicHz), 0.1);
    EXPECT_GT(Level(testsupport::ChannelOf(audio.samples, 2, 1), 48000, kMicHz), 0.1);
    EXPECT_LT(Level(steady, 48000, kMicHz * 32000.0 / 48000.0), 0.005);
}

TEST(CapturePauseTest, NothingIsCapturedWhilePaused) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both), "pause.wav"), StartResult::Ok);
    Sleep(1.5);
    rig.Engine().Pause();
    Sleep(0.3); // the worker takes what was captured before the pause
    const double atPause = rig.Engine().TotalSeconds();
    const int heldAtPause = rig.Engine().Context().system.fifo.Size();
    Sleep(2.0);
    EXPECT_EQ(rig.Engine().TotalSeconds(), atPause);
    // Nothing arrives while paused. The system lane may still hold the span for which the
    // microphone's stream stopped before handing over its last fragment (the mix waits for
    // both lanes), and a part of an encoder frame: well under 0.1 s.
    EXPECT_EQ(rig.Engine().Context().system.fifo.Size(), heldAtPause);
    EXPECT_LE(heldAtPause, rig.Engine().CurrentEncoder().frameSize + 4800);
    rig.Engine().Resume();
    Sleep(1.5);
    EXPECT_GT(rig.Engine().TotalSeconds(), atPause + 0.5);
    rig.Engine().Stop();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("pause.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    // About 3 s of capture, not the 5 s that passed.
    EXPECT_NEAR(audio.Seconds(), 3.0, 0.4);
    // Both sources before the pause and after it (measured apart: the tones played on
    // through the pause, so their phase jumps where it was).
    const std::vector<float> beforePause = Steady(audio, 0.3, audio.Seconds() - 1.3);
    const std::vector<float> afterPause = Steady(audio, audio.Seconds() - 1.0, 0.2);
    for (const std::vector<float>* part : {&beforePause, &afterPause}) {
        EXPECT_GT(Level(*part, audio.sampleRate, kMicHz), 0.1);
        EXPECT_GT(Level(*part, audio.sampleRate, kSystemHz), 0.1);
    }
}

struct MissingCase {
    const char* name;
    RecordSource source;
    bool killServer;
    StartResult expected;
};
void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureMissingDeviceTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(CaptureMissingDeviceTest, StartNamesTheMissingDeviceAndLeavesNoFile) {
    const MissingCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    if (c.killServer) {
        rig.Server().Kill();
    } else {
        // A microphone of its own (not a sink's monitor) stays when every sink goes.
        ASSERT_EQ(rig.Server().Pactl("load-module module-null-source source_name=mic"), 0);
        ASSERT_EQ(rig.Server().Pactl("set-default-source mic"), 0);
        ASSERT_TRUE(rig.Server().UnloadSink("speakers"));
        ASSERT_TRUE(rig.Server().UnloadSink("micsink"));
    }
    EXPECT_EQ(rig.Begin(Params(c.source), "missing.mp3"), c.expected);
    EXPECT_FALSE(std::filesystem::exists(rig.PathFor("missing.mp3")));
    EXPECT_TRUE(rig.Events().Events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureMissingDeviceTest,
    ::testing::Values(
        MissingCase{"NoServerSystemSound", RecordSource::SystemSound, true, StartResult::NoSpeaker},
        MissingCase{"NoSinkSystemSound", RecordSource::SystemSound, false, StartResult::NoSpeaker},
        MissingCase{"NoSinkBoth", RecordSource::Both, false, StartResult::NoSpeaker}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The desktop's volume control shows each capture stream as the program's, by name and icon,
// with what it records, and the process environment is left as it was.
TEST(CaptureStreamsTest, ShowAsTheProgramWithTheirRoles) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    const char* sourceBefore = std::getenv("PULSE_SOURCE");
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both), "streams.wav"), StartResult::Ok);
    const std::string outputs = rig.Server().PactlOutput("list source-outputs");
    rig.Engine().Stop();
    for (const char* expected :
         {"application.name = \"Sonaverk\"", "application.icon_name = \"sonaverk\"",
          "media.role = \"production\"", "media.name = \"Microphone\"",
          "media.name = \"System sound\""}) {
        EXPECT_NE(outputs.find(expected), std::string::npos) << expected << "\n" << outputs;
    }
    EXPECT_EQ(outputs.find("ALSA plug-in"), std::string::npos);
    EXPECT_EQ(std::getenv("PULSE_SOURCE"), sourceBefore);
}

} // namespace
