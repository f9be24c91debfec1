// The call's sound clean-up in whole recordings from a real PulseAudio server: the far side's
// talk is played into "speakers" as a call program plays it, and "micsink" gets the user's
// talk plus, for a laptop without a headset, the far side through a room's response. Levels
// are compared as ratios inside one recording (the system track holds the far side as played),
// so the program's gains and mix weights cancel out.
//
// The levelling and the noise reduction get spoken sound (espeak-ng): a quiet and a loud side
// measured as EBU R128 loudness on their track files and in the mix, and a microphone with
// mains hum and hiss under the user's voice.
#include "engine/SideLeveller.h"
#include "engine/TrackFileName.h"
#include "tests/engine/callsound/ConversationFigures.h"
#include "tests/engine/callsound/Loudness.h"
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/AppPlayer.h"
#include "tests/support/CallSignals.h"
#include "tests/support/TrainPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

using namespace capturetest;
using testsupport::Db;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;
using testsupport::PowerBetween;

namespace {

constexpr int kRate = 48000;
// The scene, in seconds: the far side talks alone, then the user alone, then both.
constexpr double kFarFrom = 1.0, kFarTo = 8.0;
constexpr double kNearFrom = 8.5, kNearTo = 10.5;
constexpr double kBothFrom = 10.5, kBothTo = 13.5;
constexpr double kSceneSeconds = 14.0;

struct Scene {
    std::vector<float> far;  // into "speakers"
    std::vector<float> near; // the user alone
    std::vector<float> echo; // the far side through the room
};

std::vector<float> Gate(std::vector<float> talk,
                        std::initializer_list<std::pair<double, double>> spans) {
    for (size_t i = 0; i < talk.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        bool on = false;
        for (const auto& [from, to] : spans) {
            on = on || (t >= from && t < to);
        }
        if (!on) {
            talk[i] = 0.0f;
        }
    }
    return talk;
}

Scene MakeScene(int echoDelayMs, double echoGain) {
    Scene scene;
    scene.far = Gate(testsupport::TalkBursts(kRate, kSceneSeconds, 31, 0.12),
                     {{kFarFrom, kFarTo}, {kBothFrom, kBothTo}});
    scene.near = Gate(testsupport::TalkBursts(kRate, kSceneSeconds, 47, 0.08),
                      {{kNearFrom, kNearTo}, {kBothFrom, kBothTo}});
    scene.echo = testsupport::Convolve(scene.far,
                                       testsupport::RoomResponse(kRate, echoDelayMs, 7, echoGain));
    return scene;
}

std::vector<float> MicrophoneSound(const Scene& scene) {
    std::vector<float> out = scene.near;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] += scene.echo[i];
    }
    return out;
}

// Where the scene starts in `system` (the far side's first sound), in samples.
long SceneStart(const std::vector<float>& system) {
    for (size_t i = 0; i < system.size(); ++i) {
        if (std::fabs(system[i]) > 0.003f) {
            return static_cast<long>(i) - static_cast<long>(kFarFrom * kRate);
        }
    }
    return -1;
}

std::vector<float> FromScene(const std::vector<float>& samples, long start) {
    if (start < 0 || static_cast<size_t>(start) >= samples.size()) {
        return {};
    }
    return std::vector<float>(samples.begin() + start, samples.end());
}

// The first sample of `s` from `from` on whose magnitude passes `threshold`; -1 when none.
long FirstAbove(const std::vector<float>& s, float threshold, size_t from = 0) {
    if (from >= s.size()) {
        return -1;
    }
    const auto it = std::find_if(s.begin() + static_cast<long>(from), s.end(),
                                 [&](float v) { return std::fabs(v) > threshold; });
    return it == s.end() ? -1 : static_cast<long>(it - s.begin());
}

// Where the scene starts in a microphone recording (its first sound, the echo or the user),
// in samples.
long MicrophoneSceneStart(const std::vector<float>& microphone) {
    for (size_t i = 0; i < microphone.size(); ++i) {
        if (std::fabs(microphone[i]) > 0.003f) {
            return static_cast<long>(i) - static_cast<long>(kFarFrom * kRate);
        }
    }
    return -1;
}

// The players' buffers. A call's program asks for 20 ms, but a 20 ms player runs dry now and
// then on the test's null sink, even alone on an idle server; each time, the far side in the
// speakers slips against its echo, which the scene's microphone has baked in (in a room the
// echo follows what the speakers play). Both players keep the same deeper buffer, so that they
// are heard from the same instant and the scene stays whole.
constexpr int kPlayerLatencyMs = 100;

std::vector<int16_t> Stereo(const std::vector<float>& mono) {
    std::vector<int16_t> out(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        out[2 * i] = out[2 * i + 1] =
            static_cast<int16_t>(std::clamp(std::lround(mono[i] * 32767.0f), -32768L, 32767L));
    }
    return out;
}

