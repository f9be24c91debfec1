// The two lanes keep each tone's pitch: the resampler that holds a source to its capture
// times changes the rate by no more than real clocks differ, and a disagreement between a
// server's first timing reports is a step, not seconds of slowed or hurried sound. Both sinks
// have a large-buffer player on them since before the start (the sink renders two seconds
// ahead, and the first reports disagree most there), recorded short and long, at the rates
// and in the formats where a slide of the pitch showed.
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/SpawnedPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

using namespace capturetest;

namespace {

struct PitchCase {
    const char* name;
    const char* extension;
    int sampleRate;
    double seconds;
};
void PrintTo(const PitchCase& c, std::ostream* os) {
    *os << c.name;
}

// The tone's frequency in each half second of `mono` where it plays: from how fast its phase
// turns against `hz` over ten 50 ms steps (a least-squares slope). A half second with a step
// in it (a jump of the phase) or without the tone is left out.
std::vector<double> HalfSecondFrequencies(const std::vector<float>& mono, int rate, double hz) {
    const int step = rate / 20;
    std::vector<double> phases;
    std::vector<double> amplitudes;
    for (size_t start = 0; start + static_cast<size_t>(step) <= mono.size(); start += step) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < step; ++i) {
            const double t = static_cast<double>(start + i) / rate;
            sum += static_cast<double>(mono[start + i]) * std::polar(1.0, -2.0 * M_PI * hz * t);
        }
        phases.push_back(std::arg(sum));
        amplitudes.push_back(std::abs(sum) * 2.0 / step);
    }
    std::vector<double> frequencies;
    constexpr int kSteps = 10;
    for (size_t first = 0; first + kSteps <= phases.size(); first += kSteps) {
        bool toned = true;
        std::vector<double> unwrapped{phases[first]};
        for (int k = 1; k < kSteps; ++k) {
            toned = toned && amplitudes[first + k] > 0.05;
            double delta = phases[first + k] - phases[first + k - 1];
            delta = std::remainder(delta, 2.0 * M_PI);
            unwrapped.push_back(unwrapped.back() + delta);
        }
        if (!toned || amplitudes[first] < 0.05) {
            continue;
        }
        double meanX = 0.0;
        double meanY = 0.0;
        for (int k = 0; k < kSteps; ++k) {
            meanX += k;
            meanY += unwrapped[k];
        }
        meanX /= kSteps;
        meanY /= kSteps;
        double sxy = 0.0;
        double sxx = 0.0;
        for (int k = 0; k < kSteps; ++k) {
            sxy += (k - meanX) * (unwrapped[k] - meanY);
            sxx += (k - meanX) * (k - meanX);
        }
        const double slope = sxy / sxx; // radians per step
        double residual = 0.0;
        for (int k = 0; k < kSteps; ++k) {
            const double fitted = meanY + slope * (k - meanX);
            residual = std::max(residual, std::fabs(unwrapped[k] - fitted));
        }
        if (residual > 0.3) {
            continue; // a step lies in this half second
        }
        frequencies.push_back(hz + slope / (2.0 * M_PI) * 20.0);
    }
    return frequencies;
}

class CapturePitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(CapturePitchTest, EachToneKeepsItsPitch) {
    const PitchCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    const std::vector<std::pair<std::string, double>> tones = {{"speakers", kSystemHz},
                                                               {"micsink", kMicHz}};
    std::vector<std::unique_ptr<testsupport::SpawnedPlayer>> players;
    for (const auto& [sink, hz] : tones) {
        const std::string file = rig.PathFor(sink + ".wav");
        const std::string command = "sox -n -r 48000 -c 2 -b 16 '" + file + "' synth " +
                                    std::to_string(c.seconds + 8.0) + " sine " +
                                    std::to_string(hz) + " vol 0.3 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        players.push_back(std::make_unique<testsupport::SpawnedPlayer>(
            testsupport::SpawnedPlayer::Paplay(sink, file)));
        ASSERT_TRUE(players.back()->Ok());
    }
    Sleep(3.0);
    ASSERT_EQ(rig.Begin(Params(RecordSource::Both, c.sampleRate, 2, 128),
                        std::string("pitch.") + c.extension),
              StartResult::Ok);
    Sleep(c.seconds);
    rig.Engine().Stop();

    const auto audio =
        testsupport::DecodeAudioFile(rig.PathFor(std::string("pitch.") + c.extension));
    ASSERT_TRUE(audio.ok) << audio.error;
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    for (const auto& [sink, hz] : tones) {
        std::vector<double> frequencies = HalfSecondFrequencies(mono, audio.sampleRate, hz);
        ASSERT_GE(frequencies.size(), 2u) << sink << ": too little of the tone in the file";
        std::string each;
        for (const double f : frequencies) {
            each += " " + std::to_string((f / hz - 1.0) * 1e6).substr(0, 6);
        }
        // Every half second within 0.05 % (500 ppm) of the tone, and so its pitch overall.
        for (const double f : frequencies) {
            EXPECT_NEAR(f / hz - 1.0, 0.0, 0.0005)
                << sink << ": pitch off in a half second; each half second's (ppm):" << each;
        }
        std::printf("%s: %zu half seconds, ppm:%s\n", sink.c_str(), frequencies.size(),
                    each.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CapturePitchTest,
                         ::testing::Values(PitchCase{"ShortMp2At16k", "mp2", 16000, 3.0},
                                           PitchCase{"ShortM4aAt24k", "m4a", 24000, 3.0},
                                           PitchCase{"ShortWavAt48k", "wav", 48000, 3.0},
                                           PitchCase{"LongMp3At44k", "mp3", 44100, 12.0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
