#include "engine/PulseMonitorCapture.h"

PulseMonitorCapture::~PulseMonitorCapture() {
    Close();
}

bool PulseMonitorCapture::Open(const PulseSourceInfo& source, unsigned long framesPerBuffer,
                               PulseCaptureStream::DeliverFn deliver, void* user) {
    Close();
    loop_ = std::make_unique<PulseMainloop>();
    if (!loop_->Ok()) {
        Close();
        return false;
    }
    context_ = std::make_unique<PulseContext>(*loop_);
    if (!context_->Connect(kServerTimeoutMs)) {
        Close();
        return false;
    }
    stream_ = std::make_unique<PulseCaptureStream>(*context_);
    if (!stream_->Open(source, framesPerBuffer, deliver, user, kServerTimeoutMs)) {
        Close();
        return false;
    }
    return true;
}

void PulseMonitorCapture::Start() {
    if (stream_) {
        stream_->Start(kServerTimeoutMs);
    }
}

void PulseMonitorCapture::Stop() {
    if (stream_) {
        stream_->Stop(kServerTimeoutMs);
    }
}

void PulseMonitorCapture::Close() {
    stream_.reset();
    context_.reset();
    loop_.reset();
}
