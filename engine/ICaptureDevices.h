#pragma once
// The device side of a recording: finds the capture devices and runs the capture streams
// whose callbacks hand every captured buffer to OnCapture with the stream's lane, the
// microphone lane or the system lane (CaptureContext.h). Record drives it. On Linux the real
// devices are PulseCaptureDevices (libpulse: the microphone's source and the default sink's
// monitor); PcmCaptureInput takes buffers pushed by the caller. Another platform plugs in
// its own implementation (on Windows: WASAPI capture of the microphone and loopback capture of
// the default output, each stream's callback calling OnCapture with its lane and the capture
// time of its first frame on the recording's clock).
//
// Threads: Record calls every operation under one lock, so no two run at once. Discover and
// Open run on the thread calling Record::Start / Record::StartCapture; Start and Stop on the
// controlling thread (Pause, Resume, Stop) or on the engine's worker (automatic stop, full
// disk); Close on whichever thread ends the recording.
#include "engine/RecordTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CaptureContext;

// What one recording asks of the device side, taken from its plan (RecordingPlan) at its start;
// nothing of it stays set on the device side for the next recording.
struct CaptureRequest {
    // The lanes whose streams Open opens.
    RecordSource source = RecordSource::SystemSound;
    // The server's source read as the microphone (by its name); empty: the default source.
    std::string microphoneSource;
    // The programs (binary names) whose sound alone is the system sound; empty: everything the
    // default output plays.
    std::vector<std::string> captureApps;
};

// The peaks of the two sources (0..32767).
struct CaptureLevels {
    int32_t microphone = 0;
    int32_t systemSound = 0;
};

// Which capture devices exist for the next recording.
struct FoundDevices {
    bool microphone = false; // the microphone (the chosen source, or the default one)
    bool loopback = false;   // the system sound (loopback / monitor of the default output)
};

class ICaptureDevices {
public:
    virtual ~ICaptureDevices() = default;

    // Looks up the devices for the recording `request` describes (once per recording, before
    // Open).
    virtual FoundDevices Discover(const CaptureRequest& request) = 0;

    // Whether Open reads the whole system sound into the reference lane when the context
    // wants it (CaptureContext::wantsReference) and the system lane does not hold it. A device
    // side that does not captures the system lane for the reference instead.
    virtual bool ReadsReference() const { return false; }

    // Opens, without starting, the streams of `request.source` (with its microphone source and
    // chosen applications): the microphone's (for Microphone and Both), whose callback calls
    // OnCapture(context, CaptureLane::Microphone, ...), and the system sound's (for SystemSound and
    // Both), whose callback calls OnCapture(context, CaptureLane::System, ...). Before returning
    // true it calls context.PrepareInput(lane, channels, sampleRate, steerable) with each stream's
    // format, so the callbacks find their converter ready. Returns false when a stream cannot be
    // opened, having released what it opened.
    virtual bool Open(const CaptureRequest& request, CaptureContext& context) = 0;

    // Opens the streams of `request` ahead of a recording and runs them without handing anything
    // on, so that a recording of the same request started soon after (Discover and Open with
    // it) takes them over and begins with the sound of its own moment: a sink that renders far
    // ahead hands its monitor the sound of the next seconds at once, and only to streams that
    // exist by then. Replaces what was opened ahead for another request. While a recording has
    // its streams open, it asks for them to run on, for `request`, when the recording closes
    // them (the next recording may follow closely). False when nothing was opened or asked
    // for. A device side without such streams opens nothing.
    virtual bool Warm(const CaptureRequest& request) {
        (void)request;
        return false;
    }
    // Closes what Warm opened, when no recording took it over; during a recording, its streams
    // close with it after all.
    virtual void Cool() {}
    // The largest absolute samples (0..32767) of the microphone and the system sound that the
    // streams opened ahead received since the last call; zeros when none runs ahead.
    virtual CaptureLevels TakeLevelsAhead() { return {}; }

    // Starts (or restarts after Stop) the open streams. Failures are ignored.
    virtual void Start() = 0;

    // Stops the streams. When it returns, no callback is running and none will run until
    // the next Start. Stopping streams that are not running does nothing.
    virtual void Stop() = 0;

    // Releases the streams (and the device library when it was initialised for them).
    // Safe to call when nothing is open.
    virtual void Close() = 0;
};
