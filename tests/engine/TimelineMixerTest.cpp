// The time-line mixer on its own, without files: lanes fed by role, the mix and each side's
// spans that come out.
#include "engine/TimelineMixer.h"
#include "engine/CaptureContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace timelinemixertest {

constexpr int kRate = 48000;
constexpr int kFrameSize = 1024;
constexpr int kFrames = 4800; // fed into each recorded lane
constexpr int16_t kMicValue = 1000;
constexpr int16_t kSystemValue = 3000;

// Collects each side's spans as the side track files would take them.
class SideSpans : public ISideSpans {
public:
    void PushSides(const AVFrame* microphone, const AVFrame* system) override {
        Append(microphone, this->microphone);
        Append(system, this->system);
    }
    void EndSides() override { ended = true; }

    std::vector<int16_t> microphone;
    std::vector<int16_t> system;
    bool ended = false;

private:
    static void Append(const AVFrame* frame, std::vector<int16_t>& to) {
        const auto* data = reinterpret_cast<const int16_t*>(frame->data[0]);
        to.insert(to.end(), data, data + frame->nb_samples * frame->ch_layout.nb_channels);
    }
};

// Every sample of `samples` is `value`, and there are `count` of them.
::testing::AssertionResult AllAre(const std::vector<int16_t>& samples, size_t count, int value) {
    if (samples.size() != count) {
        return ::testing::AssertionFailure() << samples.size() << " samples, not " << count;
    }
    const auto off = std::find_if(samples.begin(), samples.end(),
                                  [value](int16_t sample) { return std::abs(sample - value) > 1; });
    if (off != samples.end()) {
        return ::testing::AssertionFailure()
               << "sample " << (off - samples.begin()) << " is " << *off << ", not " << value;
    }
    return ::testing::AssertionSuccess();
}

struct MixCase {
    const char* name;
    RecordSource source;
    bool sides;
    int mixValue; // the mixer weighs each of its two inputs by one half
};

class TimelineMixerCases : public ::testing::TestWithParam<MixCase> {};

TEST_P(TimelineMixerCases, EachRoleReachesTheMixAndItsOwnSide) {
    const MixCase& c = GetParam();
    CaptureContext context;
    TimelineMixer mixer(context);
    SideSpans sides;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    mixer.Prepare(c.source, kRate, 1, CallCleanupOptions{}, true, false);
    ASSERT_TRUE(context.PrepareBuffers(mono, kRate));
    ASSERT_TRUE(
        mixer.Build(mono, AV_SAMPLE_FMT_S16, kFrameSize, false, c.sides ? &sides : nullptr));
    ASSERT_TRUE(mixer.AllocateFrames());
    EXPECT_EQ(mixer.CaptureSource(), c.source);
    mixer.ChooseReference();
    mixer.Begin();

    // Each recorded lane delivers its own constant, at a gain of exactly one; a lane not
    // recorded is never opened.
    context.microphone.gain = 256;
    context.system.gain = 256;
    for (const auto& [lane, value] : {std::pair{CaptureLane::Microphone, kMicValue},
                                      std::pair{CaptureLane::System, kSystemValue}}) {
        if (!CaptureContext::Records(c.source, lane)) {
            continue;
        }
        ASSERT_TRUE(context.PrepareInput(lane, 1, kRate));
        const std::vector<int16_t> block(480, value);
        for (int fed = 0; fed < kFrames; fed += 480) {
            OnCapture(context, lane, block.data(), 480, 1, kRate);
        }
    }
    EXPECT_FALSE(mixer.KeepsTime());
    ASSERT_EQ(mixer.MixableEnd(0), kFrames);

    std::vector<int16_t> mix;
    const auto pullAll = [&] {
        while (const AVFrame* frame = mixer.Pull()) {
            const auto* data = reinterpret_cast<const int16_t*>(frame->data[0]);
            mix.insert(mix.end(), data, data + frame->nb_samples);
        }
    };
    while (mixer.Position() < kFrames) {
        mixer.Fill(static_cast<int>(std::min<int64_t>(kFrameSize, kFrames - mixer.Position())));
        pullAll();
    }
    mixer.FlushCleanup(); // the clean-up is off: nothing held
    mixer.End();
    pullAll();

    EXPECT_EQ(mixer.MixedSamples(), kFrames);
    EXPECT_TRUE(AllAre(mix, kFrames, c.mixValue));
    EXPECT_EQ(sides.ended, c.sides);
    if (c.sides) {
        // The side of a source not recorded holds silence.
        const bool mic = CaptureContext::Records(c.source, CaptureLane::Microphone);
        const bool system = CaptureContext::Records(c.source, CaptureLane::System);
        EXPECT_TRUE(AllAre(sides.microphone, kFrames, mic ? kMicValue : 0));
        EXPECT_TRUE(AllAre(sides.system, kFrames, system ? kSystemValue : 0));
    } else {
        EXPECT_TRUE(sides.microphone.empty());
        EXPECT_TRUE(sides.system.empty());
    }
    mixer.Release();
    context.ReleaseBuffers();
}

INSTANTIATE_TEST_SUITE_P(
    Roles, TimelineMixerCases,
    ::testing::Values(MixCase{"MicrophoneOnly", RecordSource::Microphone, false, kMicValue / 2},
                      MixCase{"MicrophoneWithSides", RecordSource::Microphone, true, kMicValue / 2},
                      MixCase{"SystemOnly", RecordSource::SystemSound, false, kSystemValue / 2},
                      MixCase{"SystemWithSides", RecordSource::SystemSound, true, kSystemValue / 2},
                      MixCase{"Both", RecordSource::Both, false, (kMicValue + kSystemValue) / 2},
                      MixCase{"BothWithSides", RecordSource::Both, true,
                              (kMicValue + kSystemValue) / 2}),
    [](const ::testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

} // namespace timelinemixertest