// Plays the call: the far side into the speakers and what the microphone hears into its sink,
// started in the same instant, each from a real-time thread as a call's program plays (the
// microphone's player stands for a sound card's capture, which never runs dry). Returns whether
// both played whole: a player that ran dry slipped the echo in the scene against what the
// speakers played, which no room does, and the figures would judge the scene, not the canceller.
bool PlayCall(const std::vector<float>& far, const std::vector<float>& microphone) {
    const double seconds = static_cast<double>(std::max(far.size(), microphone.size())) / kRate;
    testsupport::TrainPlayer farPlayer("speakers", Stereo(far), kPlayerLatencyMs, kRate);
    testsupport::TrainPlayer micPlayer("micsink", Stereo(microphone), kPlayerLatencyMs, kRate);
    farPlayer.SetRealtime(true);
    micPlayer.SetRealtime(true);
    if (!testsupport::TrainPlayer::StartTogether(farPlayer, micPlayer)) {
        return false;
    }
    const bool done = farPlayer.WaitDone(seconds + 10.0) && micPlayer.WaitDone(5.0);
    return done && !farPlayer.Underran() && !micPlayer.Underran();
}

// Records `scene` with the clean-up's echo removal; returns the microphone track and the
// system track (or the file alone for the microphone recorded alone), from the scene's start.
// With `chosenApps` the program records those applications as the system side, and one of
// them ("callbox") plays a quiet tone into the speakers beside the far side, which the test
// itself plays as another program would.
struct Recorded {
    std::vector<float> microphone;
    std::vector<float> system;
    bool ok = false;
};

Recorded RecordScene(const Scene& scene, RecordSource source,
                     const std::vector<std::string>& chosenApps = {}) {
    Recorded out;
    LiveRig rig;
    if (!rig.ServerOk()) {
        return out;
    }
    testsupport::AppPlayer chosen("callbox");
    if (!chosenApps.empty()) {
        EXPECT_TRUE(chosen.Play("speakers", 300.0, kSceneSeconds + 3.0, 0.05));
        rig.Plan().captureApps = chosenApps;
    }
    RecordParams params = Params(source, kRate, 1);
    params.tracks = source == RecordSource::Both;
    params.echoCancel = true;
    EXPECT_EQ(rig.Begin(params, "call.wav"), StartResult::Ok);
    Sleep(0.5);
    EXPECT_TRUE(PlayCall(scene.far, MicrophoneSound(scene))) << "a player ran dry";
    Sleep(0.3);
    rig.Engine().Stop();
    const std::string path = rig.PathFor("call.wav");
    if (source == RecordSource::Both) {
        const DecodedAudio mic =
            DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(path), TrackSide::Microphone)));
        const DecodedAudio system =
            DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(path), TrackSide::System)));
        if (!mic.ok || !system.ok) {
            return out;
        }
        const long start =
            chosenApps.empty() ? SceneStart(system.samples) : MicrophoneSceneStart(mic.samples);
        out.microphone = FromScene(mic.samples, start);
        out.system = FromScene(system.samples, start);
    } else {
        const DecodedAudio file = DecodeAudioFile(path);
        if (!file.ok) {
            return out;
        }
        out.microphone = FromScene(file.samples, MicrophoneSceneStart(file.samples));
    }
    out.ok = !out.microphone.empty();
    return out;
}

double Power(const std::vector<float>& s, double from, double to) {
    return PowerBetween(s, kRate, from, to);
}

TEST(CallEchoTest, SpeakersEchoIsTakenOutAndTheUsersVoiceKept) {
    const Scene scene = MakeScene(90, 0.6);
    const Recorded rec = RecordScene(scene, RecordSource::Both);
    ASSERT_TRUE(rec.ok);
    // The echo as it would be without the canceller: the far side as recorded, scaled by how
    // loud the room made it.
    const double echoPerFar =
        Power(scene.echo, kFarFrom, kFarTo) / Power(scene.far, kFarFrom, kFarTo);
    const double nearPerFar =
        Power(scene.near, kNearFrom, kNearTo) / Power(scene.far, kFarFrom, kFarTo);
    const double far = Power(rec.system, kFarFrom, kFarTo);
    ASSERT_GT(far, 1e-6);
    const double fromThirdSecond = Db(far * echoPerFar / Power(rec.microphone, 3.0, 5.0));
    const double adapted = Db(far * echoPerFar / Power(rec.microphone, 5.5, kFarTo));
    const double nearAlone =
        Db(Power(rec.microphone, kNearFrom + 0.2, kNearTo - 0.2) / (far * nearPerFar));
    const double bothTalk = Db(Power(rec.microphone, kBothFrom + 0.2, kBothTo - 0.2) /
                               (far * nearPerFar * Power(scene.near, kBothFrom, kBothTo) /
                                Power(scene.near, kNearFrom, kNearTo)));
    std::printf("echo down %.1f dB from the third second, %.1f dB adapted; voice alone %.1f dB, "
                "while both talk %.1f dB\n",
                fromThirdSecond, adapted, nearAlone, bothTalk);
    EXPECT_GE(fromThirdSecond, 15.0);
    EXPECT_GE(adapted, 25.0);
    EXPECT_NEAR(nearAlone, 0.0, 2.0);
    EXPECT_GE(bothTalk, -6.0);
}

