#pragma once
// A capture input fed by its caller: PCM buffers handed to Push run through the same gain,
// conversion and FIFO code as the device callbacks (OnCapture).
// Used where audio comes from the program itself rather than a device: tests, benchmarks,
// generated input. While the input is stopped (before StartCapture, while paused, after the
// end) pushed buffers are not taken, exactly as a stopped device stream delivers nothing.
//
// Threads: Push may be called from any thread (one pusher per lane); the
// ICaptureDevices operations come from Record.
#include "engine/CaptureContext.h"
#include "engine/ICaptureDevices.h"
#include "engine/RecordingTimeline.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class PcmCaptureInput : public ICaptureDevices {
public:
    // channels and sampleRate: the format announced for both streams when they are opened.
    PcmCaptureInput(int channels = 2, int sampleRate = 48000);

    // Which devices Discover reports (both by default).
    void SetDevicesPresent(bool microphone, bool loopback);
    // Makes the next Open fail, as a device that cannot be opened.
    void SetOpenFails(bool fails);

    // Streams opened from now on carry capture times and are steered to keep to them, as
    // device streams are (off by default: buffers simply follow each other).
    void SetSteered(bool steered);

    // Hands one buffer to the stream of `lane`. Returns true when it was taken (the lane is
    // recorded, and its stream open and running), false otherwise. `captureTimeNs`: when its
    // first frame was captured, on the recording's clock (Record::SetClock), or
    // RecordingTimeline::kNoTime.
    bool Push(CaptureLane lane, const int16_t* samples, int frames, int channels, int sampleRate,
              int64_t captureTimeNs = RecordingTimeline::kNoTime);
    bool Push(CaptureLane lane, const int16_t* samples, int frames) {
        return Push(lane, samples, frames, channels_, sampleRate_);
    }

    bool IsRunning() const { return running_.load(); }
    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }

    FoundDevices Discover(const CaptureRequest& request) override;
    bool Open(const CaptureRequest& request, CaptureContext& context) override;
    void Start() override;
    void Stop() override;
    void Close() override;

private:
    const int channels_;
    const int sampleRate_;
    std::mutex lock_; // held by a push for its whole run, so Stop waits for it
    CaptureContext* context_ = nullptr;
    bool microphoneOpen_ = false;
    bool systemOpen_ = false;
    std::atomic<bool> running_{false};
    bool microphonePresent_ = true;
    bool loopbackPresent_ = true;
    bool openFails_ = false;
    bool steered_ = false;
};
