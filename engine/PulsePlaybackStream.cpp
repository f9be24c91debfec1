/*
 * Plays audio pulled from a fill function: Open connects the stream and waits until the server
 * accepts it, while the loop's thread calls OnWritable whenever the server wants more. OnWritable
 * writes until the request is met or the fill function reports its last frames, then starts a
 * drain whose end reaches the caller through OnDrained. From the last frames until the next Open,
 * ended_ holds back both further writes and Flush.
 */
#include "engine/PulsePlaybackStream.h"

#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/timeval.h>

#include <algorithm>

PulsePlaybackStream::PulsePlaybackStream(PulseContext& context) : PulseStream(context) {}

bool PulsePlaybackStream::Open(int sampleRate, const pa_channel_map& map, int bufferMs,
                               const Properties& properties, FillFn fill, DrainedFn drained,
                               void* user, int timeoutMs) {
    // With the former stream gone no callback can read the fields set below, so they need no lock
    // until the new stream is made.
    Close();
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_S16NE;
    // A negative rate becomes 0, which the validity check refuses, instead of wrapping to a huge
    // unsigned value.
    sampleSpec.rate = static_cast<uint32_t>(std::max(sampleRate, 0));
    sampleSpec.channels = map.channels;
    if (!Context().Get() || fill == nullptr || bufferMs <= 0 ||
        !pa_sample_spec_valid(&sampleSpec) || !pa_channel_map_valid(&map)) {
        return false;
    }
    fill_ = fill;
    drained_ = drained;
    user_ = user;
    frameBytes_ = pa_frame_size(&sampleSpec);
    ended_ = false;

    PulseLock lock(Context().Loop());
    // The name comes from the properties' media.name (libpulse requires one of the two).
    const char* name = pa_proplist_contains(&properties, PA_PROP_MEDIA_NAME) ? nullptr : "Playback";
    if (!Create(name, sampleSpec, &map, const_cast<pa_proplist*>(&properties))) {
        return false;
    }
    // Set before connecting, so that the server's first request for audio already finds it.
    pa_stream_set_write_callback(Stream(), OnWritable, this);

    // A short buffer: what is written is heard soon, and silence written while the queue
    // runs short (at the start, above all) stays short too.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // The target fill in bytes: 100 ms of 48000 Hz stereo is 4800 frames of 4 bytes, 19200 bytes.
    // The fields set to -1 leave the choice to the server.
    attr.tlength = static_cast<uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(bufferMs) * PA_USEC_PER_MSEC, &sampleSpec));
    attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(Stream(), nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) <
        0) {
        Release();
        return false;
    }
    return WaitReady(timeoutMs);
}

void PulsePlaybackStream::SetCorked(bool corked) {
    PulseLock lock(Context().Loop());
    if (Stream() != nullptr) {
        // Nobody waits for the answer, so the reference is dropped at once; the request still
        // runs.
        if (pa_operation* operation = pa_stream_cork(Stream(), corked ? 1 : 0, nullptr, nullptr)) {
            pa_operation_unref(operation);
        }
    }
}

void PulsePlaybackStream::Flush() {
    PulseLock lock(Context().Loop());
    // After the last frames a drain is under way, and a flush would throw away the very audio it
    // waits for.
    if (Stream() != nullptr && !ended_) {
        if (pa_operation* operation = pa_stream_flush(Stream(), nullptr, nullptr)) {
            pa_operation_unref(operation);
        }
    }
}

void PulsePlaybackStream::OnWritable(pa_stream* stream, size_t nbytes, void* userdata) {
    auto* self = static_cast<PulsePlaybackStream*>(userdata);
    // The audio goes straight into the library's buffers; each may hold less than asked for.
    while (!self->ended_ && nbytes >= self->frameBytes_) {
        void* data = nullptr;
        size_t bytes = nbytes;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || data == nullptr) {
            return;
        }
        // Whole frames only: 4098 bytes at 4 bytes a frame give 1024 frames, and the 2 bytes left
        // over end the loop.
        const size_t frames = std::min(bytes, nbytes) / self->frameBytes_;
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        bool last = false;
        const size_t written =
            std::min(self->fill_(self->user_, static_cast<int16_t*>(data), frames, last), frames);
        if (written > 0) {
            pa_stream_write(stream, data, written * self->frameBytes_, nullptr, 0,
                            PA_SEEK_RELATIVE);
        } else {
            pa_stream_cancel_write(stream);
        }
        // Takes off the frames offered, not those written, so a fill function that returns 0
        // without setting last cannot keep the loop going forever.
        nbytes -= frames * self->frameBytes_;
        if (last) {
            self->ended_ = true;
            // The drain also starts playback if the stream still waits for its first fill.
            pa_operation* drain = pa_stream_drain(stream, OnDrained, self);
            if (drain) {
                pa_operation_unref(drain);
            }
        }
    }
}

void PulsePlaybackStream::OnDrained(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulsePlaybackStream*>(userdata);
    // A drain that failed is not reported as audio played to its end.
    if (success && self->drained_) {
        self->drained_(self->user_);
    }
}
