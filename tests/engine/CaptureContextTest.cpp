// The capture callbacks' work: gain, conversion to the encoder's format, the two FIFOs and
// the level meters.
#include "engine/CaptureContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds constant-valued buffers through OnCapture and checks what reaches the lanes of a
// CaptureContext, after testing the gain arithmetic on its own. The fixture's Prepare sets the
// encoder's channels and rate; a test then picks the source and any gains it relies on, and calls
// PrepareInput with the device's format before the first buffer. Results are read from a lane's
// fifo, as exact samples where the formats match and as frame counts where the rate changes, and
// from its peak. One test leaves out the preparation on purpose.
AVChannelLayout Layout(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

// Every sample has the same value, so the expected output needs no alignment in time and can be
// built with this helper too.
std::vector<int16_t> Frames(int frames, int channels, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

std::vector<int16_t> ReadAll(SampleFifo& fifo) {
    // Size() counts frames, not samples, so the buffer needs Size() times the channel count: 4800
    // stereo frames take 9600 samples.
    std::vector<int16_t> samples(static_cast<size_t>(fifo.Size()) * fifo.Channels());
    fifo.Read(samples.data(), fifo.Size());
    return samples;
}

TEST(ApplyGain, ScalesRoundsAndSaturates) {
    struct Case {
        int16_t sample;
        int32_t gain;
        int16_t expected;
    };
    // Gain is in 1/256 steps, so 256 leaves a sample as it is. Results round to nearest: 10000 x
    // 510 / 256 = 19921.875 gives 19922. 20000 x 510 / 256 is about 39844, past the 16-bit range,
    // and stops at 32767.
    const std::vector<Case> cases = {
        {1000, 255, 996},    {-1000, 255, -996},    {1000, 256, 1000},
        {20000, 510, 32767}, {-20000, 510, -32768}, {10000, 510, 19922},
        {10000, 5, 195},     {0, 510, 0},           {-32768, 255, -32640},
    };
    for (const Case& c : cases) {
        // ApplyGain changes the sample in place, so it works on a copy and the failure message can
        // still show the input.
        int16_t sample = c.sample;
        ApplyGain(&sample, 1, c.gain);
        EXPECT_EQ(sample, c.expected) << c.sample << " x " << c.gain;
    }
}

TEST(ApplyGain, SliderPositionsGiveTheirGains) {
    // About 5.1 gain steps per slider position; the middle gives 255, a hair under unchanged
    // volume, and the top nearly doubles it.
    EXPECT_EQ(GainForSlider(1), 5);
    EXPECT_EQ(GainForSlider(50), 255);
    EXPECT_EQ(GainForSlider(100), 510);
}

class CaptureContextTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE can only be used in a function that does.
    void Prepare(int encoderChannels, int encoderRate) {
        AVChannelLayout layout = Layout(encoderChannels);
        ASSERT_TRUE(context.PrepareBuffers(layout, encoderRate));
        av_channel_layout_uninit(&layout);
    }
    CaptureContext context;
};

TEST_F(CaptureContextTest, EachSourceFillsItsOwnLaneWithItsGainAndMeter) {
    // The microphone alone: its lane only (the worker mixes silence for the other).
    Prepare(2, 48000);
    context.source = RecordSource::Microphone;
    context.microphone.gain = 256;
    ASSERT_TRUE(context.PrepareInput(CaptureLane::Microphone, 2, 48000));
    const auto buffer = Frames(480, 2, 1234);
    for (int i = 0; i < 10; ++i) {
        OnCapture(context, CaptureLane::Microphone, buffer.data(), 480, 2, 48000);
    }
    EXPECT_EQ(ReadAll(context.microphone.fifo), Frames(4800, 2, 1234));
    EXPECT_EQ(context.system.fifo.Size(), 0);
    EXPECT_EQ(context.microphone.peak.load(), 1234);
    EXPECT_EQ(context.system.peak.load(), 0);
}

TEST_F(CaptureContextTest, SystemSoundUsesItsOwnGainAndMeter) {
    Prepare(1, 48000);
    context.source = RecordSource::SystemSound;
    // The two gains lie far apart so that a mix-up shows: 20000 clips to 32767 with gain 510 but
    // would come out near 391 with gain 5.
    context.system.gain = GainForSlider(100);
    context.microphone.gain = GainForSlider(1);
    ASSERT_TRUE(context.PrepareInput(CaptureLane::System, 1, 48000));
    const auto buffer = Frames(480, 1, 20000);
    OnCapture(context, CaptureLane::System, buffer.data(), 480, 1, 48000);
    EXPECT_EQ(ReadAll(context.system.fifo), Frames(480, 1, 32767));
    // The meter shows the level after the gain, here the clipped value and not the 20000 fed in.
    EXPECT_EQ(context.system.peak.load(), 32767);
    EXPECT_EQ(context.microphone.peak.load(), 0);
}

TEST_F(CaptureContextTest, BothSourcesFillOneLaneEach) {
    Prepare(2, 48000);
    context.source = RecordSource::Both;
    context.microphone.gain = 256;
    context.system.gain = 256;
    ASSERT_TRUE(context.PrepareInput(CaptureLane::System, 2, 48000));
    ASSERT_TRUE(context.PrepareInput(CaptureLane::Microphone, 1, 48000));
    const auto system = Frames(480, 2, 300);
    const auto voice = Frames(480, 1, -700);
    OnCapture(context, CaptureLane::System, system.data(), 480, 2, 48000);
    EXPECT_EQ(context.microphone.fifo.Size(), 0);
    OnCapture(context, CaptureLane::Microphone, voice.data(), 480, 1, 48000);
    EXPECT_EQ(ReadAll(context.system.fifo), Frames(480, 2, 300));
    // The mono microphone reaches both channels.
    const auto mic = ReadAll(context.microphone.fifo);
    ASSERT_EQ(mic.size(), 960u);
    EXPECT_NEAR(mic[0], -700 * 0.7071, 2);
    EXPECT_EQ(mic[0], mic[1]);
    // The peak is a magnitude, taken before the spread to stereo: 700, where the samples in the
    // fifo are about -495.
    EXPECT_EQ(context.microphone.peak.load(), 700);
    EXPECT_EQ(context.system.peak.load(), 300);
}

TEST_F(CaptureContextTest, ResamplesTo44100) {
    Prepare(2, 44100);
    context.source = RecordSource::Microphone;
    ASSERT_TRUE(context.PrepareInput(CaptureLane::Microphone, 2, 48000));
    const auto buffer = Frames(480, 2, 1000);
    for (int i = 0; i < 100; ++i) {
        OnCapture(context, CaptureLane::Microphone, buffer.data(), 480, 2, 48000);
    }
    // 480 captured frames become about 441: one second in, one second out, less the
    // resampler's delay.
    EXPECT_NEAR(context.microphone.fifo.Size(), 44100, 64);
}

TEST_F(CaptureContextTest, LargeBuffersAndStrongUpsamplingLoseNothing) {
    Prepare(1, 96000);
    context.source = RecordSource::Microphone;
    ASSERT_TRUE(context.PrepareInput(CaptureLane::Microphone, 1, 8000));
    // Each buffer turns into 12 times as many frames: far more than one conversion frame.
    const auto buffer = Frames(4000, 1, 1000);
    for (int i = 0; i < 4; ++i) {
        OnCapture(context, CaptureLane::Microphone, buffer.data(), 4000, 1, 8000);
    }
    // Two seconds at 8000 Hz become 192000 frames at 96000 Hz; the 256 frames of slack leave room
    // for the resampler's delay.
    EXPECT_NEAR(context.microphone.fifo.Size(), 4 * 4000 * 12, 256);
}

TEST_F(CaptureContextTest, ABufferInAnotherFormatRebuildsTheConverter) {
    Prepare(2, 48000);
    context.source = RecordSource::SystemSound;
    ASSERT_TRUE(context.PrepareInput(CaptureLane::System, 2, 48000));
    // Differs from the prepared input in both channels and rate. The 100 buffers hold 44100
    // frames, one second at their own rate, hence 48000 frames out; taken as 48000 Hz they would
    // give only about 44100.
    const auto mono = Frames(441, 1, 500);
    for (int i = 0; i < 100; ++i) {
        OnCapture(context, CaptureLane::System, mono.data(), 441, 1, 44100);
    }
    EXPECT_EQ(context.system.channels.load(), 1);
    EXPECT_NEAR(context.system.fifo.Size(), 48000, 64);
}

// Prepare is not called here: a buffer arriving this early must be dropped, leaving both lanes
// empty.
TEST_F(CaptureContextTest, NothingIsAppendedBeforeTheBuffersExist) {
    const auto buffer = Frames(480, 2, 1000);
    OnCapture(context, CaptureLane::System, buffer.data(), 480, 2, 48000);
    OnCapture(context, CaptureLane::Microphone, buffer.data(), 480, 2, 48000);
    EXPECT_EQ(context.system.fifo.Size(), 0);
    EXPECT_EQ(context.microphone.fifo.Size(), 0);
}

} // namespace