TEST(CallEchoTest, HeadsetVoiceComesOutUnchanged) {
    const Scene scene = MakeScene(90, 0.0);
    const Recorded rec = RecordScene(scene, RecordSource::Both);
    ASSERT_TRUE(rec.ok);
    const double farPower = Power(rec.system, kFarFrom, kFarTo);
    const double nearPerFar =
        Power(scene.near, kNearFrom, kNearTo) / Power(scene.far, kFarFrom, kFarTo);
    const double bothPerFar =
        Power(scene.near, kBothFrom, kBothTo) / Power(scene.far, kFarFrom, kFarTo);
    const double alone = Db(Power(rec.microphone, kNearFrom, kNearTo) / (farPower * nearPerFar));
    const double both = Db(Power(rec.microphone, kBothFrom, kBothTo) / (farPower * bothPerFar));
    std::printf("headset voice alone %.2f dB, while the far side talks %.2f dB\n", alone, both);
    EXPECT_NEAR(alone, 0.0, 1.0);
    EXPECT_NEAR(both, 0.0, 1.0);
}

// How far the echo is down in the recorded microphone: echo against the user's voice, in the
// recording and as played.
// `echoFrom`: where the echo is measured from, up to the end of the far side's talk.
double EchoDownAgainstTheVoice(const Scene& scene, const Recorded& rec, double echoFrom = 5.5) {
    const double played =
        Power(scene.echo, echoFrom, kFarTo) / Power(scene.near, kNearFrom, kNearTo);
    const double recorded =
        Power(rec.microphone, echoFrom, kFarTo) / Power(rec.microphone, kNearFrom, kNearTo);
    return Db(played / recorded);
}

TEST(CallEchoTest, MicrophoneAloneStillHasItsEchoTakenOut) {
    const Scene scene = MakeScene(110, 0.6);
    const Recorded rec = RecordScene(scene, RecordSource::Microphone);
    ASSERT_TRUE(rec.ok);
    const double down = EchoDownAgainstTheVoice(scene, rec);
    std::printf("microphone alone: echo down %.1f dB\n", down);
    EXPECT_GE(down, 25.0);
}

// The sound server restarts in the middle of a call recorded from the microphone alone, whose
// echo reference is a stream of its own on the speakers' monitor: once the server is back and
// the call's programs play again, the echo is taken out again within three seconds of the far
// side's next talk, as it was before the restart.
TEST(CallEchoTest, MicrophoneAloneHasItsEchoTakenOutAgainAfterTheServerRestarts) {
    const Scene scene = MakeScene(110, 0.6);
    // Before the restart the far side talks alone for five seconds (the canceller learns the
    // room). After it the scene plays again up to the user's talk alone, with a word of the
    // user's before the far side starts, which tells where the scene stands in the recording
    // whatever the canceller does to the echo.
    constexpr double kBeforeSeconds = 6.0, kAfterSeconds = 11.0;
    const auto head = [](const std::vector<float>& s, double seconds) {
        return std::vector<float>(s.begin(), s.begin() + static_cast<long>(seconds * kRate));
    };
    Scene after = scene;
    after.near = Gate(testsupport::TalkBursts(kRate, kSceneSeconds, 47, 0.08),
                      {{0.2, 0.7}, {kNearFrom, kNearTo}});
    const std::vector<float> afterMicrophone = head(MicrophoneSound(after), kAfterSeconds);
    const long markerPlayed = FirstAbove(afterMicrophone, 0.02f);
    ASSERT_GE(markerPlayed, 0);
    ASSERT_LT(markerPlayed, static_cast<long>(kFarFrom * kRate));

    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    RecordParams params = Params(RecordSource::Microphone, kRate, 1);
    params.echoCancel = true;
    ASSERT_EQ(rig.Begin(params, "call.wav"), StartResult::Ok);
    Sleep(0.5);
    ASSERT_TRUE(
        PlayCall(head(scene.far, kBeforeSeconds), head(MicrophoneSound(scene), kBeforeSeconds)));
    rig.Server().Kill();
    Sleep(1.0);
    ASSERT_TRUE(rig.Server().Restart());
    // The microphone is read again (the program opens its streams anew every couple of
    // seconds); then the call's programs, which died with the server, play again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (rig.Devices().IsMicrophoneLost() && std::chrono::steady_clock::now() < until) {
        Sleep(0.1);
    }
    ASSERT_FALSE(rig.Devices().IsMicrophoneLost());
    ASSERT_TRUE(PlayCall(head(after.far, kAfterSeconds), afterMicrophone));
    Sleep(0.3);
    rig.Engine().Stop();

    const DecodedAudio file = DecodeAudioFile(rig.PathFor("call.wav"));
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_EQ(file.channels, 1);
    const long beforeStart = MicrophoneSceneStart(file.samples);
    ASSERT_GE(beforeStart, 0);
    // The second scene's marker is the first sound after the first scene and the gap.
    const long markerRecorded = FirstAbove(
        file.samples, 0.02f, static_cast<size_t>(beforeStart + (kBeforeSeconds + 1.0) * kRate));
    ASSERT_GE(markerRecorded, markerPlayed);
    const Recorded rec{FromScene(file.samples, markerRecorded - markerPlayed), {}, true};
    ASSERT_GE(rec.microphone.size(), static_cast<size_t>(kNearTo * kRate));
    // The echo over the far side's talk from three seconds after it started again, against
    // the echo as it would be left in; and, for comparison, the same before the restart.
    const double down = EchoDownAgainstTheVoice(after, rec, kFarFrom + 3.0);
    const std::vector<float> before = FromScene(file.samples, beforeStart);
    const double downBefore = Db((Power(scene.echo, kFarFrom + 3.0, kBeforeSeconds) /
                                  Power(after.near, kNearFrom, kNearTo)) /
                                 (Power(before, kFarFrom + 3.0, kBeforeSeconds) /
                                  Power(rec.microphone, kNearFrom, kNearTo)));
    std::printf("microphone alone: echo down %.1f dB before the restart, %.1f dB after it\n",
                downBefore, down);
    EXPECT_GE(down, 20.0);
}

