// The picture of a call from recordings the engine itself wrote: both sides fed as a call's
// two capture streams, each speaking (a tone) in spans of its own and silent between them.
// The picture's lanes must show each side speaking where it was fed, from the track files,
// the two channels of a stereo-split recording, or the mix; a file that cannot be read gives
// no picture and a reason.
#include "engine/CallPicture.h"
#include "engine/PcmCaptureInput.h"
#include "engine/Record.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace callpicture {

constexpr int kPictureRate = 48000;
// Each side's speech in its own spans (ms from the start); silence elsewhere. 10 s in all.
const std::vector<SpeechSpan> kMicSpans = {{1000, 3000}, {6000, 7500}};
const std::vector<SpeechSpan> kSystemSpans = {{3500, 5500}, {8000, 9000}};
constexpr long long kCallLengthMs = 10000;
// A span's ends may fall a step of the picture (100 ms) off, and a lossy encoder's delay
// and its ringing at a tone's edges add a little.
constexpr long long kSpanEdgeToleranceMs = 150;

// Interleaved stereo of one side: a tone of `hz` inside `spans`, silence outside.
std::vector<int16_t> SideSound(const std::vector<SpeechSpan>& spans, double hz, double amplitude) {
    const long frames = kCallLengthMs * kPictureRate / 1000;
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, 0);
    const std::vector<int16_t> tone =
        testsupport::MakeSine(hz, kPictureRate, 2, static_cast<int>(frames), amplitude);
    for (const SpeechSpan& span : spans) {
        for (long f = span.startMs * kPictureRate / 1000; f < span.endMs * kPictureRate / 1000;
             ++f) {
            samples[static_cast<size_t>(f) * 2] = tone[static_cast<size_t>(f) * 2];
            samples[static_cast<size_t>(f) * 2 + 1] = tone[static_cast<size_t>(f) * 2 + 1];
        }
    }
    return samples;
}

struct PictureCase {
    const char* name;
    const char* file;
    bool tracks;
    bool stereoSplit;
    int channels;
    CallPicture::Source source;
    // Steady noise under the microphone's side all along (a fan, a noisy room), as the peak
    // of uniform noise; 0 for none.
    double micNoise = 0.0;
};
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class CallPictureOfRecording : public ::testing::TestWithParam<PictureCase> {
protected:
    CallPictureOfRecording() {
        record.SetCaptureDevices(&input);
        record.SetListener(&events);
    }

    // Records both sides as the program does with the case's choices; the recording's path.
    std::string RecordCall(const PictureCase& c) {
        RecordingPlan plan;
        RecordParams& params = plan.params;
        params.source = RecordSource::Both;
        params.outputPath = enginetest::Wide((dir / c.file).string());
        params.bitrateValue = BitrateValueFor(1, ExtensionOf(params.outputPath));
        params.sampleRate = kPictureRate;
        params.channels = c.channels;
        params.tracks = c.tracks;
        params.stereoSplit = c.stereoSplit;
        if (record.Start(plan) != StartResult::Ok || !record.StartCapture()) {
            return {};
        }
        std::vector<int16_t> mic = SideSound(kMicSpans, 440.0, 0.3);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-c.micNoise, c.micNoise);
        for (int16_t& sample : mic) {
            sample = static_cast<int16_t>(
                std::clamp(sample + noise(random) * 32767.0, -32768.0, 32767.0));
        }
        const std::vector<int16_t> system = SideSound(kSystemSpans, 1000.0, 0.25);
        const long frames = static_cast<long>(mic.size() / 2);
        for (long at = 0; at < frames; at += enginetest::kPushFrames) {
            const int n = static_cast<int>(std::min<long>(enginetest::kPushFrames, frames - at));
            input.Push(CaptureLane::Microphone, mic.data() + at * 2, n);
            input.Push(CaptureLane::System, system.data() + at * 2, n);
        }
        enginetest::WaitForWorker(record);
        record.Stop();
        return enginetest::Utf8(params.outputPath);
    }

    testsupport::TempDir dir;
    PcmCaptureInput input{2, kPictureRate};
    testsupport::RecordEvents events;
    Record record;
};

