#pragma once
// The device side of a recording: finds the capture devices and runs the capture streams
// whose callbacks hand every captured buffer to OnCaptureA / OnCaptureB (CaptureContext.h).
// Record drives it; the real devices (PortAudio microphone, PulseAudio monitor of the
// default sink) and PcmCaptureInput (buffers pushed by the caller) implement it.
//
// Threads: Record calls every operation under one lock, so no two run at once. Discover and
// Open run on the thread calling Record::Start / Record::StartCapture; Start and Stop on the
// controlling thread (Pause, Resume, Stop) or on the engine's worker (automatic stop, full
// disk); Close on whichever thread ends the recording.
#include "engine/RecordTypes.h"

class CaptureContext;

// Which capture devices exist for the next recording.
struct FoundDevices {
    bool microphone = false; // the microphone (the chosen input device, or the default one)
    bool loopback = false;   // the system sound (loopback / monitor of the default output)
};

class ICaptureDevices {
public:
    virtual ~ICaptureDevices() = default;

    // Looks up the devices for a recording (once per recording, before Open).
    // inputDevice: the chosen microphone device index, -1 for the default input.
    virtual FoundDevices Discover(int inputDevice) = 0;

    // Opens, without starting, the streams of `source`:
    //   stream A: the microphone for Microphone, the system sound for SystemSound and Both;
    //            its callback calls OnCaptureA(context, ...);
    //   stream B: only for Both, the microphone; its callback calls OnCaptureB(context, ...).
    // Before returning true it calls context.PrepareInput(CaptureInput::A / ::B, channels,
    // sampleRate) with each stream's format, so the callbacks find their converter ready.
    // Returns false when a stream cannot be opened, having released what it opened.
    virtual bool Open(RecordSource source, CaptureContext& context) = 0;

    // Starts (or restarts after Stop) the open streams. Failures are ignored.
    virtual void Start() = 0;

    // Stops the streams. When it returns, no callback is running and none will run until
    // the next Start. Stopping streams that are not running does nothing.
    virtual void Stop() = 0;

    // Releases the streams (and the device library when it was initialised for them).
    // Safe to call when nothing is open.
    virtual void Close() = 0;
};
