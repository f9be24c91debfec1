#include "engine/PulseSourceMuteWatch.h"

PulseSourceMuteWatch::~PulseSourceMuteWatch() {
    Detach();
}

void PulseSourceMuteWatch::Attach(SoundServer& server, PulseCaptureStream& stream) {
    Detach();
    PulseLock lock(server.Loop());
    server_ = &server;
    stream_ = &stream;
    server.AddListener(this, false);
    Refresh();
}

void PulseSourceMuteWatch::Detach() {
    if (server_ != nullptr) {
        // Holding the loop's lock no report of ours runs; with the listener removed none will.
        PulseLock lock(server_->Loop());
        server_->RemoveListener(this, false);
        stream_ = nullptr;
        server_ = nullptr;
    }
    muted_ = false;
}

void PulseSourceMuteWatch::Refresh() {
    if (server_ == nullptr || stream_ == nullptr) {
        return;
    }
    const std::string source = stream_->SourceName();
    if (source.empty()) {
        return;
    }
    // A source the model does not know yet (just made) is told of with its next report.
    if (const std::optional<bool> muted = server_->Model().SourceMuted(source)) {
        muted_ = *muted;
    }
}
