/*
 * Measures how loud each program plays by recording the peaks of its playback streams. Follow
 * opens one small recording stream per playback stream, OnRead stores its peaks under the
 * program's binary name, and Level reads them from there. The meters are changed under the sound
 * server's loop lock in Stop, while the peaks have their own lock, so Level need not wait for the
 * loop.
 */
#include "engine/AppLevelMeters.h"

#include "engine/MonotonicClock.h"
#include "engine/PulseProplist.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t kFreshNs = 250000000;
}

AppLevelMeters::~AppLevelMeters() {
    Stop();
}

void AppLevelMeters::StreamDeleter::operator()(pa_stream* stream) const {
    // The callback goes first, because its user pointer is a Meter that is being destroyed.
    // Disconnecting applies only to a stream that is connecting or ready; the reference is given
    // back in either case.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
}

void AppLevelMeters::Start() {
    // Makes a second Start harmless: the old registration and meters are gone before new ones are
    // made. Without a server, Stop only empties the peaks.
    Stop();
    server_ = SoundServer::Acquire();
    PulseLock lock(server_->Loop());
    server_->AddListener(this, true);
}

void AppLevelMeters::Stop() {
    if (server_) {
        PulseLock lock(server_->Loop());
        server_->RemoveListener(this, false);
        // Must happen under the loop lock, as it closes streams. The lock's scope ends before
        // server_ is released, since the lock uses that server's loop.
        meters_.clear();
    }
    server_.reset();
    const std::lock_guard<std::mutex> lock(levelLock_);
    // Cleared after the meters, so that no callback can put an old peak back.
    peaks_.clear();
}

float AppLevelMeters::Level(const std::string& binary) const {
    const std::lock_guard<std::mutex> lock(levelLock_);
    const auto it = peaks_.find(binary);
    // A peak older than 250 ms counts as silence. This is how a level falls to zero after its
    // stream is gone, as StreamRemoved leaves the stored peak alone.
    if (it == peaks_.end() || MonotonicClock::Now() - it->second.atNs > kFreshNs) {
        return 0.0F;
    }
    return it->second.value;
}

void AppLevelMeters::StreamRemoved(const ServerStream& stream) {
    if (stream.kind == ServerStream::Kind::Playback) {
        meters_.erase(stream.index);
    }
}

void AppLevelMeters::Follow(const ServerStream& stream) {
    if (stream.kind != ServerStream::Kind::Playback || stream.ours) {
        return;
    }
    const auto it = meters_.find(stream.index);
    if (it != meters_.end()) {
        // Still reading where the stream plays: kept. Moved, or its meter failed: made anew.
        if (it->second->monitorSource == stream.monitorSource &&
            PA_STREAM_IS_GOOD(pa_stream_get_state(it->second->stream.get()))) {
            return;
        }
        meters_.erase(it);
    }
    if (stream.monitorSource.empty()) {
        return;
    }
    auto meter = std::make_unique<Meter>();
    meter->owner = this;
    meter->binary = stream.processBinary;
    meter->monitorSource = stream.monitorSource;
    // With peak detection at 25 Hz in mono, each float is the peak of about 40 ms of sound.
    pa_sample_spec peakFormat{PA_SAMPLE_FLOAT32NE, 25, 1};
    const PulseProplist properties = StreamProperties("Level meter", "production");
    meter->stream.reset(pa_stream_new_with_proplist(server_->Context().Get(), "Level meter",
                                                    &peakFormat, nullptr, properties.get()));
    if (!meter->stream) {
        return;
    }
    // Limits the recording to this one playback stream instead of everything its output plays; it
    // has to be set before connecting.
    pa_stream_set_monitor_stream(meter->stream.get(), stream.index);
    // The callback gets the Meter's heap address, which stays the same when the unique_ptr moves
    // into the map.
    pa_stream_set_read_callback(meter->stream.get(), OnRead, meter.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // One float per fragment asks the server to deliver each peak at once rather than in batches.
    attr.fragsize = sizeof(float);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(meter->stream.get(), stream.monitorSource.c_str(), &attr, flags) <
        0) {
        return;
    }
    meters_.emplace(stream.index, std::move(meter));
}

void AppLevelMeters::OnRead(pa_stream* stream, size_t, void* user) {
    auto* meter = static_cast<Meter*>(user);
    float peak = 0.0F;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes mean that the buffer is empty, and then nothing may be dropped.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            break;
        }
        // Null data with a byte count is a gap in the recording. It holds no values but must still
        // be dropped, or the next peek would return it again.
        if (data != nullptr) {
            const auto* values = static_cast<const float*>(data);
            for (size_t i = 0; i < bytes / sizeof(float); ++i) {
                peak = std::max(peak, std::fabs(values[i]));
            }
        }
        pa_stream_drop(stream);
    }
    const std::lock_guard<std::mutex> lock(meter->owner->levelLock_);
    Peak& entry = meter->owner->peaks_[meter->binary];
    const int64_t now = MonotonicClock::Now();
    // Several streams of one binary: the loudest of the latest values.
    if (now - entry.atNs > kFreshNs / 2 || peak > entry.value) {
        entry.value = peak;
    }
    entry.atNs = now;
}
