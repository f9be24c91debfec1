// The encoder constraints of each format, as the output file opens its encoder.
#include "engine/OutputFile.h"
#include "common/TextHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct EncoderCase {
    const char* file;
    int bitrateValue;
    int requestedRate;
    int channels;
    const char* codec;
    int rate;
    int64_t bitRate;
};

void PrintTo(const EncoderCase& c, std::ostream* os) {
    *os << c.file << " " << c.bitrateValue << " " << c.requestedRate << " Hz";
}

class EncoderRules : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderRules, OpensTheEncoderWithTheFormatsConstraints) {
    const EncoderCase& c = GetParam();
    testsupport::TempDir dir;
    RecordParams params;
    params.outputPath = Utf8ToWide((dir / c.file).string());
    params.bitrateValue = c.bitrateValue;
    params.sampleRate = c.requestedRate;
    params.channels = c.channels;
    OutputFile output;
    ASSERT_EQ(output.OpenOutput(params.outputPath, params), StartResult::Ok);
    const EncoderSettings& settings = output.Settings();
    EXPECT_EQ(settings.codecName, c.codec);
    EXPECT_EQ(settings.sampleRate, c.rate);
    EXPECT_EQ(settings.channels, c.channels);
    EXPECT_EQ(settings.bitRate, c.bitRate);
    EXPECT_GT(settings.frameSize, 0);
    output.Discard();
    EXPECT_FALSE(std::filesystem::exists(dir / c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncoderRules,
    ::testing::Values(
        // MPEG Audio Layer II: 64 kbps is in the low-sample-rate table: 48000 Hz -> 24000 Hz.
        EncoderCase{"a.mp2", 64, 48000, 2, "mp2", 24000, 64000},
        // 192 kbps only in the full-rate table; 44100 Hz lies in its range.
        EncoderCase{"a.mp2", 192, 44100, 2, "mp2", 44100, 192000},
        // Above 384 kbps: clamped to 384.
        EncoderCase{"a.mp2", 448, 48000, 2, "mp2", 48000, 384000},
        // 100 kbps is in neither table: the next full-rate value, and the full-rate range.
        EncoderCase{"a.mp2", 100, 22050, 2, "mp2", 48000, 112000},
        // MPEG-1/2 Audio Layer III by bit rate.
        EncoderCase{"a.mp3", 128, 22050, 2, "libmp3lame", 32000, 128000},
        EncoderCase{"a.mp3", 64, 8000, 1, "libmp3lame", 8000, 64000},
        EncoderCase{"a.mp3", 48, 48000, 2, "libmp3lame", 32000, 48000},
        // A rate the encoder does not list becomes its first listed rate.
        EncoderCase{"a.m4a", 128, 12345, 2, "aac", 96000, 128000},
        EncoderCase{"a.ac3", 192, 22050, 2, "ac3", 48000, 192000},
        EncoderCase{"a.wma", 128, 44100, 1, "wmav2", 44100, 128000},
        // PCM reports its own bit rate; an upper-case extension is the same format.
        EncoderCase{"A.WAV", 64, 44100, 2, "pcm_s16le", 44100, 1411200}));

TEST(OutputFile, VorbisRunsAtFixedQualityAndFlacAtLevelTwo) {
    testsupport::TempDir dir;
    RecordParams params;
    params.bitrateValue = 5;
    OutputFile ogg;
    ASSERT_EQ(ogg.OpenOutput(Utf8ToWide((dir / "q.ogg").string()), params), StartResult::Ok);
    EXPECT_TRUE(ogg.Settings().fixedQuality);
    EXPECT_EQ(ogg.Settings().globalQuality, 5 * FF_QP2LAMBDA);
    EXPECT_EQ(ogg.Settings().bitRate, 0);
    ogg.Discard();

    params.bitrateValue = 10;
    OutputFile flac;
    ASSERT_EQ(flac.OpenOutput(Utf8ToWide((dir / "l.flac").string()), params), StartResult::Ok);
    EXPECT_EQ(flac.Settings().compressionLevel, 2);
    EXPECT_EQ(flac.Settings().bitRate, 0);
    flac.Discard();
}

TEST(OutputFile, PcmFramesHoldTheDefaultSize) {
    testsupport::TempDir dir;
    RecordParams params;
    OutputFile wav;
    ASSERT_EQ(wav.OpenOutput(Utf8ToWide((dir / "f.wav").string()), params), StartResult::Ok);
    EXPECT_EQ(wav.FrameSize(), OutputFile::kDefaultFrameSize);
    wav.FinishFile();
    EXPECT_TRUE(std::filesystem::exists(dir / "f.wav"));
}

} // namespace
