// The leveller's gain rules on synthetic talk: quiet and loud sides reach the target, the
// gain never climbs in silence or steady noise, does not pump over short pauses, and the
// true-peak limiter holds the ceiling.
#include "engine/SideLeveller.h"
#include "tests/engine/callsound/Loudness.h"
#include "tests/support/CallSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kLevellerRate = 48000;
constexpr int kLevellerBlock = 480;

double Loudness(const std::vector<float>& samples, int channels) {
    return callsoundtest::Loudness(samples, channels, kLevellerRate);
}

double TruePeakDb(const std::vector<float>& samples, int channels) {
    return callsoundtest::TruePeakDb(samples, channels, kLevellerRate);
}

// Talk scaled to `lufs` (as a mono signal).
std::vector<float> TalkAt(double seconds, unsigned seed, double lufs) {
    std::vector<float> talk = testsupport::TalkBursts(kLevellerRate, seconds, seed, 0.1);
    const auto scale = static_cast<float>(std::pow(10.0, (lufs - Loudness(talk, 1)) / 20.0));
    for (float& v : talk) {
        v *= scale;
    }
    return talk;
}

std::vector<float> Interleave(const std::vector<float>& mono, int channels) {
    std::vector<float> out(mono.size() * static_cast<size_t>(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = mono[i];
        }
    }
    return out;
}

// Runs `samples` through `leveller` in 10 ms blocks; returns the gain after each block.
std::vector<double> Feed(SideLeveller& leveller, std::vector<float>& samples, int channels) {
    std::vector<double> gains;
    const size_t block = static_cast<size_t>(kLevellerBlock) * static_cast<size_t>(channels);
    for (size_t at = 0; at + block <= samples.size(); at += block) {
        leveller.Process(&samples[at], kLevellerBlock);
        gains.push_back(leveller.GainDb());
    }
    return gains;
}

std::vector<float> Slice(const std::vector<float>& samples, int channels, double from, double to) {
    const auto c = static_cast<size_t>(channels);
    return std::vector<float>(
        samples.begin() + static_cast<long>(from * kLevellerRate) * static_cast<long>(c),
        samples.begin() + static_cast<long>(to * kLevellerRate) * static_cast<long>(c));
}

struct LevelCase {
    double inputLufs;
    int channels;
    double targetLufs; // what EBU R128 reads for the output's channels
};

class SideLevellerTarget : public ::testing::TestWithParam<LevelCase> {};

TEST_P(SideLevellerTarget, LeadsTheSideToTheTargetWithinTenSecondsOfTalk) {
    const LevelCase c = GetParam();
    std::vector<float> samples = Interleave(TalkAt(20.0, 7, c.inputLufs), c.channels);
    SideLeveller leveller(c.channels, kLevellerRate);
    ASSERT_TRUE(leveller.Ok());
    Feed(leveller, samples, c.channels);
    EXPECT_NEAR(Loudness(Slice(samples, c.channels, 10.0, 20.0), c.channels), c.targetLufs, 2.5);
    EXPECT_LE(TruePeakDb(samples, c.channels), SideLeveller::kCeilingDbtp + 0.05);
}

INSTANTIATE_TEST_SUITE_P(Sides, SideLevellerTarget,
                         ::testing::Values(LevelCase{-40.0, 1, -19.0}, LevelCase{-13.0, 1, -19.0},
                                           LevelCase{-40.0, 2, -16.0}, LevelCase{-13.0, 2, -16.0},
                                           LevelCase{-19.0, 1, -19.0}));

TEST(SideLevellerRules, SilenceAndSteadyNoiseNeverTurnTheGainUp) {
    // A quiet talker over a fan (the gain climbs), then the fan alone, then digital silence.
    const std::vector<float> fan = testsupport::SteadyNoise(kLevellerRate, 18.0, 9, 0.0003);
    std::vector<float> samples = fan;
    const std::vector<float> talk = TalkAt(8.0, 7, -35.0);
    for (size_t i = 0; i < talk.size(); ++i) {
        samples[i] += talk[i];
    }
    samples.resize(samples.size() + static_cast<size_t>(5 * kLevellerRate), 0.0f);
    SideLeveller leveller(1, kLevellerRate);
    const std::vector<double> gains = Feed(leveller, samples, 1);
    const double gainAtTalkEnd = gains[8 * 100 - 1];
    EXPECT_GT(gainAtTalkEnd, 6.0);
    for (size_t i = 8 * 100; i < gains.size(); ++i) {
        ASSERT_LE(gains[i], gainAtTalkEnd + 1e-9) << "block " << i;
    }
    // The noise's level in the output rises by at most 3 dB from its first second to its last.
    const double first = testsupport::PowerBetween(samples, kLevellerRate, 8.5, 9.5);
    const double last = testsupport::PowerBetween(samples, kLevellerRate, 17.0, 18.0);
    EXPECT_LE(testsupport::Db(last / first), 3.0);

    // A side that starts in steady noise and never talks keeps unity gain.
    std::vector<float> noiseOnly = testsupport::SteadyNoise(kLevellerRate, 15.0, 4, 0.0003);
    SideLeveller idle(1, kLevellerRate);
    const std::vector<double> idleGains = Feed(idle, noiseOnly, 1);
    EXPECT_LE(*std::max_element(idleGains.begin(), idleGains.end()), 3.0);
}

TEST(SideLevellerRules, DoesNotPumpOverShortPauses) {
    // Talk in phrases with pauses of up to 0.8 s: once settled, the gain stays put.
    std::vector<float> samples = TalkAt(30.0, 13, -30.0);
    SideLeveller leveller(1, kLevellerRate);
    const std::vector<double> gains = Feed(leveller, samples, 1);
    const auto settled = gains.begin() + 15 * 100;
    const auto [low, high] = std::minmax_element(settled, gains.end());
    EXPECT_LE(*high - *low, 2.0);
}

TEST(SideLevellerRules, TruePeakStaysUnderTheCeilingOnLoudBursts) {
    // Talk at the target with sudden bursts near full scale, and a sine whose peaks fall
    // between samples (a quarter of the rate, phase-shifted: sample peaks 3 dB under its true
    // peak).
    std::vector<float> samples = TalkAt(12.0, 17, -19.0);
    for (size_t i = static_cast<size_t>(6 * kLevellerRate);
         i < static_cast<size_t>(6.3 * kLevellerRate); ++i) {
        samples[i] = (i / 40) % 2 == 0 ? 0.98f : -0.98f;
    }
    for (size_t i = static_cast<size_t>(9 * kLevellerRate);
         i < static_cast<size_t>(9.3 * kLevellerRate); ++i) {
        samples[i] =
            static_cast<float>(0.99 * std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
    }
    const std::vector<float> input = samples;
    EXPECT_GT(TruePeakDb(input, 1), 0.0);
    SideLeveller leveller(1, kLevellerRate);
    Feed(leveller, samples, 1);
    EXPECT_LE(TruePeakDb(samples, 1), SideLeveller::kCeilingDbtp + 0.05);
}

} // namespace