// The canceller keeps what it learned through a pause and into the next part of a split
// recording: the second part's echo is down at once, with no second adaptation.
TEST(CallEchoTest, StaysLockedThroughAPauseAndASplit) {
    const Scene scene = MakeScene(90, 0.6);
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    rig.Plan().split = true;
    rig.Plan().splitMinutes = 0.1; // six seconds of recording
    RecordParams params = Params(RecordSource::Both, kRate, 1);
    params.tracks = true;
    params.echoCancel = true;
    ASSERT_EQ(rig.Begin(params, "call.wav"), StartResult::Ok);
    Sleep(0.5);
    bool played = false;
    std::thread player([&] { played = PlayCall(scene.far, MicrophoneSound(scene)); });
    // The far side talks from the scene's first second to its eighth: the pause and the split
    // (six recorded seconds, about seven after the start) both fall inside its talk.
    Sleep(3.0);
    rig.Engine().Pause();
    Sleep(1.0);
    rig.Engine().Resume();
    player.join();
    Sleep(0.3);
    rig.Engine().Stop();
    ASSERT_TRUE(played);
    const std::string second = rig.PathFor("call_1.wav");
    const DecodedAudio mic =
        DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(second), TrackSide::Microphone)));
    const DecodedAudio system =
        DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(second), TrackSide::System)));
    ASSERT_TRUE(mic.ok && system.ok) << second;
    const double echoPerFar =
        Power(scene.echo, kFarFrom, kFarTo) / Power(scene.far, kFarFrom, kFarTo);
    // The second part's first second and a half: the far side alone.
    const double far = Power(system.samples, 0.1, 1.4);
    ASSERT_GT(far, 1e-6);
    const double down = Db(far * echoPerFar / Power(mic.samples, 0.1, 1.4));
    std::printf("echo down %.1f dB at the start of the second part\n", down);
    EXPECT_GE(down, 25.0);
}

// With chosen applications the system side holds their sound alone, but the speakers play
// everything: the echo of a program that is not chosen is taken out as well, whether the
// system side is recorded or not.
struct ChosenAppsCase {
    const char* name;
    RecordSource source;
};

class CallEchoChosenApps : public ::testing::TestWithParam<ChosenAppsCase> {};

TEST_P(CallEchoChosenApps, TheEchoOfEverythingTheSpeakersPlayIsTakenOut) {
    const Scene scene = MakeScene(100, 0.6);
    const Recorded rec = RecordScene(scene, GetParam().source, {"callbox"});
    ASSERT_TRUE(rec.ok);
    const double down = EchoDownAgainstTheVoice(scene, rec);
    std::printf("%s with a chosen application: echo down %.1f dB\n", GetParam().name, down);
    EXPECT_GE(down, 25.0);
}

