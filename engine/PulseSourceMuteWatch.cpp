#include "engine/PulseSourceMuteWatch.h"

PulseSourceMuteWatch::~PulseSourceMuteWatch() {
    Detach();
}

void PulseSourceMuteWatch::Attach(PulseContext& context, PulseCaptureStream& stream) {
    Detach();
    if (!context.Get()) {
        return;
    }
    PulseLock lock(context.Loop());
    context_ = &context;
    stream_ = &stream;
    WatchSources();
    Refresh();
}

void PulseSourceMuteWatch::Detach() {
    if (context_ != nullptr) {
        // Holding the loop's lock no callback of ours runs; with the questions cancelled none
        // will.
        PulseLock lock(context_->Loop());
        UnwatchSources();
        pending_.CancelAll();
        stream_ = nullptr;
        context_ = nullptr;
    }
    muted_ = false;
}

void PulseSourceMuteWatch::Refresh() {
    if (context_ == nullptr || stream_ == nullptr) {
        return;
    }
    const std::string source = stream_->SourceName();
    if (source.empty()) {
        return;
    }
    pending_.Add(
        pa_context_get_source_info_by_name(context_->Get(), source.c_str(), OnSourceInfo, this));
}

void PulseSourceMuteWatch::WatchSources() {
    context_->AddEventWatch(PA_SUBSCRIPTION_MASK_SOURCE, OnSourceEvent, this);
}

void PulseSourceMuteWatch::UnwatchSources() {
    context_->RemoveEventWatch(this);
}

void PulseSourceMuteWatch::OnSourceEvent(void* user, pa_subscription_event_type_t, uint32_t) {
    static_cast<PulseSourceMuteWatch*>(user)->Refresh();
}

void PulseSourceMuteWatch::OnSourceInfo(pa_context*, const pa_source_info* info, int eol,
                                        void* user) {
    if (eol != 0 || info == nullptr) {
        return;
    }
    auto* self = static_cast<PulseSourceMuteWatch*>(user);
    // An answer about a source the stream has left since is not the stream's.
    if (self->stream_ == nullptr || info->name == nullptr ||
        self->stream_->SourceName() != info->name) {
        return;
    }
    self->muted_ = info->mute != 0;
}
