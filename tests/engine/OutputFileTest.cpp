// The encoder constraints of each format, as the output file opens its encoder.
#include "engine/OutputFile.h"
#include "common/TextHelpers.h"
#include "engine/WriteFailure.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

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
        // A rate the format does not offer becomes the nearest rate it offers.
        EncoderCase{"a.m4a", 128, 12345, 2, "aac", 12000, 128000},
        EncoderCase{"a.ac3", 192, 22050, 2, "ac3", 32000, 192000},
        EncoderCase{"a.wav", 64, 2000000000, 2, "pcm_s16le", 96000, 3072000},
        EncoderCase{"a.flac", 5, 2000000000, 1, "flac", 96000, 0},
        EncoderCase{"a.ogg", 5, -5, 2, "libvorbis", 8000, 0},
        EncoderCase{"a.wma", 128, 46000, 2, "wmav2", 44100, 128000},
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

TEST(OutputFile, AFileThatCannotBeCreatedKeepsItsCause) {
    testsupport::TempDir dir;
    std::ofstream(dir / "plain").put('x'); // a file where a folder should be
    RecordParams params;
    for (const char* path : {"missing/a.mp3", "plain/a.mp3"}) {
        OutputFile output;
        EXPECT_EQ(output.OpenOutput(Utf8ToWide((dir / path).string()), params),
                  StartResult::OutputFailed);
        EXPECT_EQ(WriteFailureFor(output.WriteError()), WriteFailure::FolderMissing) << path;
    }
    OutputFile fine;
    ASSERT_EQ(fine.OpenOutput(Utf8ToWide((dir / "a.mp3").string()), params), StartResult::Ok);
    EXPECT_EQ(fine.WriteError(), 0);
    fine.Discard();
}

// On a full disk the file is created but its header cannot be written: the start fails with
// that cause and leaves no file.
TEST(OutputFile, AHeaderThatDoesNotFitFailsTheStartAsDiskFull) {
    testsupport::SmallDisk disk;
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::filesystem::path folder = disk.Path();
    {
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(65536, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            filler.flush();
        }
    }
    RecordParams params;
    OutputFile output;
    const auto file = folder / "full.wav";
    EXPECT_EQ(output.OpenOutput(Utf8ToWide(file.string()), params), StartResult::OutputFailed);
    EXPECT_EQ(WriteFailureFor(output.WriteError()), WriteFailure::DiskFull);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Encodes `seconds` of a 1 kHz tone (the encoder's format must be signed 16-bit interleaved).
void EncodeTone(OutputFile& output, double seconds) {
    const int rate = output.SampleRate();
    const int channels = output.Settings().channels;
    const long total = static_cast<long>(seconds * rate);
    const auto tone = testsupport::MakeSine(1000.0, rate, channels, static_cast<int>(total), 0.5);
    for (long at = 0; at < total; at += output.FrameSize()) {
        FramePtr frame(av_frame_alloc());
        frame->format = output.SampleFormat();
        frame->sample_rate = rate;
        frame->nb_samples = static_cast<int>(std::min<long>(output.FrameSize(), total - at));
        ASSERT_GE(av_channel_layout_copy(&frame->ch_layout, &output.ChannelLayout()), 0);
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        std::memcpy(frame->data[0], tone.data() + at * channels,
                    sizeof(int16_t) * frame->nb_samples * channels);
        ASSERT_TRUE(output.EncodeFrame(frame.get()));
    }
}

std::string FirstBytes(const std::filesystem::path& file, size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes;
}

// Past the 32-bit size limit (here forced down to 100000 bytes) a WAV file turns to RF64,
// while recording (what a killed recording leaves) and when finished, and keeps its length.
TEST(OutputFile, WavPastTheSizeLimitBecomesRf64AndKeepsItsLength) {
    testsupport::TempDir dir;
    RecordParams params;
    params.sampleRate = 48000;
    params.channels = 2;
    OutputFile big(100000);
    const auto file = dir / "long.wav";
    ASSERT_EQ(big.OpenOutput(Utf8ToWide(file.string()), params), StartResult::Ok);
    EncodeTone(big, 1.5);
    // The header as of the last periodic update, as a killed process would leave it.
    const auto killed = dir / "killed.wav";
    std::filesystem::copy_file(file, killed);
    EncodeTone(big, 1.0);
    big.FinishFile();

    EXPECT_EQ(FirstBytes(killed, 16).substr(0, 4), "RF64");
    const auto partial = testsupport::DecodeAudioFile(killed.string());
    ASSERT_TRUE(partial.ok) << partial.error;
    EXPECT_NEAR(partial.Seconds(), 1.0, 0.03);

    const std::string header = FirstBytes(file, 16);
    EXPECT_EQ(header.substr(0, 4), "RF64");
    EXPECT_EQ(header.substr(12, 4), "ds64");
    const auto whole = testsupport::DecodeAudioFile(file.string());
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.formatName, "wav");
    EXPECT_NEAR(whole.Seconds(), 2.5, 1e-6);
    EXPECT_NEAR(whole.containerSeconds, 2.5, 0.01);
    const auto mono = testsupport::ChannelOf(whole.samples, 2, 0);
    EXPECT_NEAR(testsupport::ToneAmplitude(mono, 48000, 1000.0), 0.5, 0.02);

    // Below the limit the file stays plain RIFF.
    OutputFile small;
    const auto plain = dir / "short.wav";
    ASSERT_EQ(small.OpenOutput(Utf8ToWide(plain.string()), params), StartResult::Ok);
    EncodeTone(small, 1.5);
    small.FinishFile();
    EXPECT_EQ(FirstBytes(plain, 4), "RIFF");
    const auto plainAudio = testsupport::DecodeAudioFile(plain.string());
    ASSERT_TRUE(plainAudio.ok) << plainAudio.error;
    EXPECT_NEAR(plainAudio.Seconds(), 1.5, 1e-6);
}

} // namespace
