#pragma once
// Follows whether the source a record stream reads is muted on the sound server (the user
// muted the microphone in the desktop's volume control, with a key, or with
// `pactl set-source-mute`), as the sound server session's model reports its sources: when the
// stream is attached, whenever the server's devices change, and when the stream was moved to
// another source (Refresh).
// Thread: Attach and Detach on the thread that owns the stream, without the loop's lock;
// Refresh on the loop's thread (in a callback of the same session); Muted from any thread.
#include "engine/PulseCaptureStream.h"
#include "engine/ServerStreams.h"
#include "engine/SoundServer.h"

#include <atomic>

class PulseSourceMuteWatch : private IServerStreamsListener {
public:
    PulseSourceMuteWatch() = default;
    ~PulseSourceMuteWatch() override;
    PulseSourceMuteWatch(const PulseSourceMuteWatch&) = delete;
    PulseSourceMuteWatch& operator=(const PulseSourceMuteWatch&) = delete;

    // Watches the source of `stream`, made on `server`'s connection; both must outlive the
    // watch or Detach.
    void Attach(SoundServer& server, PulseCaptureStream& stream);
    // Stops watching; not muted from here on.
    void Detach();
    // On the loop's thread: looks at the stream's source again.
    void Refresh();
    // The server reported the stream's source muted at the last look.
    bool Muted() const { return muted_.load(); }

private:
    void DevicesChanged() override { Refresh(); }

    SoundServer* server_ = nullptr;
    PulseCaptureStream* stream_ = nullptr;
    std::atomic<bool> muted_{false};
};
