// Proves the test environment rather than assuming it: a tone played into "micsink" is what
// the default source (the microphone) delivers, and a tone played as system sound reaches
// the monitor of the default sink "speakers".
#include "tests/support/PulseTone.h"
#include "tests/support/ToneAnalysis.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace testsupport;

namespace {

struct Route {
    const char* sink;
    const char* source;
    double frequencyHz;
};

class EnvRouteTest : public ::testing::TestWithParam<Route> {};

TEST_P(EnvRouteTest, ToneIntoSinkArrivesAtItsSource) {
    const Route route = GetParam();
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run inside scripts/test-env.sh";
    PulseTone tone(route.sink, route.frequencyHz, 0.5);
    ASSERT_TRUE(tone.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto recorded = RecordFromSource(route.source, 1.0);
    tone.Stop();
    ASSERT_FALSE(recorded.empty());
    const auto left = ChannelOf(recorded, 2, 0);
    // Skip the first 100 ms, where the stream may still be starting.
    const std::vector<float> steady(left.begin() + 4800, left.end());
    EXPECT_NEAR(ToneAmplitude(steady, 48000, route.frequencyHz), 0.5, 0.05);
    EXPECT_LT(ToneAmplitude(steady, 48000, route.frequencyHz * 1.5), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Routes, EnvRouteTest,
                         ::testing::Values(Route{"micsink", "@DEFAULT_SOURCE@", 440.0},
                                           Route{"speakers", "@DEFAULT_MONITOR@", 1000.0}),
                         [](const auto& info) { return std::string(info.param.sink); });

} // namespace