INSTANTIATE_TEST_SUITE_P(Sources, CallEchoChosenApps,
                         ::testing::Values(ChosenAppsCase{"Both", RecordSource::Both},
                                           ChosenAppsCase{"MicrophoneAlone",
                                                          RecordSource::Microphone}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A whole conversation ----

// The far side and the user take turns for `seconds`; the microphone hears the far side
// through a room (70 ms late, decaying over about 100 ms, 6 dB under the user's voice). Each
// far-side turn after the first 10 s must have its echo down from its first syllable on, the
// user's voice kept while both talk; `busy` runs another real-time recorder of the speakers and
// a busy process beside the recording, as on a working machine.
struct ConversationCase {
    const char* name;
    RecordSource source;
    bool chosenApps;
    bool busy;
    double seconds;
    unsigned seed;
    // The user wears a headset: the microphone hears no echo, and its voice must come out as
    // it went in through the whole call.
    bool headset = false;
};

class CallEchoConversation : public ::testing::TestWithParam<ConversationCase> {};

TEST_P(CallEchoConversation, EveryFarSideTurnHasItsEchoTakenOutFromItsStart) {
    const ConversationCase& c = GetParam();
    const testsupport::Conversation talk =
        testsupport::MakeConversation(kRate, c.seconds, c.seed, 0.12, 0.12, 1.0);
    const std::vector<float> echo =
        c.headset
            ? std::vector<float>(talk.far.size(), 0.0f)
            : testsupport::Convolve(talk.far, testsupport::RoomResponse(kRate, 70, c.seed, 0.45));
    std::vector<float> microphone = talk.near;
    for (size_t i = 0; i < microphone.size(); ++i) {
        microphone[i] += echo[i];
    }
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    testsupport::AppPlayer chosen("callbox");
    if (c.chosenApps) {
        // The chosen application plays faintly: the scene's microphone hears only the far side
        // through the room, and a loud sound from the speakers with no echo is none a room makes.
        ASSERT_TRUE(chosen.Play("speakers", 300.0, c.seconds + 5.0, 0.002));
        rig.Plan().captureApps = {"callbox"};
    }
    testsupport::AppPlayer otherRecorder("otherrec");
    std::atomic<bool> busyRuns{c.busy};
    std::thread busyLoop;
    if (c.busy) {
        ASSERT_TRUE(otherRecorder.Record("speakers.monitor"));
        // Half a core of work in 10 ms slices.
        busyLoop = std::thread([&] {
            while (busyRuns) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
                while (std::chrono::steady_clock::now() < until) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    RecordParams params = Params(c.source, kRate, 1);
    params.tracks = c.source == RecordSource::Both;
    params.echoCancel = true;
    ASSERT_EQ(rig.Begin(params, "call.wav"), StartResult::Ok);
    Sleep(0.5);
    EXPECT_TRUE(PlayCall(talk.far, microphone)) << "a player ran dry";
    Sleep(0.3);
    rig.Engine().Stop();
    busyRuns = false;
    if (busyLoop.joinable()) {
        busyLoop.join();
    }
    const std::string path = rig.PathFor("call.wav");
    std::vector<float> recorded;
    long start = -1;
    double scale = 1.0;
    if (c.source == RecordSource::Both) {
        const DecodedAudio mic =
            DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(path), TrackSide::Microphone)));
        const DecodedAudio system =
            DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(path), TrackSide::System)));
        ASSERT_TRUE(mic.ok && system.ok);
        recorded = mic.samples;
        if (c.chosenApps) {
            start = FirstAbove(mic.samples, 0.003f) - FirstAbove(echo, 0.003f);
        } else {
            // The system track holds the far side as played: it sets the scale the microphone
            // was recorded at (both sides at the same gain). The microphone's scene is placed
            // by its own first sound (the echo, before the canceller knows it), as the players
            // are heard within a few milliseconds of each other.
            const long systemStart =
                FirstAbove(system.samples, 0.003f) - FirstAbove(talk.far, 0.003f);
            ASSERT_GE(systemStart, 0);
            const std::vector<float> far = FromScene(system.samples, systemStart);
            scale = std::sqrt(Power(talk.far, 0.0, c.seconds) / Power(far, 0.0, c.seconds));
            start =
                FirstAbove(mic.samples, 0.003f) - FirstAbove(c.headset ? talk.near : echo, 0.003f);
        }
    } else {
        const DecodedAudio file = DecodeAudioFile(path);
        ASSERT_TRUE(file.ok);
        recorded = file.samples;
        start = FirstAbove(file.samples, 0.003f) - FirstAbove(echo, 0.003f);
    }
    ASSERT_GE(start, 0);
    std::vector<float> out = FromScene(recorded, start);
    if (c.source != RecordSource::Both || c.chosenApps) {
        // No track holds the far side as played: the user's voice alone sets the scale.
        double nearIn = 0.0;
        double nearOut = 0.0;
        for (const auto& turn : talk.turns) {
            if (turn.who == testsupport::ConversationTurn::Who::Near) {
                nearIn += Power(talk.near, turn.from, turn.to);
                nearOut += Power(out, turn.from, turn.to);
            }
        }
        scale = std::sqrt(nearIn / nearOut);
    }
    for (float& v : out) {
        v = static_cast<float>(v * scale);
    }
    const callsoundtest::TurnFigures f = callsoundtest::Measure(talk, echo, out);
    if (c.headset) {
        std::printf("%s: voice alone %.2f dB, while both talk worst %.2f dB\n", c.name,
                    f.voiceAlone, f.voiceBothWorst);
        EXPECT_NEAR(f.voiceAlone, 0.0, 1.0);
        EXPECT_GE(f.voiceBothWorst, -1.0);
        return;
    }
    callsoundtest::Print(c.name, f);
    ASSERT_GE(f.wholeTurn.size(), 3u);
    for (size_t i = 0; i < f.wholeTurn.size(); ++i) {
        EXPECT_GE(f.wholeTurn[i], 25.0) << "far-side turn " << i;
        EXPECT_GE(f.firstPart[i], 20.0) << "far-side turn " << i << ", its first 1.5 s";
    }
    EXPECT_GE(callsoundtest::Median(f.wholeTurn), 35.0);
    EXPECT_NEAR(f.voiceAlone, 0.0, 1.0);
    EXPECT_GE(f.voiceBothWorst, -3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallEchoConversation,
    ::testing::Values(
        ConversationCase{"Both", RecordSource::Both, false, false, 90.0, 11},
        ConversationCase{"BothBesideABusyRecorder", RecordSource::Both, false, true, 60.0, 12},
        ConversationCase{"MicrophoneAlone", RecordSource::Microphone, false, false, 60.0, 13},
        ConversationCase{"ChosenApplications", RecordSource::Both, true, false, 60.0, 14},
        ConversationCase{"Headset", RecordSource::Both, false, false, 60.0, 15, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Levelling and noise reduction on spoken sound ----

constexpr const char* kFarText =
    "Thanks for calling back so quickly. I looked at the numbers you sent over this morning, "
    "and most of them line up with what we expected. The only surprise is the shipping cost "
    "for the northern stores, which went up by almost a third since the spring. Could you ask "
    "the warehouse whether they changed carriers, or whether the fuel surcharge is new? If it "
    "is only for this quarter, we can live with it, but I would like to know before Friday.";
constexpr const char* kNearText =
    "Sure, I can ask them today. As far as I know they kept the same carrier, but the contract "
    "was renewed in April, so the rates may have changed then. I will also check whether the "
    "northern stores ordered smaller loads more often, because that would explain part of it. "
    "Let me write down the store numbers. Can you send me the list again after this call, and "
    "I will get back to you tomorrow afternoon at the latest with what I found out.";

// `speech` placed in a scene of `seconds`: its first `spans` lengths (talk cut with 20 ms
// fades) at the spans' starts.
std::vector<float> Place(const std::vector<float>& speech, double seconds,
                         std::initializer_list<std::pair<double, double>> spans) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate), 0.0f);
    size_t from = 0;
    const auto fade = static_cast<size_t>(0.02 * kRate);
    for (const auto& [begin, end] : spans) {
        const auto at = static_cast<size_t>(begin * kRate);
        const auto length = static_cast<size_t>((end - begin) * kRate);
        for (size_t i = 0; i < length && from + i < speech.size() && at + i < out.size(); ++i) {
            const double ramp = std::min(
                {1.0, static_cast<double>(i) / fade, static_cast<double>(length - i) / fade});
            out[at + i] = static_cast<float>(speech[from + i] * ramp);
        }
        from += length;
    }
    return out;
}

