// The call's sound clean-up in whole recordings from a real PulseAudio server: the far side's
// talk is played into "speakers" as a call program plays it, and "micsink" gets the user's
// talk plus, for a laptop without a headset, the far side through a room's response. Levels
// are compared as ratios inside one recording (the system track holds the far side as played),
// so the program's gains and mix weights cancel out.
#include "engine/TrackFileName.h"
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/CallSignals.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Records `scene` with the clean-up's echo removal; returns the microphone track and the
// system track (or the file alone for the microphone recorded alone), from the scene's start.
struct Recorded {
    std::vector<float> microphone;
    std::vector<float> system;
    bool ok = false;
};

Recorded RecordScene(const Scene& scene, RecordSource source) {
    Recorded out;
    LiveRig rig;
    if (!rig.ServerOk()) {
        return out;
    }
    RecordParams params = Params(source, kRate, 1);
    params.tracks = source == RecordSource::Both;
    params.echoCancel = true;
    EXPECT_EQ(rig.Begin(params, "call.wav"), StartResult::Ok);
    Sleep(0.5);
    EXPECT_TRUE(testsupport::PlayTogether(
        {{"speakers", scene.far}, {"micsink", MicrophoneSound(scene)}}, kRate));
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
        const long start = SceneStart(system.samples);
        out.microphone = FromScene(mic.samples, start);
        out.system = FromScene(system.samples, start);
    } else {
        const DecodedAudio file = DecodeAudioFile(path);
        if (!file.ok) {
            return out;
        }
        // The user's first sound marks the scene there.
        long start = -1;
        for (size_t i = 0; i < file.samples.size(); ++i) {
            if (std::fabs(file.samples[i]) > 0.003f) {
                start = static_cast<long>(i) - static_cast<long>(kFarFrom * kRate);
                break;
            }
        }
        out.microphone = FromScene(file.samples, start);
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

TEST(CallEchoTest, MicrophoneAloneStillHasItsEchoTakenOut) {
    const Scene scene = MakeScene(110, 0.6);
    const Recorded rec = RecordScene(scene, RecordSource::Microphone);
    ASSERT_TRUE(rec.ok);
    // Echo against the user's voice, in the file and as played.
    const double played = Power(scene.echo, 5.5, kFarTo) / Power(scene.near, kNearFrom, kNearTo);
    const double recorded =
        Power(rec.microphone, 5.5, kFarTo) / Power(rec.microphone, kNearFrom, kNearTo);
    const double down = Db(played / recorded);
    std::printf("microphone alone: echo down %.1f dB\n", down);
    EXPECT_GE(down, 25.0);
}

} // namespace
