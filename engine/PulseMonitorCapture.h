#pragma once
// Captures one PulseAudio source (the monitor of the default sink: the system sound) on its
// own connection: a threaded main loop, a context and a record stream, released in reverse
// order. Buffers arrive on the loop's thread in blocks of a fixed number of frames.
// Thread: the controlling thread (or the engine's worker for Stop).
#include "engine/PulseCaptureStream.h"

#include <memory>

class PulseMonitorCapture {
public:
    // How long the server may take to answer while opening, starting or stopping.
    static constexpr int kServerTimeoutMs = 3000;

    PulseMonitorCapture() = default;
    ~PulseMonitorCapture();
    PulseMonitorCapture(const PulseMonitorCapture&) = delete;
    PulseMonitorCapture& operator=(const PulseMonitorCapture&) = delete;

    // Connects and opens a corked stream on `source`; false when the server is gone or
    // refused (everything opened is released).
    bool Open(const PulseSourceInfo& source, unsigned long framesPerBuffer,
              PulseCaptureStream::DeliverFn deliver, void* user);
    void Start();
    // When it returns, no buffer is being or will be delivered until the next Start.
    void Stop();
    void Close();

    bool IsOpen() const { return stream_ != nullptr; }
    // True once the source or the server went away.
    bool IsLost() const { return stream_ && stream_->IsLost(); }

private:
    std::unique_ptr<PulseMainloop> loop_;
    std::unique_ptr<PulseContext> context_;
    std::unique_ptr<PulseCaptureStream> stream_;
};
