/*
 * Keeps at most one PortAudio stream, with a null pointer meaning that none is held. Both open
 * calls close the held stream before asking for a new one and store the new pointer only on
 * success, so a failed open leaves the handle empty.
 */
#include "engine/PaStreamHandle.h"

#include "engine/PaLock.h"

#include <utility>

PaStreamHandle::~PaStreamHandle() {
    Close();
}

// The source is left null, so its destructor has nothing to close.
PaStreamHandle::PaStreamHandle(PaStreamHandle&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)) {}

PaStreamHandle& PaStreamHandle::operator=(PaStreamHandle&& other) noexcept {
    // Without this test a self-move would close the stream and end up holding null.
    if (this != &other) {
        Close();
        stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
}

PaError PaStreamHandle::Open(const PaStreamParameters* input, const PaStreamParameters* output,
                             double sampleRate, unsigned long framesPerBuffer, PaStreamFlags flags,
                             PaStreamCallback* callback, void* userData) {
    const PaLock lock;
    // Close takes PaLock again while it is held here, so the lock must allow nesting on one
    // thread.
    Close();
    PaStream* opened = nullptr;
    const PaError result = Pa_OpenStream(&opened, input, output, sampleRate, framesPerBuffer, flags,
                                         callback, userData);
    if (result == paNoError) {
        stream_ = opened;
    }
    return result;
}

PaError PaStreamHandle::OpenDefault(int inputChannels, int outputChannels, PaSampleFormat format,
                                    double sampleRate, unsigned long framesPerBuffer,
                                    PaStreamCallback* callback, void* userData) {
    const PaLock lock;
    Close();
    PaStream* opened = nullptr;
    const PaError result = Pa_OpenDefaultStream(&opened, inputChannels, outputChannels, format,
                                                sampleRate, framesPerBuffer, callback, userData);
    if (result == paNoError) {
        stream_ = opened;
    }
    return result;
}

PaError PaStreamHandle::SetFinishedCallback(PaStreamFinishedCallback* callback) {
    const PaLock lock;
    return stream_ ? Pa_SetStreamFinishedCallback(stream_, callback) : paBadStreamPtr;
}

PaError PaStreamHandle::Start() {
    const PaLock lock;
    return stream_ ? Pa_StartStream(stream_) : paBadStreamPtr;
}

PaError PaStreamHandle::Stop() {
    if (!stream_) {
        return paBadStreamPtr;
    }
    const PaLock lock;
    const PaError result = Pa_StopStream(stream_);
    // A second Stop in a row therefore gives paNoError, while an empty handle still gives
    // paBadStreamPtr.
    return result == paStreamIsStopped ? paNoError : result;
}

bool PaStreamHandle::IsActive() const {
    if (!stream_) {
        return false;
    }
    const PaLock lock;
    // PortAudio answers 1 for active, 0 for inactive and a negative code for an error, so an error
    // counts as inactive.
    return Pa_IsStreamActive(stream_) == 1;
}

void PaStreamHandle::Close() {
    if (stream_) {
        const PaLock lock;
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
}
