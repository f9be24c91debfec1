// The sum of several applications' timed streams into one lane: placement by time, sums,
// stalls, silences and pauses, fed with blocks of known samples and times.
#include "engine/CaptureSum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSumRate = 1000; // one frame a millisecond keeps the numbers readable
constexpr int64_t kMs = 1000000;

struct Output {
    std::vector<int16_t> samples;    // mono
    std::vector<int64_t> startFrame; // per handed-on buffer: its time in ms
    std::vector<unsigned long> frames;
    std::vector<int64_t> skips;
};

void Deliver(void* user, const int16_t* samples, unsigned long frames, int64_t timeNs) {
    auto* out = static_cast<Output*>(user);
    out->samples.insert(out->samples.end(), samples, samples + frames);
    out->startFrame.push_back(timeNs / kMs);
    out->frames.push_back(frames);
}

void Skip(void* user, int64_t frames) {
    static_cast<Output*>(user)->skips.push_back(frames);
}

class CaptureSumTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sum_.Prepare(kSumRate, 1, 40, Deliver, Skip, &out_)); }
    // `frames` frames of `value` captured at `atMs`, arriving at `nowMs`.
    void Feed(int slot, int64_t atMs, int frames, int16_t value, int64_t nowMs) {
        const std::vector<int16_t> block(static_cast<size_t>(frames), value);
        sum_.Write(slot, block.data(), static_cast<unsigned long>(frames), atMs * kMs, nowMs * kMs);
    }
    // The time (ms) of output frame `index`, from the buffers' times.
    int64_t TimeOf(size_t index) const {
        size_t at = 0;
        for (size_t b = 0; b < out_.frames.size(); ++b) {
            if (index < at + out_.frames[b]) {
                return out_.startFrame[b] + static_cast<int64_t>(index - at);
            }
            at += out_.frames[b];
        }
        return -1;
    }

    CaptureSum sum_;
    Output out_;
};

TEST_F(CaptureSumTest, OneStreamPassesThroughAtItsTimes) {
    const int a = sum_.AddStream(1000 * kMs);
    // Times a little off (noise within the tolerance) do not tear the stream.
    for (int i = 0; i < 10; ++i) {
        Feed(a, 1000 + i * 40 + (i % 2 ? 3 : -2), 40, 100, 1000 + i * 40);
    }
    ASSERT_EQ(out_.samples.size(), 400U);
    EXPECT_EQ(TimeOf(0), 998);
    EXPECT_EQ(TimeOf(399), 998 + 399);
    for (int16_t s : out_.samples) {
        EXPECT_EQ(s, 100);
    }
}

TEST_F(CaptureSumTest, StreamsAtTheSameTimesAreAddedAndClipped) {
    const int a = sum_.AddStream(500 * kMs);
    const int b = sum_.AddStream(500 * kMs);
    for (int i = 0; i < 5; ++i) {
        Feed(a, 500 + i * 40, 40, 20000, 500 + i * 40);
        // Nothing is handed on that the other stream has not delivered (nor before its first
        // block).
        EXPECT_EQ(out_.samples.size(), static_cast<size_t>(i * 40));
        Feed(b, 500 + i * 40, 40, i < 3 ? 100 : 20000, 500 + i * 40);
    }
    ASSERT_EQ(out_.samples.size(), 200U);
    EXPECT_EQ(out_.samples[0], 20100);
    EXPECT_EQ(out_.samples[119], 20100);
    EXPECT_EQ(out_.samples[120], 32767);
    EXPECT_EQ(TimeOf(0), 500);
}

