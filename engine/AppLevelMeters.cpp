#include "engine/AppLevelMeters.h"

#include "engine/MonotonicClock.h"
#include "engine/PulseProplist.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
constexpr int64_t kFreshNs = 250000000;
}

AppLevelMeters::~AppLevelMeters() {
    Stop();
}

void AppLevelMeters::Start() {
    Stop();
    worker_.Start([this] { Reconcile(); }, std::chrono::milliseconds(kCheckMs), true);
}

void AppLevelMeters::Stop() {
    worker_.Stop();
    CloseMeters();
    streams_.Detach();
    connection_.Reset();
    const std::lock_guard<std::mutex> lock(levelLock_);
    peaks_.clear();
}

float AppLevelMeters::Level(const std::string& binary) const {
    const std::lock_guard<std::mutex> lock(levelLock_);
    const auto it = peaks_.find(binary);
    if (it == peaks_.end() || MonotonicClock::Now() - it->second.atNs > kFreshNs) {
        return 0.0F;
    }
    return it->second.value;
}

void AppLevelMeters::Poke() {
    worker_.Poke();
}

void AppLevelMeters::CloseMeters() {
    if (meters_.empty()) {
        return;
    }
    PulseLock lock(connection_.Context().Loop());
    for (auto& [index, meter] : meters_) {
        pa_stream_set_read_callback(meter->stream, nullptr, nullptr);
        pa_stream_disconnect(meter->stream);
        pa_stream_unref(meter->stream);
    }
    meters_.clear();
}

void AppLevelMeters::Reconcile() {
    if (!connection_.Connected() || !streams_.Attached()) {
        CloseMeters();
        streams_.Detach();
        if (!connection_.Ensure(kServerTimeoutMs)) {
            return;
        }
        streams_.Attach(connection_.Context(), kServerTimeoutMs);
    }
    std::map<uint32_t, ServerStream> playing;
    for (ServerStream& stream : streams_.Snapshot()) {
        if (stream.kind == ServerStream::Kind::Playback && !stream.ours &&
            !stream.monitorSource.empty()) {
            playing.emplace(stream.index, std::move(stream));
        }
    }
    PulseLock lock(connection_.Context().Loop());
    pa_context* context = connection_.Context().Get();
    for (auto it = meters_.begin(); it != meters_.end();) {
        const auto still = playing.find(it->first);
        const bool ended =
            still == playing.end() || !PA_STREAM_IS_GOOD(pa_stream_get_state(it->second->stream));
        if (ended) {
            pa_stream_set_read_callback(it->second->stream, nullptr, nullptr);
            pa_stream_disconnect(it->second->stream);
            pa_stream_unref(it->second->stream);
            it = meters_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [index, stream] : playing) {
        if (meters_.count(index) > 0) {
            continue;
        }
        auto meter = std::make_unique<Meter>();
        meter->owner = this;
        meter->binary = stream.processBinary;
        pa_sample_spec peakFormat{PA_SAMPLE_FLOAT32NE, 25, 1};
        const PulseProplist properties = StreamProperties("Level meter", "production");
        meter->stream = pa_stream_new_with_proplist(context, "Level meter", &peakFormat, nullptr,
                                                    properties.get());
        if (!meter->stream) {
            continue;
        }
        pa_stream_set_monitor_stream(meter->stream, index);
        pa_stream_set_read_callback(meter->stream, OnRead, meter.get());
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = sizeof(float);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(meter->stream, stream.monitorSource.c_str(), &attr, flags) <
            0) {
            pa_stream_unref(meter->stream);
            continue;
        }
        meters_.emplace(index, std::move(meter));
    }
}

void AppLevelMeters::OnRead(pa_stream* stream, size_t, void* user) {
    auto* meter = static_cast<Meter*>(user);
    float peak = 0.0F;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            break;
        }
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