void ExpectSpans(const std::vector<SpeechSpan>& found, const std::vector<SpeechSpan>& fed,
                 const char* side) {
    ASSERT_EQ(found.size(), fed.size()) << side;
    for (size_t i = 0; i < fed.size(); ++i) {
        EXPECT_NEAR(found[i].startMs, fed[i].startMs, kSpanEdgeToleranceMs)
            << side << " span " << i;
        EXPECT_NEAR(found[i].endMs, fed[i].endMs, kSpanEdgeToleranceMs) << side << " span " << i;
    }
}

long long TotalMs(const std::vector<SpeechSpan>& spans) {
    long long total = 0;
    for (const SpeechSpan& span : spans) {
        total += span.endMs - span.startMs;
    }
    return total;
}

TEST_P(CallPictureOfRecording, EachLaneShowsWhereItsSideSpoke) {
    const PictureCase c = GetParam();
    const std::string path = RecordCall(c);
    ASSERT_FALSE(path.empty());
    const CallPictureResult result = ComputeCallPicture(path);
    ASSERT_TRUE(result.error.empty()) << result.error;
    const CallPicture& picture = result.picture;
    EXPECT_EQ(picture.source, c.source);
    EXPECT_NEAR(picture.durationMs, kCallLengthMs, 100);
    if (c.source == CallPicture::Source::Mix) {
        // One lane: where either side spoke.
        ASSERT_EQ(picture.lanes.size(), 1u);
        ExpectSpans(SpeechSpans(picture.lanes[0]),
                    {kMicSpans[0], kSystemSpans[0], kMicSpans[1], kSystemSpans[1]}, "mix");
        return;
    }
    ASSERT_EQ(picture.lanes.size(), 2u);
    const std::vector<SpeechSpan> mic = SpeechSpans(picture.lanes[0]);
    const std::vector<SpeechSpan> system = SpeechSpans(picture.lanes[1]);
    ExpectSpans(mic, kMicSpans, "microphone");
    ExpectSpans(system, kSystemSpans, "system sound");
    EXPECT_NEAR(TalkMs(mic), TotalMs(kMicSpans), 2 * kSpanEdgeToleranceMs);
    EXPECT_NEAR(TalkMs(system), TotalMs(kSystemSpans), 2 * kSpanEdgeToleranceMs);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, CallPictureOfRecording,
    ::testing::Values(
        PictureCase{"TrackFiles", "call.mp3", true, false, 2, CallPicture::Source::SideTracks},
        PictureCase{"StereoSplit", "split.mp3", false, true, 2,
                    CallPicture::Source::StereoChannels},
        PictureCase{"StereoSplitFlac", "split.flac", false, true, 2,
                    CallPicture::Source::StereoChannels},
        PictureCase{"MixedStereo", "mixed.mp3", false, false, 2, CallPicture::Source::Mix},
        PictureCase{"MixedMono", "mono.m4a", false, false, 1, CallPicture::Source::Mix},
        // Noise at about -35 dBFS under the microphone: louder than a quiet room, still no
        // speech.
        PictureCase{"NoisyMicrophoneTracks", "noisy.mp3", true, false, 2,
                    CallPicture::Source::SideTracks, 0.03}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// Files that are no recording: text with an audio file's name, a missing one, a named pipe
// (opening it to read would wait for a writer forever). Each gives an empty picture and a
// reason, at once.
TEST(CallPictureOfUnreadable, GivesNoLanesAndAReasonWithoutWaiting) {
    testsupport::TempDir dir;
    const std::string text = (dir / "notes.mp3").string();
    std::ofstream(text) << "this is not an audio file\n";
    const std::string pipe = (dir / "pipe.wav").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {text, (dir / "missing.wav").string(), pipe}) {
        auto computed = std::async(std::launch::async, [path] { return ComputeCallPicture(path); });
        ASSERT_EQ(computed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << path;
        const CallPictureResult result = computed.get();
        EXPECT_FALSE(result.error.empty()) << path;
        EXPECT_TRUE(result.picture.lanes.empty()) << path;
        EXPECT_EQ(result.picture.source, CallPicture::Source::None) << path;
    }
}

} // namespace callpicture
