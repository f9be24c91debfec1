// Short recordings on sinks as a desktop leaves them: a sink on which only a large-buffer
// player plays (it renders two seconds ahead), a sink that is idle when the recording starts
// and one that is suspended, each woken by a tone a second into the recording. A sink hands its
// monitor what it renders from the moment the recording's stream exists, and the tone plays
// when the sink renders it; from the first block the recording gets, the tone must be in the
// file without a gap up to the end, the file must be as long as the recording ran, and the
// other source must be where it played.
//
// What a sink rendered ahead before any stream existed cannot be had: a recording whose streams
// are made at its start misses up to two seconds of a large-buffer player. With the streams
// opened a few seconds before the start (as before a task's start, or while the main window
// shows), the recording holds the tone from its first fifth of a second.
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/SpawnedPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace capturetest;

namespace {

enum class SinkState { LargeBufferPlayer, LargeBufferPlayerOpenedAhead, Idle, Suspended };

struct ShortCase {
    const char* name;
    RecordSource source;
    SinkState state;
};
void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.name;
}

// Asks `done` every 50 ms until it holds, for up to `seconds`.
template <typename Done> bool WaitUntil(Done done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
        if (done()) {
            return true;
        }
        Sleep(0.05);
    }
    return done();
}

// The tone's level in each tenth of a second of `mono`.
std::vector<double> Tenths(const std::vector<float>& mono, int rate, double hz) {
    const size_t block = static_cast<size_t>(rate / 10);
    std::vector<double> levels;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        levels.push_back(testsupport::ToneAmplitude(part, rate, hz));
    }
    return levels;
}

class CaptureShortTest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(CaptureShortTest, HoldsTheToneFromItsFirstBlockToTheEnd) {
    const ShortCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    const bool mic = c.source != RecordSource::SystemSound;
    const bool system = c.source != RecordSource::Microphone;
    std::vector<std::pair<std::string, double>> tones; // sink, frequency
    if (mic) {
        tones.emplace_back("micsink", kMicHz);
    }
    if (system) {
        tones.emplace_back("speakers", kSystemHz);
    }
    for (const auto& [sink, hz] : tones) {
        ASSERT_TRUE(testsupport::WriteSoxTone(rig.PathFor(sink + ".wav"), hz, 12.0));
    }
    std::vector<std::unique_ptr<testsupport::SpawnedPlayer>> players;
    const auto play = [&](const std::string& sink, const char* latency) {
        const std::string file = rig.PathFor(sink + ".wav");
        std::vector<std::string> arguments = {"paplay", "--device=" + sink};
        if (latency != nullptr) {
            arguments.push_back(std::string("--latency-msec=") + latency);
        }
        arguments.push_back(file);
        players.push_back(std::make_unique<testsupport::SpawnedPlayer>(arguments));
        ASSERT_TRUE(players.back()->Ok());
    };
    const bool largeBuffer = c.state == SinkState::LargeBufferPlayer ||
                             c.state == SinkState::LargeBufferPlayerOpenedAhead;
    if (largeBuffer) {
        // paplay at its default latency: the sink renders two seconds ahead.
        for (const auto& [sink, hz] : tones) {
            play(sink, nullptr);
        }
        Sleep(3.0);
        if (c.state == SinkState::LargeBufferPlayerOpenedAhead) {
            RecordingPlan plan;
            plan.params = Params(c.source);
            // The program asks again until its session with the server is connected.
            ASSERT_TRUE(WaitUntil([&] { return rig.Engine().Warm(plan); }, 5.0));
            Sleep(3.0);
        }
    } else if (c.state == SinkState::Suspended) {
        for (const auto& [sink, hz] : tones) {
            ASSERT_EQ(rig.Server().Pactl("suspend-sink " + sink + " 1"), 0);
        }
    }
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.Begin(Params(c.source), "short.wav"), StartResult::Ok);
    if (!largeBuffer) {
        Sleep(1.0);
        if (c.state == SinkState::Suspended) {
            for (const auto& [sink, hz] : tones) {
                ASSERT_EQ(rig.Server().Pactl("suspend-sink " + sink + " 0"), 0);
            }
        }
        for (const auto& [sink, hz] : tones) {
            play(sink, "40");
        }
        Sleep(2.0);
    } else {
        Sleep(3.0);
    }
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - began;
    rig.Engine().Stop();

    const auto audio = testsupport::DecodeAudioFile(rig.PathFor("short.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    // The file runs as long as the recording did (about 3 s, and a little more where starting
    // the players took a while), whatever the sinks delivered.
    EXPECT_NEAR(audio.Seconds(), ran.count(), 0.15);
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    for (const auto& [sink, hz] : tones) {
        const std::vector<double> levels = Tenths(mono, audio.sampleRate, hz);
        size_t onset = 0;
        while (onset < levels.size() && levels[onset] < 0.05) {
            ++onset;
        }
        // A sink renders at most two seconds ahead, so the tone reaches its monitor by then.
        ASSERT_LE(onset, 22u) << sink << ": no tone in the file";
        if (c.state == SinkState::LargeBufferPlayerOpenedAhead) {
            EXPECT_LE(onset, 2u) << sink << ": the first " << onset / 10.0 << " s are missing";
        }
        if (!largeBuffer) {
            EXPECT_GE(onset, 9u) << sink << ": the tone is in the file before it played";
        }
        // From its first block on, nothing is missing (the last tenth may be cut by the stop).
        for (size_t k = onset + 1; k + 1 < levels.size(); ++k) {
            EXPECT_GT(levels[k], 0.1) << sink << ": the tone is missing at " << k / 10.0 << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureShortTest,
    ::testing::Values(
        ShortCase{"MicrophoneLargeBufferPlayer", RecordSource::Microphone,
                  SinkState::LargeBufferPlayer},
        ShortCase{"SystemLargeBufferPlayer", RecordSource::SystemSound,
                  SinkState::LargeBufferPlayer},
        ShortCase{"BothLargeBufferPlayer", RecordSource::Both, SinkState::LargeBufferPlayer},
        ShortCase{"MicrophoneOpenedAhead", RecordSource::Microphone,
                  SinkState::LargeBufferPlayerOpenedAhead},
        ShortCase{"SystemOpenedAhead", RecordSource::SystemSound,
                  SinkState::LargeBufferPlayerOpenedAhead},
        ShortCase{"BothOpenedAhead", RecordSource::Both, SinkState::LargeBufferPlayerOpenedAhead},
        ShortCase{"MicrophoneIdleSink", RecordSource::Microphone, SinkState::Idle},
        ShortCase{"SystemIdleSink", RecordSource::SystemSound, SinkState::Idle},
        ShortCase{"BothIdleSinks", RecordSource::Both, SinkState::Idle},
        ShortCase{"MicrophoneSuspendedSink", RecordSource::Microphone, SinkState::Suspended},
        ShortCase{"SystemSuspendedSink", RecordSource::SystemSound, SinkState::Suspended},
        ShortCase{"BothSuspendedSinks", RecordSource::Both, SinkState::Suspended}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