std::vector<float> ScaledTo(std::vector<float> mono, double lufs) {
    const auto scale =
        static_cast<float>(std::pow(10.0, (lufs - callsoundtest::Loudness(mono, 1, kRate)) / 20.0));
    for (float& v : mono) {
        v *= scale;
    }
    return mono;
}

// A recording of both sides (mono, 48 kHz WAV, with track files) of `speakers` and `micsink`
// played together; the mix and each side from the scene's start, found where `marker`'s sound
// first passes `threshold`, as played.
struct Sides {
    std::vector<float> mix, microphone, system;
    bool ok = false;
};

Sides RecordSides(RecordParams params, const std::vector<float>& speakers,
                  const std::vector<float>& micsink, TrackSide marker, float threshold) {
    Sides out;
    LiveRig rig;
    if (!rig.ServerOk()) {
        return out;
    }
    params.tracks = true;
    EXPECT_EQ(rig.Begin(params, "call.wav"), StartResult::Ok);
    Sleep(0.5);
    EXPECT_TRUE(PlayCall(speakers, micsink));
    Sleep(0.3);
    rig.Engine().Stop();
    const std::string path = rig.PathFor("call.wav");
    const DecodedAudio mix = DecodeAudioFile(path);
    const DecodedAudio mic =
        DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(path), TrackSide::Microphone)));
    const DecodedAudio system =
        DecodeAudioFile(WideToUtf8(TrackFileName(Utf8ToWide(path), TrackSide::System)));
    if (!mix.ok || !mic.ok || !system.ok || mix.channels != 1) {
        return out;
    }
    const bool onSystem = marker == TrackSide::System;
    const long played = FirstAbove(onSystem ? speakers : micsink, threshold);
    const long recorded = FirstAbove(onSystem ? system.samples : mic.samples, threshold);
    if (played < 0 || recorded < played) {
        return out;
    }
    const long start = recorded - played;
    out.mix = FromScene(mix.samples, start);
    out.microphone = FromScene(mic.samples, start);
    out.system = FromScene(system.samples, start);
    out.ok = !out.mix.empty() && !out.microphone.empty() && !out.system.empty();
    return out;
}

