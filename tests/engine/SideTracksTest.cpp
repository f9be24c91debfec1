// Track files of a recording of both sources, fed with generated PCM: each side's file holds
// what that side put into the mix after its gain, the mix is the two summed with the mixer's
// weights, and the track files follow the mix through pauses, splits, failed starts and failed
// splits; in the compressed formats they decode with the mix's length and carry its tags.
// Stereo split puts the microphone left and the system sound right.
#include "engine/TrackFileName.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

using enginetest::FilesIn;
using enginetest::Utf8;
using enginetest::Wide;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;
using Kind = testsupport::RecordEvent::Kind;

namespace {

constexpr int kTracksRate = 48000;
constexpr double kMicHz = 440.0;
constexpr double kSystemHz = 1000.0;
constexpr double kLsb = 1.0 / 32768.0;

std::string TrackPath(const std::string& mixPath, TrackSide side) {
    return Utf8(TrackFileName(Wide(mixPath), side));
}

// The largest difference between the mix and half of each track summed, over the samples
// where that sum does not clip; -1 when the three do not have the same length.
double LargestMixError(const DecodedAudio& mix, const DecodedAudio& mic,
                       const DecodedAudio& system) {
    if (mix.samples.size() != mic.samples.size() || mix.samples.size() != system.samples.size()) {
        return -1.0;
    }
    double largest = 0.0;
    for (size_t i = 0; i < mix.samples.size(); ++i) {
        const double sum = 0.5 * mic.samples[i] + 0.5 * system.samples[i];
        if (std::fabs(sum) < 1.0 - kLsb) {
            largest = std::max(largest, std::fabs(mix.samples[i] - sum));
        }
    }
    return largest;
}

class SideTracks : public ::testing::Test {
protected:
    SideTracks() {
        record.SetCaptureDevices(&input);
        record.SetListener(&events);
    }

    RecordParams Params(const std::string& fileName, int channels = 2) const {
        RecordParams params;
        params.source = RecordSource::Both;
        params.tracks = true;
        params.outputPath = Wide((dir / fileName).string());
        params.bitrateValue = BitrateValueFor(1, ExtensionOf(params.outputPath));
        params.sampleRate = kTracksRate;
        params.channels = channels;
        return params;
    }

    bool Begin(const RecordParams& params) {
        plan.params = params;
        return record.Start(plan) == StartResult::Ok && record.StartCapture();
    }

    // `seconds` of each side's tone, pushed in device-sized buffers, the sides taking turns
    // as two capture streams would. Returns the frames the recording took of each.
    long PushTones(double seconds, double micAmplitude = 0.4, double systemAmplitude = 0.35) {
        const long frames = static_cast<long>(seconds * kTracksRate);
        const auto mic = testsupport::MakeSine(kMicHz, kTracksRate, 2, static_cast<int>(frames),
                                               micAmplitude, pushedFrames_);
        const auto system = testsupport::MakeSine(
            kSystemHz, kTracksRate, 2, static_cast<int>(frames), systemAmplitude, pushedFrames_);
        pushedFrames_ += frames;
        long taken = 0;
        for (long at = 0; at < frames; at += enginetest::kPushFrames) {
            const int n = static_cast<int>(std::min<long>(enginetest::kPushFrames, frames - at));
            const bool a = input.Push(CaptureLane::Microphone, mic.data() + at * 2, n);
            const bool b = input.Push(CaptureLane::System, system.data() + at * 2, n);
            taken += a && b ? n : 0;
        }
        return taken;
    }

