#include "engine/PaCaptureStream.h"

#include "engine/MonotonicClock.h"
#include "engine/PaLock.h"

PaError PaCaptureStream::Open(int device, int channels, double sampleRate,
                              unsigned long framesPerBuffer, DeliverFn deliver, void* user) {
    const PaLock lock;
    Close();
    const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
    if (!info) {
        return paInvalidDevice;
    }
    deliver_ = deliver;
    user_ = user;
    sampleRate_ = sampleRate;
    lost_.store(false, std::memory_order_release);
    stopRequested_.store(true, std::memory_order_release);
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = channels;
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultLowInputLatency;
    input.hostApiSpecificStreamInfo = nullptr;
    const PaError result =
        stream_.Open(&input, nullptr, sampleRate, framesPerBuffer, paNoFlag, OnBuffer, this);
    if (result == paNoError) {
        stream_.SetFinishedCallback(OnFinished);
    }
    return result;
}

void PaCaptureStream::Start() {
    if (!stream_.IsOpen()) {
        return;
    }
    stopRequested_.store(false, std::memory_order_release);
    // A stream that starts again is no longer lost; one that cannot start is. The flag is
    // lowered before the start, so a failure of the new callback thread is not overwritten.
    lost_.store(false, std::memory_order_release);
    if (stream_.Start() != paNoError) {
        lost_.store(true, std::memory_order_release);
    }
}

void PaCaptureStream::Stop() {
    if (!stream_.IsOpen()) {
        return;
    }
    stopRequested_.store(true, std::memory_order_release);
    stream_.Stop();
}

void PaCaptureStream::Close() {
    stopRequested_.store(true, std::memory_order_release);
    stream_.Close();
}

int PaCaptureStream::OnBuffer(const void* input, void*, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags,
                              void* userData) {
    auto* self = static_cast<PaCaptureStream*>(userData);
    if (input && self->deliver_) {
        const int64_t nowNs = MonotonicClock::Now();
        // PortAudio tells when the buffer's first frame reached the converter, on its own
        // clock; the same distance back from now is that moment on ours. Where the host
        // does not tell (or tells nonsense), the buffer was captured just now.
        double agoSeconds = self->sampleRate_ > 0.0 ? frames / self->sampleRate_ : 0.0;
        if (timeInfo != nullptr && timeInfo->currentTime > 0.0 &&
            timeInfo->inputBufferAdcTime > 0.0) {
            const double ago = timeInfo->currentTime - timeInfo->inputBufferAdcTime;
            if (ago >= 0.0 && ago < 2.0) {
                agoSeconds = ago;
            }
        }
        self->deliver_(self->user_, static_cast<const int16_t*>(input), frames,
                       nowNs - static_cast<int64_t>(agoSeconds * 1e9));
    }
    return paContinue;
}

void PaCaptureStream::OnFinished(void* userData) {
    auto* self = static_cast<PaCaptureStream*>(userData);
    if (!self->stopRequested_.load(std::memory_order_acquire)) {
        self->lost_.store(true, std::memory_order_release);
    }
}
