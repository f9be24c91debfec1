// The call's sound clean-up holds one 10 ms block back: at the recording's end that block
// still reaches the file, so the last sound captured is never cut off.
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FedRecording.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;

struct EndCase {
    const char* name;
    RecordSource source;
    bool levelSides;
};

class CleanupEnd : public ::testing::TestWithParam<EndCase> {};

double RmsOf(const std::vector<float>& mono, long from, long frames) {
    if (from < 0 || from + frames > static_cast<long>(mono.size())) {
        return 0.0;
    }
    return testsupport::Rms(std::vector<float>(mono.begin() + from, mono.begin() + from + frames));
}

// Silence with two equal 10 ms bursts of a tone: one half a second in, one as the very last
// block captured. Both reach the file alike, the file one held block longer than what was fed.
TEST_P(CleanupEnd, TheLastBlockCapturedReachesTheFile) {
    const EndCase c = GetParam();
    testsupport::TempDir dir;
    enginetest::FedRecording rec((dir / "end.wav").string());
    rec.params.source = c.source;
    rec.params.sampleRate = kRate;
    rec.params.channels = 2;
    rec.params.levelSides = c.levelSides;
    ASSERT_TRUE(rec.Begin());

    const long frames = kRate;
    std::vector<int16_t> fed(static_cast<size_t>(frames) * 2, 0);
    const std::vector<int16_t> burst = testsupport::MakeSine(1000.0, kRate, 2, kBlock, 0.25);
    std::copy(burst.begin(), burst.end(), fed.begin() + kRate / 2 * 2);
    std::copy(burst.begin(), burst.end(), fed.end() - static_cast<long>(burst.size()));
    if (c.source == RecordSource::Both) {
        EXPECT_EQ(enginetest::Push(rec.input, fed, CaptureLane::System), frames);
        EXPECT_EQ(enginetest::Push(rec.input, fed, CaptureLane::Microphone), frames);
    } else {
        EXPECT_EQ(enginetest::Push(rec.input, fed), frames);
    }
    rec.record.Stop();

    const testsupport::DecodedAudio file = testsupport::DecodeAudioFile((dir / "end.wav").string());
    ASSERT_TRUE(file.ok);
    const std::vector<float> mono = testsupport::ChannelOf(file.samples, file.channels, -1);
    const auto length = static_cast<long>(mono.size());
    EXPECT_EQ(length, frames + kBlock);
    // Each burst sits one block late; the last one ends the file.
    const double first = RmsOf(mono, kRate / 2 + kBlock, kBlock);
    const double last = RmsOf(mono, length - kBlock, kBlock);
    ASSERT_GT(first, 0.01);
    EXPECT_NEAR(20.0 * std::log10(last / first), 0.0, 1.0);
    EXPECT_LT(RmsOf(mono, length - 3 * kBlock, kBlock), first * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CleanupEnd,
    ::testing::Values(EndCase{"SystemLevelled", RecordSource::SystemSound, true},
                      EndCase{"BothLevelled", RecordSource::Both, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

} // namespace