    testsupport::TempDir dir;
    PcmCaptureInput input{2, kTracksRate};
    testsupport::RecordEvents events;
    Record record;
    RecordingPlan plan; // of the next start
    long pushedFrames_ = 0;
};

// ---- What the track files hold ----------------------------------------------------------------

class SideTracksLossless : public SideTracks, public ::testing::WithParamInterface<const char*> {};

TEST_P(SideTracksLossless, EachSideHoldsItsToneAfterItsGainAndTheMixIsTheirWeightedSum) {
    // Slider 80 on the microphone: gain 408/256, so 0.4 becomes 0.6375 in its track. The
    // system sound at slider 50: 255/256.
    record.SetMicGain(80);
    record.SetSystemGain(50);
    plan.split = true;
    plan.splitMinutes = 0.05; // three seconds
    const std::string ext = GetParam();
    ASSERT_TRUE(Begin(Params("2026-12-17_101500." + ext)));
    EXPECT_GT(PushTones(2.0), 0);
    ASSERT_TRUE(enginetest::WaitForWorker(record));
    record.Pause();
    EXPECT_EQ(PushTones(1.0), 0); // offered while paused: taken by neither side
    record.Resume();
    EXPECT_GT(PushTones(5.0), 0);
    ASSERT_TRUE(enginetest::WaitForWorker(record));
    record.Stop();

    // The list learns of the three parts of the mix only.
    ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::FileFinished,
                                                 Kind::FileFinished, Kind::RecordEnded}));
    std::vector<std::string> expectedFiles;
    for (int part = 0; part < 3; ++part) {
        const std::string stem = "2026-12-17_101500_" + std::to_string(part);
        expectedFiles.push_back(stem + "." + ext);
        expectedFiles.push_back(stem + ".mic." + ext);
        expectedFiles.push_back(stem + ".system." + ext);
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(FilesIn(dir.Path()), expectedFiles);

    double totalSeconds = 0.0;
    for (int part = 0; part < 3; ++part) {
        const std::string mixPath =
            (dir / ("2026-12-17_101500_" + std::to_string(part) + "." + ext)).string();
        EXPECT_EQ(events.Events()[part].path, Wide(mixPath));
        const DecodedAudio mix = DecodeAudioFile(mixPath);
        const DecodedAudio mic = DecodeAudioFile(TrackPath(mixPath, TrackSide::Microphone));
        const DecodedAudio system = DecodeAudioFile(TrackPath(mixPath, TrackSide::System));
        ASSERT_TRUE(mix.ok && mic.ok && system.ok) << mixPath;
        EXPECT_EQ(mic.codecName, mix.codecName);
        EXPECT_EQ(mic.channels, 2);
        EXPECT_EQ(system.sampleRate, kTracksRate);
        // Same start, same length, same pauses: the mix is the two summed at one half each.
        EXPECT_EQ(mic.samples.size(), mix.samples.size()) << mixPath;
        EXPECT_EQ(system.samples.size(), mix.samples.size()) << mixPath;
        const double error = LargestMixError(mix, mic, system);
        EXPECT_GE(error, 0.0);
        EXPECT_LE(error, kLsb + 1e-7) << mixPath;
        // Each side holds its own tone alone.
        const auto micMono = testsupport::ChannelOf(mic.samples, 2, 0);
        const auto systemMono = testsupport::ChannelOf(system.samples, 2, 1);
        EXPECT_NEAR(testsupport::SteadyToneAmplitude(micMono, kTracksRate, kMicHz), 0.4 * 408 / 256,
                    0.01);
        EXPECT_LT(testsupport::SteadyToneAmplitude(micMono, kTracksRate, kSystemHz), 0.005);
        EXPECT_NEAR(testsupport::SteadyToneAmplitude(systemMono, kTracksRate, kSystemHz),
                    0.35 * 255 / 256, 0.01);
        EXPECT_LT(testsupport::SteadyToneAmplitude(systemMono, kTracksRate, kMicHz), 0.005);
        totalSeconds += mix.Seconds();
    }
    // Seven seconds were taken; the paused one was not.
    EXPECT_NEAR(totalSeconds, 7.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Lossless, SideTracksLossless, ::testing::Values("wav", "flac"));

TEST_F(SideTracks, OnlyARecordingOfBothSourcesKeepsTrackFiles) {
    struct Case {
        RecordSource source;
        bool tracks;
    };
    int round = 0;
    for (const Case c : {Case{RecordSource::Microphone, true},
                         Case{RecordSource::SystemSound, true}, Case{RecordSource::Both, false}}) {
        RecordParams params = Params("single" + std::to_string(round++) + ".wav");
        params.source = c.source;
        params.tracks = c.tracks;
        ASSERT_TRUE(Begin(params));
        PushTones(0.5);
        record.Stop();
    }
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"single0.wav", "single1.wav", "single2.wav"}));
}

