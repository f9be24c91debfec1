#include "engine/PulseMonitorCapture.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

PulseMonitorCapture::~PulseMonitorCapture() {
    Close();
}

bool PulseMonitorCapture::Open(PulseContext& context, const PulseSourceInfo& source,
                               unsigned long framesPerBuffer, PulseCaptureStream::DeliverFn deliver,
                               void* user) {
    Close();
    if (!context.Get()) {
        return false;
    }
    context_ = &context;
    {
        PulseLock lock(context_->Loop());
        stream_ = std::make_unique<PulseCaptureStream>(*context_);
        target_ = source.name;
        stream_->SetMovedCallback(OnMoved, this);
        stream_->SetSkippedCallback(skipped_);
    }
    if (!stream_->Open(source, framesPerBuffer, deliver, user, kServerTimeoutMs, "System sound")) {
        Close();
        return false;
    }
    // Without the watch the capture still works; it only stays on this monitor. Other
    // watchers of the same connection (another capture, the session's model) keep theirs.
    PulseLock lock(context_->Loop());
    context_->AddEventWatch(PA_SUBSCRIPTION_MASK_SERVER, OnServerChanged, this);
    return true;
}

void PulseMonitorCapture::Start() {
    if (stream_) {
        stream_->Start(kServerTimeoutMs);
    }
}

void PulseMonitorCapture::Listen() {
    if (stream_) {
        stream_->Listen(kServerTimeoutMs);
    }
}

void PulseMonitorCapture::Stop() {
    if (stream_) {
        stream_->Stop(kServerTimeoutMs);
    }
}

void PulseMonitorCapture::Close() {
    if (context_) {
        // Holding the loop's lock, no callback of ours runs. With the questions still on
        // their way cancelled and the stream (with its callbacks) gone, none will run again.
        PulseLock lock(context_->Loop());
        pending_.CancelAll();
        if (stream_) {
            // The stream's delivery ends here; the connection stays for the other streams.
            stream_.reset();
        }
        target_.clear();
        context_->RemoveEventWatch(this);
    }
    stream_.reset();
    context_ = nullptr;
}

std::string PulseMonitorCapture::SourceName() {
    if (!stream_) {
        return {};
    }
    PulseLock lock(context_->Loop());
    return stream_->SourceName();
}

bool PulseMonitorCapture::Following() const {
    return stream_ && context_ && !stream_->IsLost();
}

void PulseMonitorCapture::OnMoved(void* user) {
    auto* self = static_cast<PulseMonitorCapture*>(user);
    if (!self->Following()) {
        return;
    }
    if (self->movedNotice_ != nullptr) {
        self->movedNotice_(self->movedNoticeUser_);
    }
    self->CheckTarget();
    if (self->stream_->SourceName() != self->target_) {
        // The server moved us (its sink went away): find the monitor we belong on.
        self->Retarget();
    }
}

void PulseMonitorCapture::OnServerChanged(void* user, pa_subscription_event_type_t, uint32_t) {
    static_cast<PulseMonitorCapture*>(user)->Retarget();
}

void PulseMonitorCapture::Retarget() {
    if (!Following()) {
        return;
    }
    pending_.Add(pa_context_get_server_info(context_->Get(), OnServerInfo, this));
}

void PulseMonitorCapture::OnServerInfo(pa_context* context, const pa_server_info* info,
                                       void* user) {
    auto* self = static_cast<PulseMonitorCapture*>(user);
    if (!self->Following()) {
        return;
    }
    if (!info || !info->default_sink_name || info->default_sink_name[0] == '\0') {
        // No output left whose sound could be captured.
        self->stream_->Disconnect();
        return;
    }
    self->pending_.Add(
        pa_context_get_sink_info_by_name(context, info->default_sink_name, OnSinkInfo, self));
}

void PulseMonitorCapture::OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol,
                                     void* user) {
    auto* self = static_cast<PulseMonitorCapture*>(user);
    if (eol < 0) {
        // The default sink vanished before we asked about it; a newer change follows.
        return;
    }
    if (eol > 0 || !info || !info->monitor_source_name || !self->Following()) {
        return;
    }
    self->target_ = info->monitor_source_name;
    if (self->stream_->SourceName() == self->target_) {
        self->CheckTarget();
        return;
    }
    self->stream_->SetMuted(true);
    const uint32_t index = self->stream_->Index();
    pa_operation* operation = index == PA_INVALID_INDEX
                                  ? nullptr
                                  : pa_context_move_source_output_by_name(
                                        context, index, self->target_.c_str(), OnMoveDone, self);
    if (!self->pending_.Add(operation)) {
        self->stream_->Disconnect();
    }
}

void PulseMonitorCapture::OnMoveDone(pa_context*, int success, void* user) {
    auto* self = static_cast<PulseMonitorCapture*>(user);
    if (!self->Following()) {
        return;
    }
    if (!success) {
        self->stream_->Disconnect();
        return;
    }
    self->CheckTarget();
}

void PulseMonitorCapture::CheckTarget() {
    stream_->SetMuted(stream_->SourceName() != target_);
}
