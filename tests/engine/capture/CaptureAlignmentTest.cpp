// The two sources stay in step on a real sound server when the system sound arrives in
// bursts: a player with a large buffer (paplay at its default latency) plays a click train
// into "speakers" while a low-latency player (pacat at 100 ms) plays the same click times at
// another frequency into "micsink". Every click of both sources must be in the file, at the
// train's spacing, and the distance between the two sources must hold within 10 ms, also
// across pauses.
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/TrainPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

using namespace capturetest;

namespace {

constexpr int kRate = 48000;
constexpr double kSpacing = 0.5;      // seconds between clicks
constexpr double kClickLength = 0.02; // seconds of tone per click
constexpr double kLead = 0.5;         // silence before the first click
constexpr int kClicks = 30;

// Hann-shaped bursts of `hz` at `times` (seconds), as 16-bit stereo, `seconds` long.
std::vector<int16_t> ClickTrain(const std::vector<double>& times, double hz, double seconds) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate) * 2, 0);
    const int burst = static_cast<int>(kClickLength * kRate);
    for (const double at : times) {
        const auto start = static_cast<size_t>(at * kRate);
        for (int i = 0; i < burst && (start + i) * 2 + 1 < samples.size(); ++i) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / burst);
            const auto v =
                static_cast<int16_t>(16000.0 * window * std::sin(2.0 * M_PI * hz * i / kRate));
            samples[(start + i) * 2] = v;
            samples[(start + i) * 2 + 1] = v;
        }
    }
    return samples;
}

// The evenly spaced train as a WAV file.
void WriteClickTrain(const std::string& path, double hz) {
    std::vector<double> times;
    for (int k = 0; k < kClicks; ++k) {
        times.push_back(kLead + k * kSpacing);
    }
    const std::vector<int16_t> samples = ClickTrain(times, hz, kLead + kClicks * kSpacing + 0.5);
    const auto frames = static_cast<uint32_t>(samples.size() / 2);
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = frames * 4;
    const uint32_t riffBytes = 36 + dataBytes;
    const uint32_t fmtBytes = 16;
    const uint16_t pcm = 1;
    const uint16_t channels = 2;
    const uint32_t rate = kRate;
    const uint32_t byteRate = kRate * 4;
    const uint16_t align = 4;
    const uint16_t bits = 16;
    out.write("RIFF", 4).write(reinterpret_cast<const char*>(&riffBytes), 4).write("WAVEfmt ", 8);
    out.write(reinterpret_cast<const char*>(&fmtBytes), 4)
        .write(reinterpret_cast<const char*>(&pcm), 2);
    out.write(reinterpret_cast<const char*>(&channels), 2)
        .write(reinterpret_cast<const char*>(&rate), 4);
    out.write(reinterpret_cast<const char*>(&byteRate), 4)
        .write(reinterpret_cast<const char*>(&align), 2);
    out.write(reinterpret_cast<const char*>(&bits), 2).write("data", 4);
    out.write(reinterpret_cast<const char*>(&dataBytes), 4);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<long>(dataBytes));
}

pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

