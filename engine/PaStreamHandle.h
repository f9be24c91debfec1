#pragma once
// Owns one open PortAudio stream: Pa_CloseStream on destruction (which also stops it).
// The PaLibrary under which the stream was opened must outlive this owner.
// Thread: open, start, stop and close on the controlling thread; each call takes PaLock.
// PortAudio runs the callbacks on its own thread; they must not call these.
#include <portaudio.h>

class PaStreamHandle {
public:
    PaStreamHandle() = default;
    ~PaStreamHandle();
    PaStreamHandle(PaStreamHandle&& other) noexcept;
    PaStreamHandle& operator=(PaStreamHandle&& other) noexcept;
    PaStreamHandle(const PaStreamHandle&) = delete;
    PaStreamHandle& operator=(const PaStreamHandle&) = delete;

    // Pa_OpenStream with the given parameters; replaces (closes) any stream held before.
    PaError Open(const PaStreamParameters* input, const PaStreamParameters* output,
                 double sampleRate, unsigned long framesPerBuffer, PaStreamFlags flags,
                 PaStreamCallback* callback, void* userData);
    // Pa_OpenDefaultStream; replaces any stream held before.
    PaError OpenDefault(int inputChannels, int outputChannels, PaSampleFormat format,
                        double sampleRate, unsigned long framesPerBuffer,
                        PaStreamCallback* callback, void* userData);
    // Called by PortAudio on its own thread whenever the stream becomes inactive: after a
    // stop, after the callback returned paComplete, or when the device failed.
    PaError SetFinishedCallback(PaStreamFinishedCallback* callback);

    PaError Start();
    // Pa_StopStream: waits until the callback has returned for the last time. Stopping a
    // stream that already stopped by itself is not an error.
    PaError Stop();
    bool IsActive() const;
    bool IsOpen() const { return stream_ != nullptr; }
    void Close();

private:
    PaStream* stream_ = nullptr;
};