std::vector<float> Span(const std::vector<float>& s, double from, double to) {
    const auto begin = std::min(s.size(), static_cast<size_t>(from * kRate));
    const auto end = std::min(s.size(), static_cast<size_t>(to * kRate));
    return std::vector<float>(s.begin() + static_cast<long>(begin),
                              s.begin() + static_cast<long>(end));
}

double Lufs(const std::vector<float>& s, double from, double to) {
    return callsoundtest::Loudness(Span(s, from, to), 1, kRate);
}

// The scene: both sides talk over the first 12 s, then the far side alone, then the user alone
// (so each is measured after 12 s of its talk, and alone in the mix).
constexpr double kTogetherTo = 12.0, kFarAloneTo = 18.0, kNearAloneTo = 24.0;
constexpr double kLevelSceneSeconds = 24.5;

TEST(CallLevelTest, QuietAndLoudSidesAreLedToOneLoudness) {
    const std::vector<float> farSpeech = testsupport::Speech(kRate, kFarText, "en-us", 0.1);
    const std::vector<float> nearSpeech = testsupport::Speech(kRate, kNearText, "en-gb", 0.1);
    ASSERT_FALSE(farSpeech.empty()) << "espeak-ng";
    ASSERT_FALSE(nearSpeech.empty()) << "espeak-ng";
    // The far side loud (-13 LUFS), the user quiet (-40 LUFS), as played.
    const std::vector<float> far =
        ScaledTo(Place(farSpeech, kLevelSceneSeconds, {{0.0, kFarAloneTo}}), -13.0);
    const std::vector<float> near = ScaledTo(
        Place(nearSpeech, kLevelSceneSeconds, {{0.0, kTogetherTo}, {kFarAloneTo, kNearAloneTo}}),
        -40.0);
    RecordParams params = Params(RecordSource::Both, kRate, 1);
    params.levelSides = true;
    const Sides rec = RecordSides(params, far, near, TrackSide::System, 0.1f);
    ASSERT_TRUE(rec.ok);

    const double farLufs = Lufs(rec.system, kTogetherTo + 0.3, kFarAloneTo);
    const double nearLufs = Lufs(rec.microphone, kFarAloneTo + 0.3, kNearAloneTo);
    // In the mix each side talks alone once: their loudness there, compared.
    const double mixFar = Lufs(rec.mix, kTogetherTo + 0.3, kFarAloneTo);
    const double mixNear = Lufs(rec.mix, kFarAloneTo + 0.3, kNearAloneTo);
    const double mixPeak = callsoundtest::TruePeakDb(rec.mix, 1, kRate);
    std::printf("loud side %.1f LUFS, quiet side %.1f LUFS after 12 s of talk; in the mix "
                "%.1f and %.1f LUFS; mix true peak %.1f dBTP\n",
                farLufs, nearLufs, mixFar, mixNear, mixPeak);
    EXPECT_NEAR(farLufs, SideLeveller::kTargetLufs, 2.5);
    EXPECT_NEAR(nearLufs, SideLeveller::kTargetLufs, 2.5);
    // Each side as it sounds in the mix is at the target too, not halved by the mixing.
    EXPECT_NEAR(mixFar, SideLeveller::kTargetLufs, 2.5);
    EXPECT_NEAR(mixNear, SideLeveller::kTargetLufs, 2.5);
    EXPECT_NEAR(mixFar - mixNear, 0.0, 2.0);
    EXPECT_LT(mixPeak, -1.0);
}