bool Finished(pid_t pid, double timeoutSeconds) {
    for (int i = 0; i < static_cast<int>(timeoutSeconds * 20); ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        Sleep(0.05);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// The times (seconds into `mono`) of the bursts of `hz`: centres of the spans in which the
// tone's level, taken over 10 ms every millisecond, stands above a third of its peak.
std::vector<double> BurstTimes(const std::vector<float>& mono, int rate, double hz) {
    const int hop = rate / 1000;
    const int window = rate / 100;
    std::vector<double> level;
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t start = 0; start + static_cast<size_t>(window) <= mono.size(); start += hop) {
        double re = 0.0;
        double im = 0.0;
        for (int i = 0; i < window; ++i) {
            re += mono[start + i] * std::cos(w * i);
            im += mono[start + i] * std::sin(w * i);
        }
        level.push_back(std::sqrt(re * re + im * im) * 2.0 / window);
    }
    const double peak = level.empty() ? 0.0 : *std::max_element(level.begin(), level.end());
    std::vector<double> times;
    double weight = 0.0;
    double weighted = 0.0;
    for (size_t i = 0; i <= level.size(); ++i) {
        if (i < level.size() && level[i] > peak / 3.0) {
            weight += level[i];
            weighted += level[i] * (static_cast<double>(i * hop) + window / 2.0) / rate;
        } else if (weight > 0.0) {
            times.push_back(weighted / weight);
            weight = weighted = 0.0;
        }
    }
    return times;
}

// How often the player's stream ran dry while it still had sound to play: an underrun that
// the stream started again after. The one at the end of the file, when the player drains, is
// not one.
int Underruns(const std::string& logPath) {
    std::ifstream log(logPath);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    int count = 0;
    for (size_t at = text.find("underrun"); at != std::string::npos;
         at = text.find("underrun", at + 1)) {
        count += text.find("Stream started", at) != std::string::npos ? 1 : 0;
    }
    return count;
}

struct BurstCase {
    const char* name;
    int pauses;
};
void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureAlignment : public ::testing::TestWithParam<BurstCase> {};

TEST_P(CaptureAlignment, BurstySystemSoundStaysInStepWithTheMicrophone) {
    const BurstCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    const std::string systemTrain = rig.PathFor("system.wav");
    const std::string micTrain = rig.PathFor("mic.wav");
    WriteClickTrain(systemTrain, kSystemHz);
    WriteClickTrain(micTrain, kMicHz);

    ASSERT_EQ(rig.Begin(Params(RecordSource::Both), "aligned.wav"), StartResult::Ok);
    Sleep(0.5);
    const pid_t player = Spawn({"paplay", "--device=speakers", systemTrain});
    // The low-latency player says (-v) when it could not keep its stream fed.
    const std::string voiceLog = rig.PathFor("pacat.log");
    const pid_t voice = Spawn({"sh", "-c",
                               "exec pacat -v --playback --device=micsink --latency-msec=100 "
                               "--file-format=wav '" +
                                   micTrain + "' 2>'" + voiceLog + "'"});
    ASSERT_GT(player, 0);
    ASSERT_GT(voice, 0);
    for (int i = 0; i < c.pauses; ++i) {
        Sleep(3.3);
        rig.Engine().Pause();
        Sleep(0.8);
        rig.Engine().Resume();
    }
    EXPECT_TRUE(Finished(player, 60.0));
    EXPECT_TRUE(Finished(voice, 60.0));
    Sleep(1.0);
    rig.Engine().Stop();

    if (const int underruns = Underruns(voiceLog); underruns > 0) {
        // On a machine too busy for a 100 ms player, the microphone's clicks themselves were
        // played late: the file cannot be held to the train.
        GTEST_SKIP() << "the low-latency player ran dry " << underruns << " times";
    }
    const auto audio = testsupport::DecodeAudioFile(rig.PathFor("aligned.wav"));
    ASSERT_TRUE(audio.ok) << audio.error;
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    const std::vector<double> system = BurstTimes(mono, audio.sampleRate, kSystemHz);
    const std::vector<double> mic = BurstTimes(mono, audio.sampleRate, kMicHz);
    // Pauses cut clicks out, but never more than two per pause from either source.
    for (const auto* clicks : {&system, &mic}) {
        EXPECT_GE(static_cast<int>(clicks->size()), kClicks - 2 * c.pauses);
        EXPECT_LE(static_cast<int>(clicks->size()), kClicks);
    }
    // Each system click with the microphone click of the same moment. The two players start
    // a little apart, so a click at a pause's edge may be cut from one source and kept in the
    // other: at most one such click per pause. Such a click has no partner: a pause of 0.8 s
    // brings the other source's next click to 0.2 s of it, which is not the same moment.
    constexpr double kSameMoment = 0.1;
    std::vector<std::pair<double, double>> pairs;
    for (const double at : system) {
        const auto nearest = std::min_element(mic.begin(), mic.end(), [at](double a, double b) {
            return std::fabs(a - at) < std::fabs(b - at);
        });
        if (nearest != mic.end() && std::fabs(*nearest - at) < kSameMoment) {
            pairs.emplace_back(at, *nearest);
        }
    }
    EXPECT_GE(static_cast<int>(pairs.size()),
              static_cast<int>(std::max(system.size(), mic.size())) - c.pauses);
    ASSERT_FALSE(pairs.empty());
    // The train's spacing, except where a pause lies between two clicks; the two sources
    // alike everywhere.
    int spacings = 0;
    int acrossPauses = 0;
    for (size_t k = 1; k < pairs.size(); ++k) {
        const double spacing = pairs[k].first - pairs[k - 1].first;
        EXPECT_NEAR(pairs[k].second - pairs[k - 1].second, spacing, 0.010)
            << "clicks " << k - 1 << " and " << k;
        if (std::fabs(spacing - kSpacing) > 0.05) {
            ++acrossPauses;
            continue;
        }
        EXPECT_NEAR(spacing, kSpacing, 0.010) << "clicks " << k - 1 << " and " << k;
        ++spacings;
    }
    EXPECT_LE(acrossPauses, c.pauses);
    EXPECT_GT(spacings, kClicks / 2);
    // The distance between the sources holds.
    std::vector<double> distances;
    for (const auto& [systemAt, micAt] : pairs) {
        distances.push_back(micAt - systemAt);
    }
    const auto [low, high] = std::minmax_element(distances.begin(), distances.end());
    std::string each;
    for (const auto& [systemAt, micAt] : pairs) {
        char part[32];
        std::snprintf(part, sizeof part, " %.2f:%+.1f", systemAt, (micAt - systemAt) * 1000.0);
        each += part;
    }
    EXPECT_LT(*high - *low, 0.010) << "distance between the sources from " << *low << " to "
                                   << *high << " s; at each click (s: ms):" << each;
    std::printf("clicks %zu and %zu, %zu paired, distance %.4f .. %.4f s\n", system.size(),
                mic.size(), pairs.size(), *low, *high);
}

// Where the system sound lands against the microphone does not depend on how the recording
// starts. Two players start in the same instant (both connect corked with their buffers full
// and are uncorked together), so the two trains are heard together by construction; a
// recording started before them (both sinks then run on short periods) shows what "together"
// looks like in a file. A recording started while they already play (the system sound's sink
// then renders far ahead: a second for a player that asks for two, two for one that asks for
// nothing, as paplay) or players started while the recording is paused must put the two
// trains the same distance apart, from the first click to the last. No player's own report of
// when it started is taken as the truth. What played before any stream of the recording
// existed may be missing (silence in its place), never shifted.
//
// The microphone here is a null sink's monitor. A real microphone captures what it hears as it
// hears it; an idle null sink instead renders two seconds of silence ahead, and a low-latency
// player that joins it (asking for a short latency shrinks how far the sink can take back what
// it rendered) is heard only once that silence has played: up to two seconds after it was
// started, as the server's own start report of that player says. That is the emulated
// microphone's delay, not the recording's, and no recorder could hear the player sooner, so
// the microphone's sink runs on a short period throughout, as a sound card's capture does; the
// system sound's sink is left as the server makes it.
//
// The clicks come at uneven spacings, so that a shift by whole clicks cannot pass for being in
// step.
enum class StartLayout { RecordingFirst, PlayersFirst, PlayersDuringPause };
const char* LayoutName(StartLayout layout) {
    switch (layout) {
    case StartLayout::RecordingFirst:
        return "recording first";
    case StartLayout::PlayersFirst:
        return "players first";
    case StartLayout::PlayersDuringPause:
        return "players during a pause";
    }
    return "";
}

struct StartCase {
    const char* name;
    int systemLatencyMs; // the music player's buffer (TrainPlayer::kServerDefaultBuffer: none
                         // asked)
};
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<double> UnevenTimes(double seconds) {
    std::vector<double> times;
    double at = kLead;
    for (int k = 0; at < seconds; ++k) {
        times.push_back(at);
        at += 0.4 + 0.3 * std::fmod(k * 0.6180339887, 1.0);
    }
    return times;
}

// Where one recording put the microphone's train against the system sound's.
struct Placement {
    std::string failure; // empty when the recording could be measured
    size_t systemClicks = 0;
    size_t micClicks = 0;
    size_t paired = 0;
    double distance = 0.0; // how much later the microphone's clicks land (s), the median
    double spread = 0.0;   // the largest less the smallest distance over the pairs (s)
    std::string each;      // per system click: its time and its distance off the median
};

Placement Failed(std::string why) {
    Placement placed;
    placed.failure = std::move(why);
    return placed;
}

// The distance between the two trains: of every shift that puts a microphone click on a system
// click, the one that pairs the most clicks (the uneven spacings make it unique), then the
// median of the paired clicks' distances.
Placement Place(const std::vector<double>& system, const std::vector<double>& mic) {
    Placement placed;
    placed.systemClicks = system.size();
    placed.micClicks = mic.size();
    constexpr double kPaired = 0.015;
    auto pairsAt = [&](double shift) {
        std::vector<std::pair<double, double>> pairs;
        for (const double at : system) {
            const double expected = at + shift;
            const auto nearest =
                std::min_element(mic.begin(), mic.end(), [expected](double a, double b) {
                    return std::fabs(a - expected) < std::fabs(b - expected);
                });
            if (nearest != mic.end() && std::fabs(*nearest - expected) < kPaired) {
                pairs.emplace_back(at, *nearest);
            }
        }
        return pairs;
    };
    std::vector<std::pair<double, double>> best;
    for (const double s : system) {
        for (const double m : mic) {
            if (std::fabs(m - s) > 3.0) {
                continue;
            }
            auto pairs = pairsAt(m - s);
            if (pairs.size() > best.size()) {
                best = std::move(pairs);
            }
        }
    }
    if (best.size() < 3) {
        placed.failure = "no shift pairs three clicks";
        return placed;
    }
    std::vector<double> distances;
    for (const auto& [systemAt, micAt] : best) {
        distances.push_back(micAt - systemAt);
    }
    std::vector<double> sorted = distances;
    std::sort(sorted.begin(), sorted.end());
    placed.paired = best.size();
    placed.distance = sorted[sorted.size() / 2];
    placed.spread = sorted.back() - sorted.front();
    for (size_t k = 0; k < best.size(); ++k) {
        char part[40];
        std::snprintf(part, sizeof part, " %.2f:%+.1f", best[k].first,
                      (distances[k] - placed.distance) * 1000.0);
        placed.each += part;
    }
    return placed;
}

Placement RecordTrains(const StartCase& c, StartLayout layout) {
    LiveRig rig;
    if (!rig.ServerOk()) {
        return Failed("the sound server did not start");
    }
    constexpr double kTrainSeconds = 15.0;
    const std::vector<double> times = UnevenTimes(kTrainSeconds - 0.5);
    // The music player, and a call program's (short enough to keep its sink on a short
    // period, long enough not to run dry on a loaded machine).
    testsupport::TrainPlayer systemPlayer("speakers", ClickTrain(times, kSystemHz, kTrainSeconds),
                                          c.systemLatencyMs);
    testsupport::TrainPlayer micPlayer("micsink", ClickTrain(times, kMicHz, kTrainSeconds), 100);
    if (!rig.Server().KeepSinkRunning("micsink") || !rig.Server().WaitForShortLatency("micsink")) {
        return Failed("the microphone's sink does not run on a short period");
    }
    // With the recording first, its stream brings the system sound's sink onto a short period,
    // but only once the sink has played what it rendered before (an idle null sink renders up to
    // two seconds of silence ahead); a player that came before then would wait behind that
    // silence, since the sink can no longer take it back. The players come once it runs short.
    auto speakersOnShortPeriod = [&rig] { return rig.Server().WaitForShortLatency("speakers"); };
    auto begin = [&rig] {
        return rig.Begin(Params(RecordSource::Both), "start.wav") == StartResult::Ok;
    };
    switch (layout) {
    case StartLayout::RecordingFirst:
        if (!begin() || !speakersOnShortPeriod()) {
            return Failed("the recording did not start");
        }
        Sleep(1.0);
        if (!testsupport::TrainPlayer::StartTogether(systemPlayer, micPlayer)) {
            return Failed("a player did not start");
        }
        break;
    case StartLayout::PlayersFirst:
        if (!testsupport::TrainPlayer::StartTogether(systemPlayer, micPlayer)) {
            return Failed("a player did not start");
        }
        Sleep(4.0);
        if (!begin()) {
            return Failed("the recording did not start");
        }
        break;
    case StartLayout::PlayersDuringPause:
        if (!begin() || !speakersOnShortPeriod()) {
            return Failed("the recording did not start");
        }
        Sleep(1.0);
        rig.Engine().Pause();
        if (!testsupport::TrainPlayer::StartTogether(systemPlayer, micPlayer)) {
            return Failed("a player did not start");
        }
        Sleep(3.0);
        rig.Engine().Resume();
        break;
    }
    const bool played = systemPlayer.WaitDone(30.0) && micPlayer.WaitDone(30.0);
    Sleep(0.5);
    rig.Engine().Stop();
    if (!played) {
        return Failed("a player did not finish");
    }
    if (micPlayer.Underran()) {
        return Failed("skip: the low-latency player ran dry");
    }
    const auto audio = testsupport::DecodeAudioFile(rig.PathFor("start.wav"));
    if (!audio.ok) {
        return Failed("the file could not be read: " + audio.error);
    }
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    return Place(BurstTimes(mono, audio.sampleRate, kSystemHz),
                 BurstTimes(mono, audio.sampleRate, kMicHz));
}

class CaptureStartAlignment : public ::testing::TestWithParam<StartCase> {};

TEST_P(CaptureStartAlignment, SystemSoundLandsWhereItIsHeardHoweverTheRecordingStarts) {
    const StartCase c = GetParam();
    const Placement reference = RecordTrains(c, StartLayout::RecordingFirst);
    if (reference.failure.rfind("skip:", 0) == 0) {
        GTEST_SKIP() << reference.failure;
    }
    ASSERT_TRUE(reference.failure.empty()) << reference.failure;
    // Recorded whole, the trains are some twenty-five clicks each, all of them in step.
    EXPECT_GE(reference.paired, 20u);
    EXPECT_LT(reference.spread, 0.030) << "recording first:" << reference.each;
    std::printf(
        "recording first: clicks %zu and %zu, %zu paired, distance %+.4f s, spread %.4f s\n",
        reference.systemClicks, reference.micClicks, reference.paired, reference.distance,
        reference.spread);
    for (const StartLayout layout : {StartLayout::PlayersFirst, StartLayout::PlayersDuringPause}) {
        const Placement placed = RecordTrains(c, layout);
        if (placed.failure.rfind("skip:", 0) == 0) {
            GTEST_SKIP() << placed.failure;
        }
        ASSERT_TRUE(placed.failure.empty()) << LayoutName(layout) << ": " << placed.failure;
        // About eleven seconds of the trains are recorded: some eighteen clicks of each. The
        // system sound may miss what its sink rendered before the recording's stream existed
        // (up to its two seconds), never more.
        EXPECT_GE(placed.micClicks, 15u) << LayoutName(layout);
        EXPECT_GE(placed.paired + 5, placed.micClicks) << LayoutName(layout);
        // Each player is heard from the first period of its sink after its uncork, and that
        // differs between the layouts: with the players first, the microphone's player was
        // heard 38 to 69 ms after the music player in five runs (the server's start reports of
        // the two players said the same, to 3 ms), with the recording first within a
        // millisecond. A sink's render-ahead taken for the sound's place shows as one or two
        // seconds.
        EXPECT_NEAR(placed.distance, reference.distance, 0.100)
            << LayoutName(layout) << ": the microphone lands " << placed.distance
            << " s after the system sound, " << reference.distance << " s with the recording first";
        EXPECT_LT(placed.spread, 0.030) << LayoutName(layout) << ":" << placed.each;
        std::printf("%s: clicks %zu and %zu, %zu paired, distance %+.4f s, spread %.4f s\n",
                    LayoutName(layout), placed.systemClicks, placed.micClicks, placed.paired,
                    placed.distance, placed.spread);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CaptureStartAlignment,
    ::testing::Values(StartCase{"DefaultBufferPlayer",
                                testsupport::TrainPlayer::kServerDefaultBuffer},
                      StartCase{"TwoSecondAdjustedPlayer", 2000}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Bursts, CaptureAlignment,
                         ::testing::Values(BurstCase{"Straight", 0}, BurstCase{"ThreePauses", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
