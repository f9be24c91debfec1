/*
 * Plays the sample buffer once through libpulse on a thread of its own and reports progress back
 * through atomics. Start launches Run and polls state_ until the stream is accepted or refused,
 * and WaitDone polls the same value for the end. Run connects a context, then a stream, writes the
 * samples as room appears and drains before it reports 2. StartTogether adds a corked phase in
 * between, gated by holdCorked_ and release_. The destructor raises stop_, which Run's loops test,
 * and then joins the thread.
 */
#include "tests/support/TrainPlayer.h"

#include <pthread.h>
#include <sched.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace testsupport {
namespace {

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct MainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextFree {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamFree {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

} // namespace

TrainPlayer::TrainPlayer(std::string sink, std::vector<int16_t> stereo, int latencyMs, int rate)
    : sink_(std::move(sink)), samples_(std::move(stereo)), latencyMs_(latencyMs), rate_(rate) {}

TrainPlayer::~TrainPlayer() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TrainPlayer::Start() {
    thread_ = std::thread([this] { Run(); });
    // Run leaves 0 on both its success and its failure paths, so this wait ends with a verdict. A
    // very short buffer may already have reached 2 here, which is why the result tests for above
    // 0.
    while (state_.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return state_.load() > 0;
}

bool TrainPlayer::StartTogether(TrainPlayer& first, TrainPlayer& second) {
    // Set before Start, because Run reads the flag when it picks the connect flags.
    first.holdCorked_ = second.holdCorked_ = true;
    const bool ready = first.Start() && second.Start();
    // Released even when a start failed: a first player that is ready would otherwise stay corked
    // in its wait loop until it is destroyed.
    first.release_ = second.release_ = true;
    return ready;
}

bool TrainPlayer::WaitDone(double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // A failed player (-1) ends the wait at once and gives false, the same as a timeout.
    while (state_.load() == 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state_.load() == 2;
}

void TrainPlayer::Run() {
    if (realtime_) {
        // Refused without the right to: the player then runs at the normal priority.
        sched_param priority{};
        priority.sched_priority = 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    }
    // One plain main loop iterated on this thread: callbacks run here, nothing needs a lock.
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    // Declared after the loop and before the stream, so destruction runs stream, context, loop;
    // the context uses the loop's API and must go before it.
    std::unique_ptr<pa_context, ContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "sonaverk-tests"));
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        state_ = -1;
        return;
    }
    while (pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())) || stop_.load() ||
            pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) {
            state_ = -1;
            return;
        }
    }
    pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate_), 2};
    std::unique_ptr<pa_stream, StreamFree> stream(
        pa_stream_new(context.get(), "click train", &format, nullptr));
    // All bits set makes each field the largest uint32_t, which libpulse reads as "let the server
    // choose".
    pa_buffer_attr attr{};
    std::memset(&attr, 0xff, sizeof attr);
    if (latencyMs_ != kServerDefaultBuffer) {
        // Bytes, at 4 per stereo 16-bit frame: 48000 Hz and 20 ms give 48000 * 4 * 20 / 1000 =
        // 3840. The 64-bit product cannot overflow before the division.
        attr.tlength = static_cast<uint32_t>(static_cast<int64_t>(rate_) * 4 * latencyMs_ / 1000);
    }
    pa_stream_set_started_callback(
        stream.get(),
        [](pa_stream*, void* self) {
            auto* player = static_cast<TrainPlayer*>(self);
            // The server also reports a start after an underrun, so only the first one is kept.
            if (player->startedNs_.load() == 0) {
                player->startedNs_ = MonotonicNs();
            }
        },
        this);
    pa_stream_set_underflow_callback(
        stream.get(),
        [](pa_stream*, void* self) { static_cast<TrainPlayer*>(self)->underran_ = true; }, this);
    auto flags = static_cast<pa_stream_flags_t>(
        latencyMs_ != kServerDefaultBuffer ? PA_STREAM_ADJUST_LATENCY : PA_STREAM_NOFLAGS);
    if (holdCorked_.load()) {
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    }
    if (pa_stream_connect_playback(stream.get(), sink_.c_str(), &attr, flags, nullptr, nullptr) <
        0) {
        state_ = -1;
        return;
    }
    while (pa_stream_get_state(stream.get()) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream.get())) || stop_.load() ||
            pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) {
            state_ = -1;
            return;
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples_.data());
    const size_t total = samples_.size() * sizeof(int16_t);
    size_t written = 0;
    if (holdCorked_.load()) {
        // Fill the buffer while corked, then wait for the other player to be ready as well.
        const size_t room = pa_stream_writable_size(stream.get());
        // writable_size returns (size_t)-1 on error, which would otherwise look like endless room.
        if (room > 0 && room != static_cast<size_t>(-1)) {
            written = std::min(room, total);
            pa_stream_write(stream.get(), bytes, written, nullptr, 0, PA_SEEK_RELATIVE);
        }
        // Start must return here, still corked: StartTogether starts the second player only after
        // the first reports ready, and releases both after that.
        state_ = 1;
        while (!release_.load() && !stop_.load()) {
            // Iterates without blocking, since setting release_ from another thread does not wake
            // the main loop.
            pa_mainloop_iterate(loop.get(), 0, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (pa_operation* uncork = pa_stream_cork(stream.get(), 0, nullptr, nullptr)) {
            pa_operation_unref(uncork);
        }
    }
    state_ = 1;
    while (written < total && !stop_.load()) {
        const size_t room = pa_stream_writable_size(stream.get());
        // Writes while there is room, and blocks in the main loop only when the buffer is full.
        // With no free callback given, libpulse copies the data.
        if (room > 0 && room != static_cast<size_t>(-1)) {
            const size_t take = std::min(room, total - written);
            pa_stream_write(stream.get(), bytes + written, take, nullptr, 0, PA_SEEK_RELATIVE);
            written += take;
            continue;
        }
        if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) {
            break;
        }
    }
    // Underruns at the very end (the train is over) do not count: only those while it plays.
    const bool ranDry = underran_.load();
    bool drained = false;
    pa_operation* drain = pa_stream_drain(
        stream.get(), [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; },
        &drained);
    while (!drained && !stop_.load() && pa_mainloop_iterate(loop.get(), 1, nullptr) >= 0) {
    }
    if (drain != nullptr) {
        pa_operation_unref(drain);
    }
    // Draining empties the buffer and may set the flag again, so the earlier value is put back
    // before state_ tells a waiting caller that the result is final.
    underran_ = ranDry;
    state_ = 2;
}

} // namespace testsupport
