// The echo's delay is found from the two lanes alone: the far side's talk, and the microphone
// hearing it through a room some time later, with the user's own talk on top.
#include "engine/EchoDelayFinder.h"
#include "tests/support/CallSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 480;

struct Found {
    std::optional<int> delayMs;
    double firstSecond = -1.0; // when a delay near `expectedMs` was first reported
};

Found Feed(EchoDelayFinder& finder, const std::vector<float>& microphone,
           const std::vector<float>& system, int expectedMs, double startSeconds = 0.0) {
    Found found;
    for (size_t at = 0; at + kBlock <= microphone.size(); at += kBlock) {
        finder.Push(&microphone[at], &system[at], kBlock);
        if (found.firstSecond < 0 && finder.DelayMs() &&
            std::abs(*finder.DelayMs() - expectedMs) <= 10) {
            found.firstSecond = startSeconds + static_cast<double>(at + kBlock) / kRate;
        }
    }
    found.delayMs = finder.DelayMs();
    return found;
}

std::vector<float> Sum(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> out(a);
    for (size_t i = 0; i < out.size() && i < b.size(); ++i) {
        out[i] += b[i];
    }
    return out;
}

struct EchoCase {
    int delayMs;
    double echoGain; // the echo's strength against the far side's talk
    double nearRms;  // the user's own talk (0: the far side alone)
};

class EchoDelayFinderTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoDelayFinderTest, FindsTheEchoWithinASecondAndAHalf) {
    const EchoCase c = GetParam();
    const std::vector<float> far = testsupport::TalkBursts(kRate, 8.0, 11, 0.1);
    const std::vector<float> echo =
        testsupport::Convolve(far, testsupport::RoomResponse(kRate, c.delayMs, 5, c.echoGain));
    const std::vector<float> near = testsupport::TalkBursts(kRate, 8.0, 23, c.nearRms);
    const std::vector<float> microphone =
        Sum(Sum(echo, near), testsupport::SteadyNoise(kRate, 8.0, 3, 0.001));
    EchoDelayFinder finder(kRate);
    const Found found = Feed(finder, microphone, far, c.delayMs);
    ASSERT_TRUE(found.delayMs.has_value());
    EXPECT_NEAR(*found.delayMs, c.delayMs, 10);
    EXPECT_GE(found.firstSecond, 0.0);
    EXPECT_LE(found.firstSecond, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Delays, EchoDelayFinderTest,
                         ::testing::Values(EchoCase{0, 0.5, 0.0}, EchoCase{60, 0.5, 0.05},
                                           EchoCase{120, 1.0, 0.1}, EchoCase{250, 0.3, 0.05},
                                           EchoCase{400, 0.5, 0.05}, EchoCase{90, 0.2, 0.1}));

TEST(EchoDelayFinderHeadset, FindsNoEchoWhereThereIsNone) {
    // A headset: the microphone hears the user alone while the far side talks.
    const std::vector<float> far = testsupport::TalkBursts(kRate, 20.0, 11, 0.1);
    const std::vector<float> near = testsupport::TalkBursts(kRate, 20.0, 23, 0.1);
    EchoDelayFinder finder(kRate);
    const Found found = Feed(finder, near, far, 0);
    EXPECT_FALSE(found.delayMs.has_value()) << *found.delayMs;
    EXPECT_LT(finder.Correlation(), EchoDelayFinder::kFoundCorrelation);
}

TEST(EchoDelayFinderMoved, FollowsAStreamThatComesBackWithAnotherDelayAndKeepsItThroughPauses) {
    const std::vector<float> far = testsupport::TalkBursts(kRate, 10.0, 11, 0.1);
    const std::vector<float> near = testsupport::TalkBursts(kRate, 10.0, 23, 0.05);
    EchoDelayFinder finder(kRate);
    const std::vector<float> before =
        Sum(testsupport::Convolve(far, testsupport::RoomResponse(kRate, 80, 5, 0.5)), near);
    ASSERT_TRUE(Feed(finder, before, far, 80).delayMs.has_value());
    EXPECT_NEAR(*finder.DelayMs(), 80, 10);
    // A silent stretch (both sides quiet) leaves the delay where it was.
    const std::vector<float> silence(static_cast<size_t>(5 * kRate), 0.0f);
    Feed(finder, silence, silence, 80);
    ASSERT_TRUE(finder.DelayMs().has_value());
    EXPECT_NEAR(*finder.DelayMs(), 80, 10);
    // The system sound's stream comes back 120 ms later than before.
    const std::vector<float> after =
        Sum(testsupport::Convolve(far, testsupport::RoomResponse(kRate, 200, 5, 0.5)), near);
    const Found found = Feed(finder, after, far, 200);
    ASSERT_TRUE(found.delayMs.has_value());
    EXPECT_NEAR(*found.delayMs, 200, 10);
    EXPECT_GE(found.firstSecond, 0.0);
    EXPECT_LE(found.firstSecond, 4.0);
}

} // namespace
