#include "engine/PulseCaptureStream.h"

#include "engine/MonotonicClock.h"
#include "engine/PulseProplist.h"

#include <pulse/operation.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

PulseCaptureStream::PulseCaptureStream(PulseContext& context) : PulseStream(context) {}

PulseCaptureStream::~PulseCaptureStream() {
    Close();
}

void PulseCaptureStream::Close() {
    if (Stream()) {
        PulseLock lock(Context().Loop());
        delivering_ = false;
        Release();
    }
}

bool PulseCaptureStream::Open(const PulseSourceInfo& source, unsigned long framesPerBuffer,
                              DeliverFn deliver, void* user, int timeoutMs, const char* mediaName) {
    Close();
    if (!Context().Get() || source.sampleRate <= 0 || source.channels <= 0 ||
        source.channels > static_cast<int>(PA_CHANNELS_MAX) || framesPerBuffer == 0) {
        return false;
    }
    deliver_ = deliver;
    user_ = user;
    sampleRate_ = source.sampleRate;
    channels_ = source.channels;
    framesPerBuffer_ = framesPerBuffer;
    frameBytes_ = sizeof(int16_t) * static_cast<size_t>(channels_);
    monitor_ = source.isMonitor;
    buffer_.assign(framesPerBuffer_ * static_cast<size_t>(channels_), 0);
    heldCapacity_ = static_cast<size_t>(sampleRate_) * kHeldMs / 1000;
    held_.assign(heldCapacity_ * static_cast<size_t>(channels_), 0);
    heldFrames_ = heldEnd_ = 0;
    framesWhileStopped_ = 0;
    bufferedBytes_ = 0;
    corked_ = true;

    PulseLock lock(Context().Loop());
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_S16NE;
    sampleSpec.rate = static_cast<uint32_t>(sampleRate_);
    sampleSpec.channels = static_cast<uint8_t>(channels_);
    pa_channel_map map{};
    pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);
    // The desktop's volume control shows the stream as the program's recording.
    const PulseProplist properties = StreamProperties(mediaName, "production");
    if (!Create(mediaName, sampleSpec, &map, properties.get())) {
        return false;
    }
    pa_stream* stream = Stream();
    pa_stream_set_read_callback(Stream(), OnReadable, this);
    pa_stream_set_moved_callback(Stream(), OnMoved, this);
    pa_stream_set_latency_update_callback(Stream(), OnTimingUpdate, this);
    readBytes_ = 0;
    anchored_ = false;

    // One fragment per delivered buffer keeps the delay from the device to us short.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(framesPerBuffer_ * frameBytes_);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // Timing updates let each block be stamped with the time it was captured.
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                       PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (monitorOf_ != PA_INVALID_INDEX) {
        if (pa_stream_set_monitor_stream(stream, monitorOf_) < 0) {
            Release();
            return false;
        }
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    }
    if (pa_stream_connect_record(stream, source.name.c_str(), &attr, flags) < 0) {
        Release();
        return false;
    }
    return WaitReady(timeoutMs);
}

void PulseCaptureStream::OnOperationDone(pa_stream*, int, void* userdata) {
    static_cast<PulseMainloop*>(userdata)->Signal();
}