// ---- Compressed formats -----------------------------------------------------------------------

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// "key=value" lines of the mutagen probe: length, title, artist, album.
std::map<std::string, std::string> MutagenReading(const std::string& path) {
    std::map<std::string, std::string> values;
    std::string output;
    FILE* pipe = popen(
        ("/usr/bin/python3 " + Quoted(MUTAGEN_PROBE) + " " + Quoted(path) + " 2>/dev/null").c_str(),
        "r");
    if (pipe != nullptr) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

class SideTracksCompressed : public SideTracks,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(SideTracksCompressed, TrackFilesDecodeWithTheMixsLengthAndCarryItsTags) {
    RecordParams params = Params(std::string("tagged.") + GetParam());
    params.tags = {{L"TITLE", L"周会"}, {L"ARTIST", L"岚音"}, {L"ALBUM", L"通话"}};
    ASSERT_TRUE(Begin(params));
    PushTones(4.0);
    ASSERT_TRUE(enginetest::WaitForWorker(record));
    record.Stop();
    ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));

    const std::string mixPath = Utf8(params.outputPath);
    const DecodedAudio mix = DecodeAudioFile(mixPath);
    ASSERT_TRUE(mix.ok) << mix.error;
    const int frameSize = record.CurrentEncoder().frameSize;
    const std::map<std::string, std::string> mixTags = MutagenReading(mixPath);
    ASSERT_EQ(mixTags.count("title"), 1u) << "mutagen cannot read " << mixPath;
    EXPECT_EQ(mixTags.at("title"), "周会");
    for (const auto& [side, word, hz] :
         {std::tuple{TrackSide::Microphone, std::string(" (mic)"), kMicHz},
          std::tuple{TrackSide::System, std::string(" (system)"), kSystemHz}}) {
        const std::string path = TrackPath(mixPath, side);
        const DecodedAudio track = DecodeAudioFile(path);
        ASSERT_TRUE(track.ok) << path << ": " << track.error;
        EXPECT_EQ(track.encoderCodecName, mix.encoderCodecName);
        EXPECT_EQ(track.sampleRate, mix.sampleRate);
        EXPECT_EQ(track.channels, mix.channels);
        // The same encoder setting; MP4 stores the bit rate each file reached on average.
        EXPECT_NEAR(static_cast<double>(track.bitRate), static_cast<double>(mix.bitRate),
                    0.02 * static_cast<double>(mix.bitRate));
        EXPECT_NEAR(track.Seconds(), mix.Seconds(), static_cast<double>(frameSize) / kTracksRate)
            << path;
        const auto mono = testsupport::ChannelOf(track.samples, track.channels, -1);
        EXPECT_GT(testsupport::SteadyToneAmplitude(mono, track.sampleRate, hz), 0.25) << path;
        const std::map<std::string, std::string> tags = MutagenReading(path);
        ASSERT_EQ(tags.count("title"), 1u) << "mutagen cannot read " << path;
        EXPECT_EQ(tags.at("title"), "周会" + word);
        EXPECT_EQ(tags.at("artist"), "岚音");
        EXPECT_EQ(tags.at("album"), "通话");
        EXPECT_NEAR(std::stod(tags.at("length")), std::stod(mixTags.at("length")),
                    static_cast<double>(frameSize) / kTracksRate + 0.03)
            << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Compressed, SideTracksCompressed, ::testing::Values("mp3", "m4a"));

// ---- Stereo split -----------------------------------------------------------------------------

TEST_F(SideTracks, StereoSplitPutsTheMicrophoneLeftAndTheSystemSoundRight) {
    RecordParams params = Params("split.flac");
    params.tracks = false;
    params.stereoSplit = true;
    ASSERT_TRUE(Begin(params));
    PushTones(2.0, 0.4, 0.3);
    record.Stop();
    const DecodedAudio audio = DecodeAudioFile(Utf8(params.outputPath));
    ASSERT_TRUE(audio.ok) << audio.error;
    ASSERT_EQ(audio.channels, 2);
    const auto left = testsupport::ChannelOf(audio.samples, 2, 0);
    const auto right = testsupport::ChannelOf(audio.samples, 2, 1);
    // Each side whole (not halved as in a mix), and alone on its channel.
    EXPECT_NEAR(testsupport::ToneAmplitude(left, kTracksRate, kMicHz), 0.4 * 255 / 256, 0.01);
    EXPECT_LT(testsupport::ToneAmplitude(left, kTracksRate, kSystemHz), 0.005);
    EXPECT_NEAR(testsupport::ToneAmplitude(right, kTracksRate, kSystemHz), 0.3 * 255 / 256, 0.01);
    EXPECT_LT(testsupport::ToneAmplitude(right, kTracksRate, kMicHz), 0.005);
    EXPECT_NEAR(audio.Seconds(), 2.0, 1e-6);
}

