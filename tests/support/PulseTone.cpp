/*
 * Plays and captures 16-bit PCM through PulseAudio's blocking simple API. PulseTone generates its
 * sine in 10 ms chunks on a thread of its own, while RecordFromSource and PlayTogether do their
 * transfers on the calling thread. These three open their streams through OpenSimple, whose owning
 * pointer frees the stream on every way out. The atomics stop_, running_ and started_ carry state
 * between the tone's thread and its owner.
 */
#include "tests/support/PulseTone.h"

#include "tests/support/ToneAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace testsupport {
namespace {

struct SimpleFree {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using SimplePtr = std::unique_ptr<pa_simple, SimpleFree>;

SimplePtr OpenSimple(pa_stream_direction_t dir, const std::string& device, int rate, int channels,
                     int bufferMs) {
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_S16LE;
    sampleSpec.rate = static_cast<uint32_t>(rate);
    sampleSpec.channels = static_cast<uint8_t>(channels);
    pa_buffer_attr attr{};
    // Two bytes per sample: 48000 Hz, 2 channels and 40 ms give 48000 * 2 * 2 * 40 / 1000 = 7680
    // bytes.
    const auto bytes = static_cast<uint32_t>(rate * channels * 2 * bufferMs / 1000);
    // The value -1 leaves a field to the server's default. Playback heeds tlength and recording
    // heeds fragsize, so setting both serves either direction.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = bytes;
    int error = 0;
    return SimplePtr(pa_simple_new(nullptr, "sonaverk-tests", dir, device.c_str(), "test tone",
                                   &sampleSpec, nullptr, &attr, &error));
}

} // namespace

PulseTone::PulseTone(std::string sink, double frequencyHz, double amplitude, int rate, int channels)
    : sink_(std::move(sink)), frequencyHz_(frequencyHz), amplitude_(amplitude), rate_(rate),
      channels_(channels) {}

PulseTone::~PulseTone() {
    Stop();
}

bool PulseTone::Start() {
    // A previous run must be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    Stop();
    stop_ = false;
    started_ = 0;
    thread_ = std::thread([this] { Loop(); });
    // Loop() sets started_ to 1 or -1 once the open has succeeded or failed, which is what ends
    // this wait.
    while (started_.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return started_.load() == 1;
}

void PulseTone::Stop() {
    // Loop() looks at stop_ once per chunk, so the join also waits for a write in progress. The
    // joinable() test allows a Stop() before the first Start() and a second one from the
    // destructor.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PulseTone::Loop() {
    SimplePtr stream = OpenSimple(PA_STREAM_PLAYBACK, sink_, rate_, channels_, 40);
    if (!stream) {
        started_ = -1;
        return;
    }
    running_ = true;
    started_ = 1;
    const int chunkFrames = rate_ / 100; // 10 ms
    long long frame = 0;
    while (!stop_.load()) {
        // The running frame count keeps the phase continuous between chunks; restarting at 0 could
        // click at each joint. At 48000 Hz the second chunk starts at frame 480.
        const auto pcm = MakeSine(frequencyHz_, rate_, channels_, chunkFrames, amplitude_, frame);
        frame += chunkFrames;
        int error = 0;
        if (pa_simple_write(stream.get(), pcm.data(), pcm.size() * sizeof(int16_t), &error) < 0) {
            break; // the server or sink went away
        }
    }
    running_ = false;
}

std::vector<float> RecordFromSource(const std::string& source, double seconds, int rate,
                                    int channels) {
    std::vector<float> out;
    SimplePtr stream = OpenSimple(PA_STREAM_RECORD, source, rate, channels, 20);
    if (!stream) {
        return out;
    }
    // Counts samples, not frames: 0.5 s of 48000 Hz stereo is 24000 * 2 = 48000. Whole chunks are
    // appended, so the result can run slightly past it.
    const auto total = static_cast<size_t>(seconds * rate) * channels;
    std::vector<int16_t> chunk(static_cast<size_t>(rate / 100) * channels);
    while (out.size() < total) {
        int error = 0;
        if (pa_simple_read(stream.get(), chunk.data(), chunk.size() * sizeof(int16_t), &error) <
            0) {
            break;
        }
        for (int16_t s : chunk) {
            out.push_back(static_cast<float>(s) / 32768.0f);
        }
    }
    return out;
}

int Pactl(const std::string& arguments) {
    const std::string cmd = "pactl " + arguments + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

} // namespace testsupport

namespace testsupport {

bool PlayTogether(const std::vector<SinkSound>& sounds, int rate) {
    std::vector<SimplePtr> streams;
    size_t longest = 0;
    for (const SinkSound& sound : sounds) {
        streams.push_back(OpenSimple(PA_STREAM_PLAYBACK, sound.sink, rate, 2, 40));
        if (!streams.back()) {
            return false;
        }
        longest = std::max(longest, sound.mono.size());
    }
    const auto chunk = static_cast<size_t>(rate / 100);
    std::vector<int16_t> pcm(chunk * 2);
    // Each pass gives every sink one chunk, so no stream gets more than a chunk ahead in what was
    // written. Sounds that have ended go on as silence until the longest is done.
    for (size_t at = 0; at < longest; at += chunk) {
        for (size_t s = 0; s < sounds.size(); ++s) {
            for (size_t i = 0; i < chunk; ++i) {
                const float v = at + i < sounds[s].mono.size() ? sounds[s].mono[at + i] : 0.0f;
                const auto sample =
                    static_cast<int16_t>(std::clamp(std::lround(v * 32767.0f), -32768L, 32767L));
                pcm[2 * i] = pcm[2 * i + 1] = sample;
            }
            int error = 0;
            if (pa_simple_write(streams[s].get(), pcm.data(), pcm.size() * sizeof(int16_t),
                                &error) < 0) {
                return false;
            }
        }
    }
    // A write returns once the data is queued; without the drain, freeing the streams would cut
    // off the last buffered part.
    for (SimplePtr& stream : streams) {
        int error = 0;
        pa_simple_drain(stream.get(), &error);
    }
    return true;
}

} // namespace testsupport