bool PulseCaptureStream::Cork(bool corked, int timeoutMs) {
    // Callers hold the lock.
    if (!Stream() || pa_stream_get_state(Stream()) != PA_STREAM_READY) {
        return false;
    }
    pa_operation* operation =
        pa_stream_cork(Stream(), corked ? 1 : 0, OnOperationDone, &Context().Loop());
    if (!operation) {
        return false;
    }
    const bool done = Context().Loop().WaitUntil(
        [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutMs);
    if (!done) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return done;
}

bool PulseCaptureStream::Start(int timeoutMs) {
    PulseLock lock(Context().Loop());
    if (!Stream()) {
        return false;
    }
    delivering_ = true;
    // Once running, the stream stays uncorked until it is closed (see Stop).
    if (!corked_) {
        DeliverHeldFrom(MonotonicClock::Now());
        return true;
    }
    corked_ = !Cork(false, timeoutMs);
    waitingSinceNs_ = 0;
    timingAskedNs_ = 0;
    return !corked_;
}

bool PulseCaptureStream::Listen(int timeoutMs) {
    PulseLock lock(Context().Loop());
    if (!Stream()) {
        return false;
    }
    if (corked_) {
        corked_ = !Cork(false, timeoutMs);
        timingAskedNs_ = 0;
    }
    return !corked_;
}

bool PulseCaptureStream::Stop(int /*timeoutMs*/) {
    PulseLock lock(Context().Loop());
    // The read callback runs under this lock, so once it is ours nothing is being
    // delivered, and with the flag down nothing will be until the next Start. What was
    // gathered towards the next buffer is handed on now rather than lost.
    if (delivering_) {
        Drain();
        DeliverPartial();
    }
    delivering_ = false;
    // The stream is not corked: what arrives meanwhile is kept a second and then dropped,
    // and the next Start hands on the part of it that is played after that Start. A corked
    // stream on a sink's monitor no longer holds the sink to its short period, so on the next
    // Start the sink would first hand out one long block late (up to two seconds of sound
    // lost) and its timing would step; the stream's times also stay continuous this way.
    return true;
}

void PulseCaptureStream::OnReadable(pa_stream*, size_t nbytes, void* userdata) {
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    // The server hands on whatever its source produced, often every few milliseconds. The
    // audio waits in the stream's queue until a whole buffer is there and is then taken in
    // one go: far fewer calls into the library, and the capture time of the read index stays
    // exact however much is queued. While not delivering, everything is dropped at once.
    if (self->delivering_ && nbytes < self->framesPerBuffer_ * self->frameBytes_) {
        return;
    }
    const int64_t nowNs = MonotonicClock::Now();
    if (self->delivering_ && !self->anchored_ && self->waitingSinceNs_ == 0) {
        self->waitingSinceNs_ = nowNs;
    }
    if (self->delivering_ && !self->anchored_ &&
        nowNs - self->waitingSinceNs_ < kFirstReportWaitNs) {
        // Until the server's first timing report the stream's times are only guessed (tens
        // of milliseconds off): the audio waits in the queue and is stamped from the report.
        self->RefreshTiming();
        return;
    }
    self->Drain();
}

void PulseCaptureStream::Drain() {
    pa_stream* stream = Stream();
    if (stream == nullptr) {
        return;
    }
    RefreshTiming();
    int64_t firstNs = 0; // capture time of the first frame taken in this call
    int64_t takenFrames = 0;
    bool timed = false;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // Delivered while delivering; kept a while after a Stop (see Hold); dropped before
        // the first Start.
        const bool taken = delivering_ || !corked_;
        if (taken && !timed) {
            const size_t readable = pa_stream_readable_size(stream);
            firstNs = ReadIndexTime(readable != static_cast<size_t>(-1) ? readable : bytes);
            timed = true;
        }
        const int64_t timeNs = firstNs + takenFrames * 1000000000LL / sampleRate_;
        if (delivering_ && !muted_) {
            // A hole (no data but a length) stands for lost audio: it becomes silence, so
            // the time line stays whole.
            Consume(static_cast<const uint8_t*>(data), bytes, timeNs);
        } else if (delivering_) {
            // Muted: the stream reads the wrong source for now, and its times may be the old
            // source's. Nothing is handed on; the recording stands in silence for the span.
        } else if (taken) {
            Hold(static_cast<const uint8_t*>(data), bytes, timeNs);
            framesWhileStopped_ += static_cast<int64_t>(bytes / frameBytes_);
        }
        takenFrames += static_cast<int64_t>(bytes / frameBytes_);
        readBytes_ += static_cast<int64_t>(bytes);
        pa_stream_drop(stream);
    }
}

void PulseCaptureStream::RefreshTiming() {
    // Once a stream runs, libpulse asks the server for its timing only every 1.5 s. Each
    // report is an anchor: blocks are stamped from the latest one at the nominal rate, so
    // between two reports the stamps follow the stream's own clock, which differs from ours
    // by tens of ppm (well under a millisecond over half a second). Two reports a second
    // keep a moved or re-timed source followed quickly; each ask is one small message.
    constexpr int64_t kTimingRefreshNs = 500000000;
    // Until the first anchor, asked at once whenever audio comes.
    constexpr int64_t kFirstTimingRefreshNs = 5000000;
    const int64_t nowNs = MonotonicClock::Now();
    if (nowNs - timingAskedNs_ < (anchored_ ? kTimingRefreshNs : kFirstTimingRefreshNs)) {
        return;
    }
    timingAskedNs_ = nowNs;
    if (pa_operation* ask = pa_stream_update_timing_info(Stream(), nullptr, nullptr)) {
        pa_operation_unref(ask);
    }
}

