// CPU of the call's sound clean-up (CallCleanup) per second of 48 kHz audio, for each option
// alone and all together, on a generated conversation: the two sides take turns of 4-9 s with
// pauses between and a little double talk, the far side on the system side, the microphone
// carrying the user's talk, the far side's echo 90 ms late, 50 Hz hum and hiss. Spans of 40 ms
// are handed in as the engine hands them. The process's resident memory is printed before and
// after each option's run: a stage that keeps nothing per second of talk does not grow.
//
// Usage: callsound_cpu [--seconds N] [--channels 1|2]   (default 360 s, 2 channels)
#include "engine/CallCleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kSpanFrames = kRate / 25; // 40 ms

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Talk-like bursts: noise syllables of 80-300 ms in phrases, RMS about `rms` while talking.
std::vector<float> Talk(size_t frames, unsigned seed, double rms) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, rms);
    std::uniform_real_distribution<double> syllable(0.08, 0.30), gap(0.03, 0.5);
    std::vector<float> out(frames, 0.0f);
    size_t at = 0;
    double low = 0.0;
    while (at < frames) {
        const auto length = static_cast<size_t>(syllable(random) * kRate);
        for (size_t i = 0; i < length && at + i < frames; ++i) {
            low = 0.9 * low + 0.1 * noise(random); // a little darker than white
            out[at + i] = static_cast<float>(
                3.0 * low * std::sin(std::numbers::pi * static_cast<double>(i) / length));
        }
        at += length + static_cast<size_t>(gap(random) * kRate);
    }
    return out;
}

// The process's resident memory, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

// Who talks when: the far side and the user take turns of 4-9 s, a pause of up to a second
// between, and now and then the user starts 1-2 s before the far side ends (double talk).
struct Turns {
    std::vector<bool> far, near;
};

Turns MakeTurns(size_t frames) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> length(4.0, 9.0), pause(0.2, 1.0), overlap(1.0, 2.0);
    std::uniform_int_distribution<int> chance(0, 3);
    Turns turns{std::vector<bool>(frames, false), std::vector<bool>(frames, false)};
    size_t at = kRate;
    bool farSpeaks = true;
    while (at < frames) {
        const auto turn = static_cast<size_t>(length(random) * kRate);
        std::vector<bool>& who = farSpeaks ? turns.far : turns.near;
        for (size_t i = at; i < std::min(frames, at + turn); ++i) {
            who[i] = true;
        }
        at += turn;
        if (farSpeaks && chance(random) == 0) {
            at -= std::min(at, static_cast<size_t>(overlap(random) * kRate));
        } else {
            at += static_cast<size_t>(pause(random) * kRate);
        }
        farSpeaks = !farSpeaks;
    }
    return turns;
}

struct Call {
    std::vector<int16_t> microphone, system;
};

Call MakeCall(size_t frames, int channels) {
    std::vector<float> far = Talk(frames, 31, 0.1);
    std::vector<float> near = Talk(frames, 47, 0.08);
    const Turns turns = MakeTurns(frames);
    for (size_t i = 0; i < frames; ++i) {
        far[i] = turns.far[i] ? far[i] : 0.0f;
        near[i] = turns.near[i] ? near[i] : 0.0f;
    }
    std::mt19937 random(5);
    std::normal_distribution<double> hiss(0.0, 0.005);
    const size_t delay = kRate * 90 / 1000;
    Call call;
    call.microphone.resize(frames * static_cast<size_t>(channels));
    call.system.resize(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double hum = 0.01 * std::sin(2.0 * std::numbers::pi * 50.0 * i / kRate) +
                           0.005 * std::sin(2.0 * std::numbers::pi * 150.0 * i / kRate);
        const double echo = i >= delay ? 0.5 * far[i - delay] : 0.0;
        const double mic = near[i] + echo + hum + hiss(random);
        for (int c = 0; c < channels; ++c) {
            const size_t at = i * static_cast<size_t>(channels) + static_cast<size_t>(c);
            call.microphone[at] = static_cast<int16_t>(std::clamp(mic, -1.0, 1.0) * 32767.0);
            call.system[at] = static_cast<int16_t>(std::clamp<double>(far[i], -1.0, 1.0) * 32767.0);
        }
    }
    return call;
}

// CPU seconds per second of audio for `options`, spans processed in place on copies.
double Measure(const CallCleanupOptions& options, const Call& call, int channels) {
    CallCleanup cleanup;
    if (!cleanup.Prepare(options, kRate, channels, true, true)) {
        std::fprintf(stderr, "the stage could not be prepared\n");
        std::exit(1);
    }
    std::vector<int16_t> microphone = call.microphone;
    std::vector<int16_t> system = call.system;
    const size_t span = static_cast<size_t>(kSpanFrames) * static_cast<size_t>(channels);
    const double start = ThreadSeconds();
    size_t at = 0;
    for (; at + span <= microphone.size(); at += span) {
        cleanup.Process(&microphone[at], &system[at], kSpanFrames);
    }
    const double cpu = ThreadSeconds() - start;
    const double audio = static_cast<double>(at / static_cast<size_t>(channels)) / kRate;
    return cpu / audio;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 360.0;
    int channels = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--channels") == 0) {
            channels = std::atoi(argv[i + 1]);
        }
    }
    const Call call = MakeCall(static_cast<size_t>(seconds * kRate), channels);
    struct Row {
        const char* name;
        CallCleanupOptions options;
    };
    const Row rows[] = {
        {"echocancel", {true, false, false}},
        {"levelsides", {false, true, false}},
        {"noisereduce", {false, false, true}},
        {"all three", {true, true, true}},
    };
    std::printf("%.0f s of 48 kHz audio in turns, %d channel(s), spans of 40 ms, one thread\n",
                seconds, channels);
    for (const Row& row : rows) {
        const long before = ResidentKiB();
        const double perSecond = Measure(row.options, call, channels);
        const long after = ResidentKiB();
        std::printf("%-12s %6.2f ms CPU per second of audio (%.2f %% of a core); resident %ld KiB "
                    "before, %ld KiB after\n",
                    row.name, perSecond * 1000.0, perSecond * 100.0, before, after);
    }
    return 0;
}
