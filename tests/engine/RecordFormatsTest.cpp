// Records generated PCM into each of the eight formats and decodes the files back: codec,
// sample rate and channels as the format's encoder rules give them, tags with their texts,
// the length of what was pushed, and the tone that was pushed.
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

using enginetest::Utf8;
using testsupport::RecordEvent;

namespace {

struct FormatCase {
    OutputFormat format;
    int bitrateIndex;
    int requestedRate;
    int channels;
    const char* codec; // codec of the decoded stream
    int expectedRate;  // after the encoder's rules
    bool tagsInFile;   // the container carries tags
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << Utf8(FormatInfoFor(c.format).listText) << " item " << c.bitrateIndex << " "
        << c.requestedRate << " Hz";
}

const std::map<std::wstring, std::wstring> kTags = {
    {L"TITLE", L"周一例会 录音"}, {L"ARTIST", L"岚音"},  {L"ALBUM", L"Calls"},
    {L"DATE", L"2024"},           {L"GENRE", L"Speech"},
};

class RecordFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        // WAV tags are written in the locale's character set: make it one that holds Chinese.
        std::setlocale(LC_ALL, "C.UTF-8");
    }
};

TEST_P(RecordFormats, WritesTheFormatWithItsRulesTagsAndLength) {
    const FormatCase& c = GetParam();
    const FormatInfo& info = FormatInfoFor(c.format);
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / ("2024-05-01_093000." + Utf8(info.extension));

    PcmCaptureInput input(2, 48000);
    testsupport::RecordEvents events;
    Record record;
    RecordingPlan plan; // of the next start
    record.SetCaptureDevices(&input);
    record.SetListener(&events);
    RecordParams params;
    params.source = RecordSource::SystemSound;
    params.outputPath = enginetest::Wide(file.string());
    params.bitrateValue = BitrateValueFor(c.bitrateIndex, info.extension);
    params.sampleRate = c.requestedRate;
    params.channels = c.channels;
    params.tags = kTags;
    plan.params = params;

    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    ASSERT_TRUE(record.StartCapture());
    const double pushedSeconds = 4.0;
    const auto tone = testsupport::MakeSine(1000.0, 48000, 2, 48000 * 4, 0.5);
    EXPECT_EQ(enginetest::Push(input, tone), 48000L * 4);
    record.Stop();
    EXPECT_FALSE(record.IsRecording());

    const auto kinds = events.Kinds();
    ASSERT_EQ(kinds, (std::vector<RecordEvent::Kind>{RecordEvent::Kind::FileFinished,
                                                     RecordEvent::Kind::RecordEnded}));
    const auto all = events.Events();
    EXPECT_EQ(all[0].path, params.outputPath);
    EXPECT_FALSE(all[1].autoStopArmed);

    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(file.string());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_EQ(audio.encoderCodecName, c.codec);
    EXPECT_EQ(audio.sampleRate, c.expectedRate);
    EXPECT_EQ(audio.channels, c.channels);
    // The encoders add at most a few frames of delay and padding.
    EXPECT_NEAR(audio.Seconds(), pushedSeconds, 0.1);
    EXPECT_NEAR(all[0].seconds, pushedSeconds, 0.1);
    // The tone went through: gain 255/256, halved by the two-input mix.
    const auto mono = testsupport::ChannelOf(audio.samples, audio.channels, 0);
    EXPECT_NEAR(testsupport::ToneAmplitude(mono, audio.sampleRate, 1000.0), 0.25, 0.04);

    if (c.tagsInFile) {
        for (const auto& [key, text] : kTags) {
            const auto found = audio.tags.find(Utf8(key));
            ASSERT_NE(found, audio.tags.end()) << Utf8(key);
            EXPECT_EQ(found->second, Utf8(text)) << Utf8(key);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EightFormats, RecordFormats,
    ::testing::Values(
        // MP3 above 64 kbps raises a lower rate to 32000 Hz.
        FormatCase{OutputFormat::Mp3, 1, 22050, 2, "mp3", 32000, true},
        FormatCase{OutputFormat::Wav, 0, 44100, 1, "pcm_s16le", 44100, true},
        FormatCase{OutputFormat::Ogg, 4, 48000, 2, "vorbis", 48000, true},
        FormatCase{OutputFormat::Flac, 9, 96000, 2, "flac", 96000, true},
        // MP2: 64 kbps is in the low-sample-rate table, so 48000 Hz becomes 24000 Hz;
        // 192 kbps only in the full-rate table, where 44100 Hz stays.
        FormatCase{OutputFormat::Mp2, 0, 48000, 1, "mp2", 24000, false},
        FormatCase{OutputFormat::Mp2, 2, 44100, 2, "mp2", 44100, false},
        FormatCase{OutputFormat::M4a, 1, 44100, 2, "aac", 44100, true},
        // AC3 does not take 22050 Hz: the nearest rate it offers is used.
        FormatCase{OutputFormat::Ac3, 2, 22050, 2, "ac3", 32000, false},
        FormatCase{OutputFormat::Wma, 1, 44100, 2, "wmav2", 44100, true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        return Utf8(FormatInfoFor(info.param.format).listText) + "_" +
               std::to_string(info.param.bitrateIndex) + "_" +
               std::to_string(info.param.requestedRate);
    });

} // namespace
