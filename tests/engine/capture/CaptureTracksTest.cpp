// Track files from real capture: the microphone's tone played into "micsink", the system
// sound's into "speakers", recorded with track files over a pause and a split. Each track file
// holds its side's tone alone, and every part of the mix is its two track files summed at the
// mixer's weights, sample for sample. Split into two channels, the microphone is left and the
// system sound right.
#include "engine/TrackFileName.h"
#include "tests/engine/capture/LiveRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace capturetest;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;
using Kind = testsupport::RecordEvent::Kind;

namespace {

constexpr double kLsb = 1.0 / 32768.0;

class CaptureTracksTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureTracksTest, EachTrackHoldsItsSideAndTheMixIsTheirSum) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    rig.Plan().split = true;
    rig.Plan().splitMinutes = 0.05; // three seconds
    RecordParams params = Params(RecordSource::Both);
    params.tracks = true;
    const std::string ext = GetParam();
    ASSERT_EQ(rig.Begin(params, "call." + ext), StartResult::Ok);
    Sleep(2.0);
    rig.Engine().Pause();
    Sleep(1.0);
    rig.Engine().Resume();
    Sleep(3.0);
    rig.Engine().Stop();
    ASSERT_EQ(rig.Events().Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::FileFinished, Kind::RecordEnded}));

    for (int part = 0; part < 2; ++part) {
        const std::string mixPath = rig.PathFor("call_" + std::to_string(part) + "." + ext);
        EXPECT_EQ(rig.Events().Events()[part].path, Utf8ToWide(mixPath));
        const DecodedAudio mix = DecodeAudioFile(mixPath);
        const DecodedAudio mic =
            DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(mixPath), TrackSide::Microphone)));
        const DecodedAudio system =
            DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(mixPath), TrackSide::System)));
        ASSERT_TRUE(mix.ok && mic.ok && system.ok) << mixPath;
        ASSERT_EQ(mic.samples.size(), mix.samples.size()) << mixPath;
        ASSERT_EQ(system.samples.size(), mix.samples.size()) << mixPath;
        EXPECT_GT(mix.Seconds(), 1.5) << mixPath;

        // Sample for sample: the mix is half of each track, within one step of rounding.
        double largest = 0.0;
        size_t where = 0;
        for (size_t i = 0; i < mix.samples.size(); ++i) {
            const double sum = 0.5 * mic.samples[i] + 0.5 * system.samples[i];
            const double error = std::fabs(mix.samples[i] - sum);
            if (std::fabs(sum) < 1.0 - kLsb && error > largest) {
                largest = error;
                where = i;
            }
        }
        EXPECT_LE(largest, kLsb + 1e-7) << mixPath << " at sample " << where;

        // Each track holds its own side's tone, whole, and not the other's.
        const std::vector<float> micSteady = Steady(mic, 0.5, 0.3);
        const std::vector<float> systemSteady = Steady(system, 0.5, 0.3);
        EXPECT_GT(Level(micSteady, mic.sampleRate, kMicHz), 0.2) << mixPath;
        EXPECT_LT(Level(micSteady, mic.sampleRate, kSystemHz), 0.01) << mixPath;
        EXPECT_GT(Level(systemSteady, system.sampleRate, kSystemHz), 0.2) << mixPath;
        EXPECT_LT(Level(systemSteady, system.sampleRate, kMicHz), 0.01) << mixPath;
    }
}

INSTANTIATE_TEST_SUITE_P(Lossless, CaptureTracksTest, ::testing::Values("wav", "flac"));

TEST(CaptureStereoSplitTest, MicrophoneLeftSystemSoundRight) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    RecordParams params = Params(RecordSource::Both);
    params.stereoSplit = true;
    ASSERT_EQ(rig.Begin(params, "split.flac"), StartResult::Ok);
    Sleep(3.0);
    rig.Engine().Stop();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor("split.flac"));
    ASSERT_TRUE(audio.ok) << audio.error;
    ASSERT_EQ(audio.channels, 2);
    const auto skip = static_cast<size_t>(0.5 * audio.sampleRate);
    const auto trim = static_cast<size_t>(0.3 * audio.sampleRate);
    for (const auto& [channel, heard, unheard] :
         {std::tuple{0, kMicHz, kSystemHz}, std::tuple{1, kSystemHz, kMicHz}}) {
        const std::vector<float> samples =
            testsupport::ChannelOf(audio.samples, audio.channels, channel);
        ASSERT_GT(samples.size(), skip + trim);
        const std::vector<float> steady(samples.begin() + static_cast<long>(skip),
                                        samples.end() - static_cast<long>(trim));
        // The side whole (a tone of 0.3), not halved as in the mix.
        EXPECT_GT(Level(steady, audio.sampleRate, heard), 0.2) << "channel " << channel;
        EXPECT_LT(Level(steady, audio.sampleRate, unheard), 0.01) << "channel " << channel;
    }
}

} // namespace