// Mean power of `s` above 1 kHz (a fourth-order Butterworth high-pass).
double PowerAbove1k(const std::vector<float>& s) {
    std::vector<double> x(s.begin(), s.end());
    for (const double q : {0.5412, 1.3066}) {
        const double w = 2.0 * std::numbers::pi * 1000.0 / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 + std::cos(w)) / 2.0 / a0, b1 = -(1.0 + std::cos(w)) / a0;
        const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double sum = 0.0;
    for (const double v : x) {
        sum += v * v;
    }
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

// Power of the hum's lines (mains and harmonics up to 1 kHz) in `s`.
double HumPower(const std::vector<float>& s, int mainsHz) {
    double power = 0.0;
    for (int f = mainsHz; f <= 1000; f += mainsHz) {
        const double amplitude = testsupport::ToneAmplitude(s, kRate, f);
        power += amplitude * amplitude / 2.0;
    }
    return power;
}

// The microphone: hum and hiss alone, then the user's voice over them, then the noise alone.
constexpr double kVoiceFrom = 6.0, kVoiceTo = 16.0, kNoiseSceneSeconds = 20.0;
constexpr double kTailFrom = 16.5, kTailTo = 19.5;

TEST(CallNoiseTest, HumAndHissAreTakenOutAndTheVoiceKept) {
    const std::vector<float> speech = testsupport::Speech(kRate, kNearText, "en-us", 0.1);
    ASSERT_FALSE(speech.empty()) << "espeak-ng";
    const std::vector<float> voice = Place(speech, kNoiseSceneSeconds, {{kVoiceFrom, kVoiceTo}});
    const std::vector<float> hum = testsupport::Hum(kRate, kNoiseSceneSeconds, 50, 0.03);
    const std::vector<float> hiss = testsupport::SteadyNoise(kRate, kNoiseSceneSeconds, 5, 0.01);
    std::vector<float> microphone(voice.size());
    for (size_t i = 0; i < microphone.size(); ++i) {
        microphone[i] = voice[i] + hum[i] + hiss[i];
    }
    // The far side is silent; the voice's first loud sound, far above the noise's peaks,
    // marks where the scene is (the stream's first moments may carry a glitch).
    const std::vector<float> speakers(voice.size(), 0.0f);
    RecordParams params = Params(RecordSource::Both, kRate, 1);
    params.noiseReduce = true;
    const Sides rec = RecordSides(params, speakers, microphone, TrackSide::Microphone, 0.2f);
    ASSERT_TRUE(rec.ok);

    // The noise left: the median over half seconds of the tail, so that one capture glitch on
    // the busy machine does not count as noise.
    const auto tailMedian = [&](const std::vector<float>& s, auto&& measure) {
        std::vector<double> parts;
        for (double t = kTailFrom; t + 0.5 <= kTailTo + 1e-9; t += 0.5) {
            parts.push_back(measure(Span(s, t, t + 0.5)));
        }
        std::nth_element(parts.begin(), parts.begin() + static_cast<long>(parts.size() / 2),
                         parts.end());
        return parts[parts.size() / 2];
    };
    const auto hum50 = [](const std::vector<float>& part) { return HumPower(part, 50); };
    const auto power = [](const std::vector<float>& part) {
        return testsupport::PowerBetween(part, kRate, 0.0, 1e9);
    };
    const double humOut = tailMedian(rec.microphone, hum50);
    const double humIn = tailMedian(hum, hum50);
    const double tailOut = tailMedian(rec.microphone, power);
    const double noiseOut = tailOut - humOut;
    const double hissIn = Power(hiss, kTailFrom, kTailTo);
    const double voiceIn = Power(voice, kVoiceFrom + 0.5, kVoiceTo - 0.5);
    const double voiceOut = Power(rec.microphone, kVoiceFrom + 0.5, kVoiceTo - 0.5) - tailOut;
    ASSERT_GT(voiceOut, 0.0);
    const double voiceGain = voiceOut / voiceIn;
    const double humDown = Db(voiceGain / (humOut / humIn));
    const double noiseDown = Db(voiceGain / (std::max(noiseOut, 1e-12) / hissIn));
    const double highShareOut =
        PowerAbove1k(Span(rec.microphone, kVoiceFrom + 0.5, kVoiceTo - 0.5)) /
        Power(rec.microphone, kVoiceFrom + 0.5, kVoiceTo - 0.5);
    const double highShareIn =
        PowerAbove1k(Span(voice, kVoiceFrom + 0.5, kVoiceTo - 0.5)) / voiceIn;
    const double spectrum = Db(highShareOut / highShareIn);
    std::printf("against the voice (%.1f dB): hum down %.1f dB, hiss down %.1f dB; voice above "
                "1 kHz %.1f dB against the clean voice\n",
                Db(voiceGain), humDown, noiseDown, spectrum);
    EXPECT_GE(humDown, 20.0);
    EXPECT_GE(noiseDown, 10.0);
    EXPECT_NEAR(spectrum, 0.0, 4.0);
}

} // namespace