void PulseCaptureStream::OnTimingUpdate(pa_stream*, void* userdata) {
    static_cast<PulseCaptureStream*>(userdata)->Anchor();
}

int64_t PulseCaptureStream::BytesToNs(int64_t bytes) const {
    return bytes / static_cast<int64_t>(frameBytes_) * 1000000000LL / sampleRate_;
}

void PulseCaptureStream::Anchor() {
    // The server's report: at the moment it was made, the stream had taken in `write_index`
    // bytes, the source held `source_usec` more that it had captured and not yet handed over,
    // and (a sink's monitor) the sink plays what it hands over `sink_usec` later. So the
    // frame at stream index k is captured (played) at that moment plus (k - position). Each
    // block is stamped from the latest report and the nominal rate: no interpolation between
    // reports, which under PipeWire ran off by a few per cent between them.
    const pa_timing_info* info = pa_stream_get_timing_info(Stream());
    // A report made before any audio reached the stream says where a waking sink expected
    // to be, which can be tens of milliseconds off where it then plays: the first anchor is a
    // report made once audio flows.
    if (info == nullptr || info->write_index_corrupt || info->write_index <= 0 || corked_) {
        return;
    }
    const int64_t nowNs = MonotonicClock::Now();
    anchorPositionNs_ = BytesToNs(info->write_index) +
                        static_cast<int64_t>(info->source_usec) * 1000 -
                        static_cast<int64_t>(info->sink_usec) * 1000;
    anchorNs_ = nowNs - static_cast<int64_t>(info->transport_usec) * 1000;
    const bool first = !anchored_;
    anchored_ = true;
    if (first && delivering_) {
        // What waited for this report is stamped from it now.
        Drain();
    }
}

int64_t PulseCaptureStream::ReadIndexTime(size_t readableBytes) const {
    const int64_t nowNs = MonotonicClock::Now();
    if (anchored_) {
        return Bounded(anchorNs_ + BytesToNs(readBytes_) - anchorPositionNs_, nowNs, readableBytes);
    }
    pa_usec_t latencyUs = 0;
    int negative = 0;
    if (pa_stream_get_latency(Stream(), &latencyUs, &negative) == 0 && latencyUs < 10000000) {
        // The frame at the read index was captured that long ago; a sink's monitor reports
        // a negative latency for audio handed out before it is played.
        const auto latencyNs = static_cast<int64_t>(latencyUs) * 1000;
        return Bounded(negative ? nowNs + latencyNs : nowNs - latencyNs, nowNs, readableBytes);
    }
    // No timing yet: the data just arrived.
    const auto frames = static_cast<int64_t>(readableBytes / frameBytes_);
    return nowNs - frames * 1000000000LL / sampleRate_;
}

int64_t PulseCaptureStream::Bounded(int64_t timeNs, int64_t nowNs, size_t readableBytes) const {
    // Every frame in the queue arrived before now, the frame at the read index first of all.
    const auto queuedNs =
        static_cast<int64_t>(readableBytes / frameBytes_) * 1000000000LL / sampleRate_;
    const int64_t arrivedBy = nowNs - queuedNs;
    if (monitor_) {
        // A sink's monitor hands out audio when the sink renders it, which is never after it
        // is played: its play time is not before it arrived (less the server's fragment
        // slack). A sink that wakes from an idle or suspended state reports a latency of
        // up to a second for its first blocks that the audio does not have.
        constexpr int64_t kFragmentSlackNs = 20000000;
        return std::max(timeNs, arrivedBy - kFragmentSlackNs);
    }
    // A source's frame was captured before it arrived.
    return std::min(timeNs, arrivedBy);
}

void PulseCaptureStream::Hold(const uint8_t* data, size_t bytes, int64_t timeNs) {
    if (heldCapacity_ == 0) {
        return;
    }
    size_t frames = bytes / frameBytes_;
    heldEndNs_ = timeNs + static_cast<int64_t>(frames) * 1000000000LL / sampleRate_;
    if (data != nullptr && !muted_) {
        int32_t peak = 0;
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        for (size_t i = 0; i < frames * static_cast<size_t>(channels_); ++i) {
            peak = std::max(peak, std::abs(static_cast<int32_t>(samples[i])));
        }
        int32_t known = heldPeak_.load(std::memory_order_relaxed);
        while (peak > known && !heldPeak_.compare_exchange_weak(known, peak)) {
        }
    }
    if (frames > heldCapacity_) {
        // Only the latest part fits.
        if (data != nullptr) {
            data += (frames - heldCapacity_) * frameBytes_;
        }
        frames = heldCapacity_;
    }
    auto* ring = reinterpret_cast<uint8_t*>(held_.data());
    while (frames > 0) {
        const size_t run = std::min(frames, heldCapacity_ - heldEnd_);
        uint8_t* to = ring + heldEnd_ * frameBytes_;
        if (data != nullptr && !muted_) {
            std::memcpy(to, data, run * frameBytes_);
            data += run * frameBytes_;
        } else {
            std::memset(to, 0, run * frameBytes_);
        }
        heldEnd_ = (heldEnd_ + run) % heldCapacity_;
        heldFrames_ = std::min(heldCapacity_, heldFrames_ + run);
        frames -= run;
    }
}

