#pragma once
// One PortAudio input stream of interleaved signed 16-bit samples whose callback hands every
// captured buffer to a delivery function. It notices when the stream ends without being
// asked to (the device or the sound server went away), so that the recording can go on.
// Thread: Open/Start/Stop/Close on the controlling thread (or the engine's worker); the
// delivery function runs on PortAudio's callback thread and must neither allocate nor wait
// on anything but its own short locks. The PaLibrary it was opened under must outlive it.
#include "engine/PaStreamHandle.h"

#include <atomic>
#include <cstdint>

class PaCaptureStream {
public:
    // `captureTimeNs`: when the buffer's first frame was captured, on MonotonicClock.
    using DeliverFn = void (*)(void* user, const int16_t* samples, unsigned long frames,
                               int64_t captureTimeNs);

    PaCaptureStream() = default;
    ~PaCaptureStream() = default;
    PaCaptureStream(const PaCaptureStream&) = delete;
    PaCaptureStream& operator=(const PaCaptureStream&) = delete;

    // Opens, without starting, `device` with `channels` channels at `sampleRate`, buffers of
    // `framesPerBuffer` frames and the device's default low input latency.
    PaError Open(int device, int channels, double sampleRate, unsigned long framesPerBuffer,
                 DeliverFn deliver, void* user);
    // Starting a stream whose device went away marks it lost; one that starts is not.
    void Start();
    // When it returns, the callback has run for the last time until the next Start.
    void Stop();
    void Close();

    bool IsOpen() const { return stream_.IsOpen(); }
    // True once the stream ended without Stop (its device failed).
    bool IsLost() const { return lost_.load(std::memory_order_acquire); }

private:
    static int OnBuffer(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                        void* userData);
    static void OnFinished(void* userData);

    PaStreamHandle stream_;
    DeliverFn deliver_ = nullptr;
    double sampleRate_ = 0.0;
    void* user_ = nullptr;
    std::atomic<bool> stopRequested_{true};
    std::atomic<bool> lost_{false};
};
