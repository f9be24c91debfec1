/*
 * Takes a stream from creation to release: Create makes it and hooks up the state callback, the
 * derived class connects it, and WaitReady sleeps until OnStateChanged wakes it with the server's
 * answer. Release, Close and a failed wait all end in StreamDeleter, which needs the loop's lock
 * held.
 */
#include "engine/PulseStream.h"

void PulseStream::StreamDeleter::operator()(pa_stream* stream) const {
    // The callbacks go before the disconnect, so the state change it causes cannot reach an object
    // that is being torn down.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_set_event_callback(stream, nullptr, nullptr);
    pa_stream_set_buffer_attr_callback(stream, nullptr, nullptr);
    // Disconnecting also cancels what the stream still waits for (a drain, a cork): their
    // callbacks never run.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
}

PulseStream::~PulseStream() {
    Close();
}

bool PulseStream::Create(const char* name, const pa_sample_spec& format, const pa_channel_map* map,
                         pa_proplist* properties) {
    // The former stream goes first, so that its callbacks cannot set lost_ again once it is
    // cleared for the new one.
    Release();
    lost_.store(false, std::memory_order_release);
    pa_context* context = context_.Get();
    if (context == nullptr || pa_context_get_state(context) != PA_CONTEXT_READY) {
        return false;
    }
    stream_.reset(pa_stream_new_with_proplist(context, name, &format, map, properties));
    if (!stream_) {
        return false;
    }
    pa_stream_set_state_callback(stream_.get(), OnStateChanged, this);
    return true;
}

bool PulseStream::WaitReady(int timeoutMs) {
    if (!stream_) {
        return false;
    }
    // The wait's result is not needed: a stream still being created at the timeout is not ready
    // either, and is released like a refused one.
    context_.Loop().WaitUntil(
        [&] { return pa_stream_get_state(stream_.get()) != PA_STREAM_CREATING; }, timeoutMs);
    if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY) {
        Release();
        return false;
    }
    return true;
}

void PulseStream::Release() {
    stream_.reset();
}

void PulseStream::Close() {
    if (stream_) {
        // The callbacks run under this lock: once it is ours none is running.
        PulseLock lock(context_.Loop());
        stream_.reset();
    }
}

void PulseStream::Disconnect() {
    if (stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get()))) {
        pa_stream_disconnect(stream_.get());
    }
    // Set here as well, since a stream that had already ended, or was never made, brings no state
    // change to do it.
    lost_.store(true, std::memory_order_release);
}

void PulseStream::OnStateChanged(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        self->lost_.store(true, std::memory_order_release);
    }
    // Signals on each state change, not just on failure, because WaitReady also sleeps until the
    // stream is ready.
    self->context_.Loop().Signal();
}
