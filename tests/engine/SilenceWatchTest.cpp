// The silence watch's rule, fed looks at given times: when a side is marked, when the user is
// told, what clears a mark, what a pause and a one-source recording leave alone.
#include "engine/SilenceWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr CaptureLane kMic = CaptureLane::Microphone;
constexpr CaptureLane kSystem = CaptureLane::System;
constexpr int32_t kLoud = 8000;
constexpr int32_t kNoise = 20; // an analog mute's hiss: below -60 dBFS

// One look at the microphone's side (or a pause / resume), and what should follow it.
struct Step {
    int64_t atMs;
    int32_t loudest;
    bool muted;
    bool marked;    // the mark after the look
    bool tell;      // the look asks for the user to be told
    int action = 0; // 1: pause before the look, 2: resume before the look
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

class SilenceWatchRule : public ::testing::TestWithParam<Case> {};

TEST_P(SilenceWatchRule, MarksAndTellsAsTheSoundGoes) {
    SilenceWatch watch;
    watch.Begin(RecordSource::Both, 0);
    for (const Step& step : GetParam().steps) {
        if (step.action == 1) {
            watch.Pause();
        } else if (step.action == 2) {
            watch.Resume(step.atMs);
        }
        const SilenceWatch::Change change = watch.Look(kMic, step.loudest, step.muted, step.atMs);
        EXPECT_EQ(watch.Marked(kMic), step.marked) << "at " << step.atMs << " ms";
        EXPECT_EQ(change.tell, step.tell) << "at " << step.atMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceWatchRule,
    ::testing::Values(Case{"SilentTwentySecondsIsToldOnceAndSoundClearsIt",
                           {{5000, kLoud, false, false, false},
                            {15000, 0, false, false, false},
                            {24900, 0, false, false, false},
                            {25000, 0, false, true, true},
                            {40000, 0, false, true, false},
                            {41000, kLoud, false, false, false},
                            // a second stretch is told again
                            {61000, 0, false, true, true}}},
                      Case{"NoiseOfAnAnalogMuteCountsAsSilence",
                           {{10000, kNoise, false, false, false},
                            {20000, kNoise, false, true, true}}},
                      Case{"ASoundAtTheThresholdIsSound",
                           {{19000, SilenceWatch::kSoundPeak, false, false, false},
                            {38000, 0, false, false, false},
                            {39000, 0, false, true, true}}},
                      Case{"AMutedSourceIsToldAtOnceAndUnmutingClearsIt",
                           {{1000, kLoud, false, false, false},
                            {1250, 0, true, true, true},
                            {1500, 0, true, true, false},
                            // unmuted but silent: cleared, and counted afresh
                            {2000, 0, false, false, false},
                            {21900, 0, false, false, false},
                            {22000, 0, false, true, true}}},
                      Case{"MutedWhileAlreadyMarkedIsTheSameStretch",
                           {{20000, 0, false, true, true}, {21000, 0, true, true, false}}},
                      Case{"NothingIsWatchedWhilePausedAndAResumeCountsAfresh",
                           {{10000, 0, false, false, false},
                            {30000, 0, false, false, false, 1},
                            {60000, 0, true, false, false},
                            {61000, 0, false, false, false, 2},
                            {80000, 0, false, false, false},
                            {81000, 0, false, true, true}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SilenceWatchSides, OnlyTheRecordedSideIsWatched) {
    SilenceWatch watch;
    watch.Begin(RecordSource::SystemSound, 0);
    EXPECT_FALSE(watch.Watching(kMic));
    EXPECT_TRUE(watch.Watching(kSystem));
    EXPECT_FALSE(watch.Look(kMic, 0, true, 30000).tell);
    EXPECT_FALSE(watch.Marked(kMic));
    EXPECT_TRUE(watch.Look(kSystem, 0, false, 30000).tell);
    EXPECT_TRUE(watch.Marked(kSystem));
    watch.End();
    EXPECT_FALSE(watch.Marked(kSystem));
    EXPECT_FALSE(watch.Watching(kSystem));
}

TEST(SilenceWatchSides, TheSidesAreCountedApart) {
    SilenceWatch watch;
    watch.Begin(RecordSource::Both, 0);
    for (int64_t at = 1000; at <= 25000; at += 1000) {
        watch.Look(kMic, 0, false, at);
        watch.Look(kSystem, kLoud, false, at);
    }
    EXPECT_TRUE(watch.Marked(kMic));
    EXPECT_FALSE(watch.Marked(kSystem));
}

} // namespace
