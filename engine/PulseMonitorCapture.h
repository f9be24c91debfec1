#pragma once
// Captures the system sound: the monitor source of the PulseAudio server's default sink, as a
// record stream on the recording's connection (which must outlive it). Buffers arrive on the
// connection's loop thread in blocks of a fixed number of frames, always in the format the
// stream was opened with (the server converts).
//
// The capture follows the default sink: when the user switches the default output, or the
// default sink goes away and the server picks another one, the stream is moved to the new
// default sink's monitor. Until it reads the right monitor again what arrives is dropped
// (the recording stands in silence), so nothing else (a microphone the server fell back to)
// is recorded as system sound, and no times of the wrong source reach the recording. With no
// default sink left, or the server gone, the stream counts as lost. Thread: the controlling thread
// (or the engine's worker for Stop); the following runs on the loop's thread in callbacks and never
// waits. Every use of the stream and the connection happens under the loop's lock, and the
// questions asked of the server on the loop's thread are cancelled before the stream and the
// connection go, so no answer ever reaches a stream that is being or has been closed.
#include "engine/PulseCaptureStream.h"
#include "engine/PulseOperations.h"

#include <pulse/introspect.h>

#include <memory>
#include <string>

class PulseMonitorCapture {
public:
    // How long the server may take to answer while opening, starting or stopping.
    static constexpr int kServerTimeoutMs = 3000;

    PulseMonitorCapture() = default;
    ~PulseMonitorCapture();
    PulseMonitorCapture(const PulseMonitorCapture&) = delete;
    PulseMonitorCapture& operator=(const PulseMonitorCapture&) = delete;

    // Opens a corked stream on `source` over `context`; false when the server is gone or
    // refused (everything opened is released).
    bool Open(PulseContext& context, const PulseSourceInfo& source, unsigned long framesPerBuffer,
              PulseCaptureStream::DeliverFn deliver, void* user);
    // Called on the loop's thread whenever the server moved the stream (before Open).
    void SetMovedNotice(PulseCaptureStream::EventFn moved, void* user) {
        movedNotice_ = moved;
        movedNoticeUser_ = user;
    }
    // Passed on to the stream (see PulseCaptureStream::SetSkippedCallback); before Open.
    void SetSkippedCallback(PulseCaptureStream::SkippedFn skipped) { skipped_ = skipped; }
    void Start();
    // Runs the stream without handing anything on (see PulseCaptureStream::Listen).
    void Listen();
    // When it returns, no buffer is being or will be delivered until the next Start.
    void Stop();
    void Close();

    bool IsOpen() const { return stream_ != nullptr; }
    // See PulseCaptureStream::TakeHeldPeak; 0 when not open.
    int32_t TakeHeldPeak() { return stream_ ? stream_->TakeHeldPeak() : 0; }
    // True once there is no monitor to read any more (no default sink, or no server).
    bool IsLost() const { return stream_ && stream_->IsLost(); }
    // The source the stream reads now (empty when it is not connected).
    std::string SourceName();

private:
    static void OnMoved(void* user);
    static void OnServerChanged(void* user, pa_subscription_event_type_t type, uint32_t index);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* user);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* user);
    static void OnMoveDone(pa_context* context, int success, void* user);
    // On the loop's thread: true while the stream can still be moved (it is open and not lost).
    bool Following() const;
    // On the loop's thread: finds the default sink's monitor and moves the stream there.
    void Retarget();
    // On the loop's thread: unmutes when the stream reads the monitor it should.
    void CheckTarget();

    PulseContext* context_ = nullptr;
    PulseCaptureStream::SkippedFn skipped_ = nullptr;
    PulseCaptureStream::EventFn movedNotice_ = nullptr;
    void* movedNoticeUser_ = nullptr;
    std::unique_ptr<PulseCaptureStream> stream_;
    std::string target_;      // the monitor to read; loop's thread (or under its lock)
    PulseOperations pending_; // questions on their way to the server; under the loop's lock
};
