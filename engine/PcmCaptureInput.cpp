/*
 * Plays the part of capture devices for buffers that the program supplies. Open prepares the lanes
 * the request records and keeps the context, Start lets buffers through, and Push runs OnCapture
 * on the caller's own thread. Push holds the mutex throughout, so once Stop or Close has returned,
 * no push is still working on the context.
 */
#include "engine/PcmCaptureInput.h"

#include "engine/CaptureContext.h"

PcmCaptureInput::PcmCaptureInput(int channels, int sampleRate)
    : channels_(channels), sampleRate_(sampleRate) {}

void PcmCaptureInput::SetDevicesPresent(bool microphone, bool loopback) {
    std::lock_guard<std::mutex> guard(lock_);
    microphonePresent_ = microphone;
    loopbackPresent_ = loopback;
}

void PcmCaptureInput::SetOpenFails(bool fails) {
    std::lock_guard<std::mutex> guard(lock_);
    openFails_ = fails;
}

void PcmCaptureInput::SetSteered(bool steered) {
    std::lock_guard<std::mutex> guard(lock_);
    steered_ = steered;
}

bool PcmCaptureInput::Push(CaptureLane lane, const int16_t* samples, int frames, int channels,
                           int sampleRate, int64_t captureTimeNs) {
    std::lock_guard<std::mutex> guard(lock_);
    const bool open = lane == CaptureLane::Microphone ? microphoneOpen_ : systemOpen_;
    if (context_ == nullptr || !open || !running_.load()) {
        return false;
    }
    OnCapture(*context_, lane, samples, frames, channels, sampleRate, captureTimeNs);
    return true;
}

FoundDevices PcmCaptureInput::Discover(const CaptureRequest& /*request*/) {
    std::lock_guard<std::mutex> guard(lock_);
    return FoundDevices{microphonePresent_, loopbackPresent_};
}

bool PcmCaptureInput::Open(const CaptureRequest& request, CaptureContext& context) {
    const RecordSource source = request.source;
    std::lock_guard<std::mutex> guard(lock_);
    // The flag is not cleared here: opening keeps failing until SetOpenFails(false).
    if (openFails_) {
        return false;
    }
    const bool microphone = CaptureContext::Records(source, CaptureLane::Microphone);
    const bool system = CaptureContext::Records(source, CaptureLane::System);
    if ((microphone &&
         !context.PrepareInput(CaptureLane::Microphone, channels_, sampleRate_, steered_)) ||
        (system && !context.PrepareInput(CaptureLane::System, channels_, sampleRate_, steered_))) {
        return false;
    }
    // Reached only when the lanes needed are prepared, so a failed Open leaves these members as
    // they were. The context is borrowed and must live until Close.
    context_ = &context;
    microphoneOpen_ = microphone;
    systemOpen_ = system;
    // An opened input starts out stopped, and Push returns false until Start.
    running_ = false;
    return true;
}

void PcmCaptureInput::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    // Without a successful Open, or after Close, the context is null and Start leaves the input
    // stopped.
    running_ = context_ != nullptr;
}

void PcmCaptureInput::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
}

void PcmCaptureInput::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    context_ = nullptr;
    microphoneOpen_ = systemOpen_ = false;
}