TEST_F(SideTracks, StereoSplitDownMixesEachSideToMono) {
    // The microphone's two channels differ: the left channel of the file is their average.
    RecordParams params = Params("downmix.wav");
    params.tracks = false;
    params.stereoSplit = true;
    ASSERT_TRUE(Begin(params));
    std::vector<int16_t> mic(static_cast<size_t>(kTracksRate) * 2);
    std::vector<int16_t> system(mic.size(), 0);
    for (size_t i = 0; i < mic.size(); i += 2) {
        mic[i] = 8000;
        mic[i + 1] = 2000;
    }
    for (long at = 0; at < kTracksRate; at += 480) {
        input.Push(CaptureLane::Microphone, mic.data() + at * 2, 480);
        input.Push(CaptureLane::System, system.data() + at * 2, 480);
    }
    record.Stop();
    const DecodedAudio audio = DecodeAudioFile(Utf8(params.outputPath));
    ASSERT_TRUE(audio.ok) << audio.error;
    ASSERT_EQ(audio.samples.size(), mic.size());
    // (8000 + 2000) / 2 after the gain of 255/256, within a step of rounding.
    EXPECT_NEAR(audio.samples[1000] * 32768.0, 5000.0 * 255 / 256, 1.0);
    EXPECT_NEAR(audio.samples[1001] * 32768.0, 0.0, 0.5);
}

TEST_F(SideTracks, OneChannelRecordingIgnoresStereoSplit) {
    RecordParams params = Params("mono.wav", 1);
    params.tracks = false;
    params.stereoSplit = true;
    ASSERT_TRUE(Begin(params));
    PushTones(2.0, 0.4, 0.3);
    record.Stop();
    const DecodedAudio audio = DecodeAudioFile(Utf8(params.outputPath));
    ASSERT_TRUE(audio.ok) << audio.error;
    ASSERT_EQ(audio.channels, 1);
    // Mixed as always: both tones at half.
    EXPECT_NEAR(testsupport::ToneAmplitude(audio.samples, kTracksRate, kMicHz), 0.2 * 255 / 256,
                0.01);
    EXPECT_NEAR(testsupport::ToneAmplitude(audio.samples, kTracksRate, kSystemHz), 0.15 * 255 / 256,
                0.01);
}

// ---- Failures ---------------------------------------------------------------------------------

TEST_F(SideTracks, TrackFileThatCannotBeCreatedFailsTheStartLeavingNothing) {
    for (const char* blocked : {"call.mic.wav", "call.system.wav"}) {
        std::filesystem::create_directory(dir / blocked);
        plan.params = Params("call.wav");
        EXPECT_EQ(record.Start(plan), StartResult::OutputFailed) << blocked;
        EXPECT_NE(record.StartOutputError(), 0) << blocked;
        EXPECT_FALSE(record.IsRecording());
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{blocked});
        std::filesystem::remove(dir / blocked);
    }
    EXPECT_TRUE(events.Events().empty());
    // Nothing in the way any more: the next start goes through.
    ASSERT_TRUE(Begin(Params("call.wav")));
    record.Stop();
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"call.mic.wav", "call.system.wav", "call.wav"}));
}

TEST_F(SideTracks, StartThatFailsLaterLeavesNoTrackFiles) {
    // A missing device, and a capture that cannot start: neither leaves a file behind.
    input.SetDevicesPresent(true, false);
    plan.params = Params("nodevice.wav");
    EXPECT_EQ(record.Start(plan), StartResult::NoSpeaker);
    input.SetDevicesPresent(true, true);
    input.SetOpenFails(true);
    plan.params = Params("noopen.wav");
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    EXPECT_FALSE(record.StartCapture());
    input.SetOpenFails(false);
    // Opened, never captured.
    plan.params = Params("unused.wav");
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    record.Stop();
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST_F(SideTracks, SplitPartWhoseTrackFileCannotBeCreatedEndsTheRecordingAndSaysSo) {
    std::filesystem::create_directory(dir / "blocked_1.system.wav");
    plan.split = true;
    plan.splitMinutes = 0.05;
    ASSERT_TRUE(Begin(Params("blocked.wav")));
    PushTones(7.0);
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_TRUE(enginetest::WaitFor([this] { return !record.IsRecording(); }));
    record.Stop();

    ASSERT_EQ(events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::OutputFailed}));
    EXPECT_EQ(events.Events()[0].path, Wide((dir / "blocked_0.wav").string()));
    EXPECT_EQ(events.Events()[2].path, Wide((dir / "blocked_1.system.wav").string()));
    // The first part is whole; of the second nothing is left but the folder in the way.
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"blocked_0.mic.wav", "blocked_0.system.wav",
                                        "blocked_0.wav", "blocked_1.system.wav"}));
    for (const char* name : {"blocked_0.wav", "blocked_0.mic.wav", "blocked_0.system.wav"}) {
        const DecodedAudio audio = DecodeAudioFile((dir / name).string());
        ASSERT_TRUE(audio.ok) << name << ": " << audio.error;
        EXPECT_NEAR(audio.Seconds(), 3.0, 0.03) << name;
    }
}

} // namespace
