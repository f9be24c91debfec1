// What a new capture stream on a sink's monitor can still get when the sink already renders far
// ahead for a large-buffer player. A player plays a frame counter into the sink: one that asks
// for a two-second buffer with an adjusted latency, or one with the server's defaults (as
// paplay). After 4 s plus a phase offset a record stream is made on the sink's monitor, asking
// for 21 ms fragments, for 2 s fragments, or for 2 s fragments that are shortened to 21 ms once
// the first audio is in. For each, the first audio that reaches the stream: how long after the
// stream was made it arrived, and when (after the stream was made) its first frame is heard,
// from the player's own clock.
//
// Run inside the test environment (it provides the sound server and the sinks):
//   cmake --build build --target monitor_first_audio
//   scripts/test-env.sh build/bench/monitor_first_audio [sink]
#include "engine/PulseContext.h"
#include "engine/PulseMainloop.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kRate = 48000;
constexpr int kFrameBytes = 4; // 16-bit stereo

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct StreamDeleter {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
using StreamPtr = std::unique_ptr<pa_stream, StreamDeleter>;

// One run: the player, then the record stream; all on the loop's thread but the set-up.
struct Run {
    PulseMainloop* loop = nullptr;
    int64_t written = 0;      // frames the player has written
    uint32_t shortBytes = 0;  // fragment to shorten to after the first audio (0: keep)
    double madeAt = 0.0;      // when the record stream was made
    double heardAtMade = 0.0; // the player's position (s) when the record stream was made
    double firstArrival = -1.0;
    double firstHeard = 0.0;

    static void Write(pa_stream* stream, size_t bytes, void* user) {
        auto* run = static_cast<Run*>(user);
        while (bytes >= kFrameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || size < kFrameBytes) {
                return;
            }
            auto* samples = static_cast<int16_t*>(data);
            const size_t frames = size / kFrameBytes;
            // Each frame carries its own index, so the recorder knows which frame it got.
            for (size_t i = 0; i < frames; ++i) {
                const int64_t k = run->written + static_cast<int64_t>(i) + 1;
                samples[2 * i] = static_cast<int16_t>(k & 0x7fff);
                samples[2 * i + 1] = static_cast<int16_t>((k >> 15) & 0x7fff);
            }
            run->written += static_cast<int64_t>(frames);
            pa_stream_write(stream, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= frames * kFrameBytes;
        }
    }

    static void Read(pa_stream* stream, size_t, void* user) {
        auto* run = static_cast<Run*>(user);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            if (data != nullptr && run->firstArrival < 0.0) {
                const auto* samples = static_cast<const int16_t*>(data);
                const int64_t k = samples[0] + (static_cast<int64_t>(samples[1]) << 15);
                if (k > 0) {
                    run->firstArrival = Now() - run->madeAt;
                    run->firstHeard = static_cast<double>(k - 1) / kRate - run->heardAtMade;
                    if (run->shortBytes != 0) {
                        pa_buffer_attr attr;
                        std::memset(&attr, 0xff, sizeof attr);
                        attr.fragsize = run->shortBytes;
                        pa_operation_unref(
                            pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr));
                    }
                    run->loop->Signal();
                }
            }
            pa_stream_drop(stream);
        }
    }
};

// Returns false when the server could not be reached.
bool Measure(const std::string& sink, bool adjusted, double phase, uint32_t fragmentBytes,
             uint32_t shortBytes, Run& run) {
    PulseMainloop loop;
    PulseContext context(loop);
    if (!loop.Ok() || !context.Connect(5000)) {
        return false;
    }
    run.loop = &loop;
    run.shortBytes = shortBytes;
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 2};
    StreamPtr player;
    {
        PulseLock lock(loop);
        player.reset(pa_stream_new(context.Get(), "player", &format, nullptr));
        pa_stream_set_write_callback(player.get(), Run::Write, &run);
        // A player that asks for a 2 s buffer with an adjusted latency (the sink then renders
        // about a second ahead), or one with the server's defaults, as paplay (two seconds ahead).
        pa_buffer_attr playAttr;
        std::memset(&playAttr, 0xff, sizeof playAttr);
        playAttr.tlength = 2 * kRate * kFrameBytes;
        const auto playFlags = static_cast<pa_stream_flags_t>(
            (adjusted ? PA_STREAM_ADJUST_LATENCY : 0) | PA_STREAM_INTERPOLATE_TIMING |
            PA_STREAM_AUTO_TIMING_UPDATE);
        pa_stream_connect_playback(player.get(), sink.c_str(), adjusted ? &playAttr : nullptr,
                                   playFlags, nullptr, nullptr);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(4.0 + phase));

    PulseLock lock(loop);
    pa_usec_t heard = 0;
    pa_stream_get_time(player.get(), &heard);
    run.heardAtMade = static_cast<double>(heard) / 1e6;
    StreamPtr recorder(pa_stream_new(context.Get(), "recorder", &format, nullptr));
    pa_stream_set_read_callback(recorder.get(), Run::Read, &run);
    pa_buffer_attr recordAttr;
    std::memset(&recordAttr, 0xff, sizeof recordAttr);
    recordAttr.fragsize = fragmentBytes;
    run.madeAt = Now();
    pa_stream_connect_record(recorder.get(), (sink + ".monitor").c_str(), &recordAttr,
                             PA_STREAM_ADJUST_LATENCY);
    loop.WaitUntil([&] { return run.firstArrival >= 0.0; }, 5000);
    // The streams go while the lock is held, before the context and the loop.
    recorder.reset();
    player.reset();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string sink = argc > 1 ? argv[1] : "speakers";
    const uint32_t shortBytes = 21 * kRate / 1000 * kFrameBytes;
    const uint32_t longBytes = 2 * kRate * kFrameBytes;
    struct Variant {
        const char* name;
        uint32_t fragment;
        uint32_t shortened;
    };
    const Variant variants[] = {{"21 ms", shortBytes, 0},
                                {"2 s", longBytes, 0},
                                {"2 s, then 21 ms", longBytes, shortBytes}};
    std::printf("| player | made at phase | fragment | first audio arrives | its first frame is "
                "heard |\n");
    std::printf("|---|---:|---|---:|---:|\n");
    for (const bool adjusted : {true, false}) {
        const char* player = adjusted ? "2 s, adjusted latency" : "server's defaults";
        for (const double phase : {0.0, 0.4, 0.8, 1.2, 1.6}) {
            for (const Variant& variant : variants) {
                Run run;
                if (!Measure(sink, adjusted, phase, variant.fragment, variant.shortened, run)) {
                    std::fprintf(stderr, "no sound server\n");
                    return 1;
                }
                if (run.firstArrival < 0.0) {
                    std::printf("| %s | +%.1f s | %s | none within 5 s | |\n", player, phase,
                                variant.name);
                    continue;
                }
                std::printf("| %s | +%.1f s | %s | %.3f s | %.3f s |\n", player, phase,
                            variant.name, run.firstArrival, run.firstHeard);
            }
        }
    }
    return 0;
}