TEST_F(CaptureSumTest, ALaterStreamLandsAtItsTime) {
    const int a = sum_.AddStream(0);
    Feed(a, 0, 40, 1, 0);
    EXPECT_EQ(out_.samples.size(), 40U);
    // b is attached 50 ms in and first delivers from 60 ms: a waits for it.
    const int b = sum_.AddStream(50 * kMs);
    Feed(a, 40, 40, 1, 80);
    EXPECT_EQ(out_.samples.size(), 40U);
    Feed(b, 60, 40, 10, 80);
    Feed(a, 80, 40, 1, 120);
    Feed(b, 100, 40, 10, 120);
    ASSERT_EQ(out_.samples.size(), 120U);
    EXPECT_EQ(out_.samples[59], 1);
    EXPECT_EQ(out_.samples[60], 11);
    EXPECT_EQ(out_.samples[119], 11);
}

TEST_F(CaptureSumTest, AStalledStreamHoldsNothingBackAndAnEndedOneIsDropped) {
    const int a = sum_.AddStream(0);
    const int b = sum_.AddStream(0);
    Feed(a, 0, 40, 1, 0);
    Feed(b, 0, 40, 2, 0);
    EXPECT_EQ(out_.samples.size(), 40U);
    EXPECT_EQ(out_.samples[0], 3);
    // b's application pauses its stream: a goes on alone once b has been quiet a while.
    Feed(a, 40, 40, 1, 40);
    EXPECT_EQ(out_.samples.size(), 40U);
    const int64_t now = 40 + CaptureSum::kStallMs + 1;
    Feed(a, 80, 40, 1, now);
    EXPECT_EQ(out_.samples.size(), 120U);
    // Removing a stream lets the rest go at once.
    const int c = sum_.AddStream(now * kMs);
    Feed(c, 120, 40, 5, now);
    Feed(a, 120, 40, 1, now);
    Feed(a, 160, 40, 1, now);
    EXPECT_EQ(out_.samples.size(), 160U);
    sum_.RemoveStream(c, now * kMs);
    EXPECT_EQ(out_.samples.size(), 200U);
    EXPECT_EQ(out_.samples[159], 6);
    EXPECT_EQ(out_.samples[160], 1);
    // Held audio of streams that all stall goes on the next flush.
    Feed(b, 200, 20, 2, now);
    Feed(a, 200, 40, 1, now);
    EXPECT_EQ(out_.samples.size(), 220U);
    EXPECT_EQ(out_.samples[219], 3);
    sum_.Flush((now + CaptureSum::kStallMs + 1) * kMs);
    EXPECT_EQ(out_.samples.size(), 240U);
}

TEST_F(CaptureSumTest, AfterASilenceTheNextBlockKeepsItsOwnTime) {
    const int a = sum_.AddStream(0);
    Feed(a, 0, 40, 1, 0);
    sum_.RemoveStream(a, 40 * kMs);
    // The application comes back 3 s later with a new stream.
    const int b = sum_.AddStream(3000 * kMs);
    Feed(b, 3000, 40, 7, 3000);
    ASSERT_EQ(out_.samples.size(), 80U);
    EXPECT_EQ(TimeOf(40), 3000);
    // So does a stream that went quiet without ending.
    Feed(b, 4000, 40, 7, 4000);
    EXPECT_EQ(TimeOf(80), 4000);
}

TEST_F(CaptureSumTest, APauseIsAnnouncedWithWhatTheStreamRanOnThrough) {
    const int a = sum_.AddStream(0);
    const int b = sum_.AddStream(0);
    Feed(a, 0, 40, 1, 0);
    Feed(b, 0, 30, 2, 0);
    sum_.Pause();
    // Everything held went out at the pause.
    EXPECT_EQ(out_.samples.size(), 40U);
    sum_.Skipped(a, 500);
    Feed(a, 2000, 40, 1, 2000);
    ASSERT_EQ(out_.skips.size(), 1U);
    EXPECT_EQ(out_.skips[0], 500);
    // A stream that was not running before the pause lands by its time, without a notice.
    sum_.Pause();
    Feed(b, 3000, 40, 2, 3000);
    EXPECT_EQ(out_.skips.size(), 1U);
}

} // namespace
