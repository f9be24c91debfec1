#pragma once
// Follows whether the source a record stream reads is muted on the sound server (the user
// muted the microphone in the desktop's volume control, with a key, or with
// `pactl set-source-mute`). It asks the server about the stream's source when it is attached,
// whenever the server reports a change of its sources, and when the stream was moved to
// another source (Refresh).
// Thread: Attach and Detach on the thread that owns the stream, without the loop's lock;
// Refresh on the loop's thread (in a callback of the same connection); Muted from any thread.
#include "engine/PulseCaptureStream.h"
#include "engine/PulseContext.h"
#include "engine/PulseOperations.h"

#include <pulse/introspect.h>

#include <atomic>

class PulseSourceMuteWatch {
public:
    PulseSourceMuteWatch() = default;
    ~PulseSourceMuteWatch();
    PulseSourceMuteWatch(const PulseSourceMuteWatch&) = delete;
    PulseSourceMuteWatch& operator=(const PulseSourceMuteWatch&) = delete;

    // Watches the source of `stream` on `context`; both must outlive the watch or Detach.
    // Without the server's reports the watch still asks at every Refresh.
    void Attach(PulseContext& context, PulseCaptureStream& stream);
    // Stops watching; no question asked before calls back afterwards. Not muted from here on.
    void Detach();
    // On the loop's thread: asks about the stream's source again.
    void Refresh();
    // The server reported the stream's source muted at the last answer.
    bool Muted() const { return muted_.load(); }

private:
    // With the loop's lock held: asks for / ends the server's reports of source changes.
    void WatchSources();
    void UnwatchSources();
    static void OnSourceEvent(void* user, pa_subscription_event_type_t type, uint32_t index);
    static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* user);

    PulseContext* context_ = nullptr;
    PulseCaptureStream* stream_ = nullptr;
    PulseOperations pending_; // under the loop's lock
    std::atomic<bool> muted_{false};
};