void PulseCaptureStream::DeliverHeldFrom(int64_t nowNs) {
    // The held frames captured (for a monitor: played) from now on belong after the resume.
    const int64_t aheadNs = heldEndNs_ - nowNs;
    size_t frames = aheadNs > 0 ? static_cast<size_t>(aheadNs * sampleRate_ / 1000000000LL) : 0;
    frames = std::min(frames, heldFrames_);
    if (skipped_ != nullptr) {
        skipped_(user_, framesWhileStopped_ - static_cast<int64_t>(frames));
    }
    framesWhileStopped_ = 0;
    const auto* ring = reinterpret_cast<const uint8_t*>(held_.data());
    size_t at = (heldEnd_ + heldCapacity_ - frames) % heldCapacity_;
    int64_t timeNs = heldEndNs_ - static_cast<int64_t>(frames) * 1000000000LL / sampleRate_;
    while (frames > 0) {
        const size_t run = std::min(frames, heldCapacity_ - at);
        Consume(ring + at * frameBytes_, run * frameBytes_, timeNs);
        timeNs += static_cast<int64_t>(run) * 1000000000LL / sampleRate_;
        at = (at + run) % heldCapacity_;
        frames -= run;
    }
    heldFrames_ = 0;
}

void PulseCaptureStream::DeliverPartial() {
    if (bufferedBytes_ == 0) {
        return;
    }
    const unsigned long frames = bufferedBytes_ / frameBytes_;
    bufferedBytes_ = 0;
    if (deliver_ && frames > 0) {
        deliver_(user_, buffer_.data(), frames, bufferTimeNs_);
    }
}

void PulseCaptureStream::Consume(const uint8_t* data, size_t bytes, int64_t timeNs) {
    auto* buffer = reinterpret_cast<uint8_t*>(buffer_.data());
    const size_t bufferBytes = framesPerBuffer_ * frameBytes_;
    size_t consumed = 0;
    while (bytes > 0) {
        if (bufferedBytes_ == 0) {
            bufferTimeNs_ =
                timeNs + static_cast<int64_t>(consumed / frameBytes_) * 1000000000LL / sampleRate_;
        }
        const size_t take = std::min(bytes, bufferBytes - bufferedBytes_);
        consumed += take;
        if (data) {
            std::memcpy(buffer + bufferedBytes_, data, take);
            data += take;
        } else {
            std::memset(buffer + bufferedBytes_, 0, take);
        }
        bufferedBytes_ += take;
        bytes -= take;
        if (bufferedBytes_ == bufferBytes) {
            bufferedBytes_ = 0;
            if (deliver_) {
                deliver_(user_, buffer_.data(), framesPerBuffer_, bufferTimeNs_);
            }
        }
    }
}

void PulseCaptureStream::SetMovedCallback(EventFn moved, void* user) {
    moved_ = moved;
    movedUser_ = user;
}

void PulseCaptureStream::OnMoved(pa_stream*, void* userdata) {
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    // The new source's timing is not the old one's: wait for its first report.
    self->anchored_ = false;
    self->waitingSinceNs_ = 0;
    self->timingAskedNs_ = 0;
    if (self->moved_) {
        self->moved_(self->movedUser_);
    }
}

std::string PulseCaptureStream::SourceName() const {
    if (!Stream() || pa_stream_get_state(Stream()) != PA_STREAM_READY) {
        return {};
    }
    const char* name = pa_stream_get_device_name(Stream());
    return name ? name : "";
}

uint32_t PulseCaptureStream::Index() const {
    if (!Stream() || pa_stream_get_state(Stream()) != PA_STREAM_READY) {
        return PA_INVALID_INDEX;
    }
    return pa_stream_get_index(Stream());
}

void PulseCaptureStream::Disconnect() {
    PulseStream::Disconnect();
}
