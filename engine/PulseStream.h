#pragma once
// Owns one libpulse stream (pa_stream) on a PulseContext, which must outlive it: made with
// the program's properties, waited for until the server accepted it, and released with every
// callback taken back first, disconnected while it is still connected, then unreferenced, all
// under the loop's lock. It counts as lost once the server failed or ended it. The record
// and playback streams build on it.
// Thread: Close and the waits on the controlling thread (not the loop's); the rest with the
// loop's lock held.
#include "engine/PulseContext.h"

#include <pulse/stream.h>

#include <atomic>
#include <memory>

class PulseStream {
public:
    explicit PulseStream(PulseContext& context) : context_(context) {}
    // Releases the stream (as Close).
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // True once the stream failed or was ended (its device or the server went away).
    bool IsLost() const { return lost_.load(std::memory_order_acquire); }
    bool IsOpen() const { return stream_ != nullptr; }

protected:
    // With the loop's lock held: makes a new stream (the former one released) on the context,
    // if it is connected. False when the server's connection is not ready or the format or
    // properties were refused.
    bool Create(const char* name, const pa_sample_spec& format, const pa_channel_map* map,
                pa_proplist* properties);
    // With the loop's lock held, after connecting: waits until the server accepted or refused
    // the stream; a refused one, or one not accepted within `timeoutMs`, is released (false).
    bool WaitReady(int timeoutMs);
    // With the loop's lock held: no callback of the stream runs again and it is gone.
    void Release();
    // Takes the loop's lock and releases the stream.
    void Close();
    // Ends the stream at the server but keeps it; it counts as lost (loop's lock held).
    void Disconnect();
    pa_stream* Stream() const { return stream_.get(); }
    PulseContext& Context() const { return context_; }

private:
    struct StreamDeleter {
        void operator()(pa_stream* stream) const;
    };
    static void OnStateChanged(pa_stream* stream, void* userdata);

    PulseContext& context_;
    std::unique_ptr<pa_stream, StreamDeleter> stream_;
    std::atomic<bool> lost_{false};
};
