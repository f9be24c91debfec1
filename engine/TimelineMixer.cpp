#include "engine/TimelineMixer.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavutil/samplefmt.h>
}

void TimelineMixer::Prepare(RecordSource source, int sampleRate, int channels,
                            const CallCleanupOptions& cleanup, bool loopbackFound,
                            bool deviceReadsReference) {
    source_ = source;
    rate_ = sampleRate;
    // The lanes of this recording's sources, looked up once for the worker's every pass.
    recordedLaneCount_ = 0;
    for (const CaptureLane lane : {CaptureLane::Microphone, CaptureLane::System}) {
        if (CaptureContext::Records(source, lane)) {
            recordedLanes_[recordedLaneCount_++] = &context_.Lane(lane);
        }
    }
    CallCleanupOptions options = cleanup;
    const bool micRecorded = CaptureContext::Records(source, CaptureLane::Microphone);
    const bool systemRecorded = CaptureContext::Records(source, CaptureLane::System);
    // The microphone recorded alone still has the system sound as its echo reference, when the
    // system sound's device exists.
    if (micRecorded && !systemRecorded && !loopbackFound) {
        options.echoCancel = false;
    }
    // The echo is taken out of the microphone as captured, before its lane (CaptureEchoStage);
    // the rest of the clean-up works here, on the time line.
    echoCancel_ = micRecorded && options.echoCancel;
    options.echoCancel = false;
    if (!cleanup_.Prepare(options, sampleRate, channels, micRecorded, systemRecorded)) {
        cleanup_.Release(); // the recording goes on as captured
    }
    // The echo reference is the whole system sound. A device side that reads it on a stream of
    // its own feeds the reference lane where the system lane does not hold it (chosen
    // applications, or the microphone recorded alone); another captures the system lane for it.
    context_.wantsReference = echoCancel_ && deviceReadsReference;
    referenceOnly_ = echoCancel_ && !systemRecorded && !context_.wantsReference;
}

bool TimelineMixer::Build(const AVChannelLayout& layout, AVSampleFormat format, int frameSize,
                          bool stereoSplit, ISideSpans* sides) {
    sides_ = sides;
    const bool sidesLevelled =
        cleanup_.MicrophoneLeveller() != nullptr && cleanup_.SystemLeveller() != nullptr;
    return graph_.BuildMixGraph(rate_, layout, format, frameSize, stereoSplit, sidesLevelled);
}

bool TimelineMixer::AllocateFrames() {
    microphone_.reset(av_frame_alloc());
    system_.reset(av_frame_alloc());
    mixed_.reset(av_frame_alloc());
    return microphone_ && system_ && mixed_;
}

void TimelineMixer::ChooseReference() {
    referenceLane_ = nullptr;
    if (context_.wantsReference && context_.reference.channels.load() > 0) {
        referenceLane_ = &context_.reference;
    } else if (echoCancel_ &&
               (referenceOnly_ || CaptureContext::Records(source_, CaptureLane::System))) {
        referenceLane_ = &context_.system;
    }
    // The microphone's stream is open and has handed over nothing yet: the echo stage starts
    // for its format.
    if (referenceLane_ != nullptr && context_.microphone.converter.InputRate() > 0 &&
        context_.ArmEchoStage()) {
        context_.echoReferenceOnly.store(referenceLane_ == &context_.reference ||
                                         !CaptureContext::Records(source_, CaptureLane::System));
        context_.echoReference.store(referenceLane_);
    } else {
        referenceLane_ = nullptr;
    }
}

void TimelineMixer::Begin() {
    graphPts_ = 0;
    mixedSamples_ = 0;
    mixPosition_ = 0;
}

void TimelineMixer::Release() {
    cleanup_.Release();
    referenceOnly_ = false;
    referenceLane_ = nullptr;
    context_.wantsReference = false;
    context_.echoReference.store(nullptr);
    context_.echoReferenceOnly.store(false);
    context_.echoStage.Release();
    echoCancel_ = false;
    graph_.Release();
    sides_ = nullptr;
    microphone_.reset();
    system_.reset();
    mixed_.reset();
}

bool TimelineMixer::KeepsTime() const {
    for (const CaptureLaneState* lane : RecordedLanes()) {
        if (lane->fifo.KeepsTime()) {
            return true;
        }
    }
    return false;
}

void TimelineMixer::DropFrom(int64_t position) {
    for (CaptureLaneState* lane : RecordedLanes()) {
        lane->fifo.DropFrom(position);
    }
}

void TimelineMixer::RestartLanes() {
    for (CaptureLaneState* lane : RecordedLanes()) {
        lane->fifo.Restart();
    }
}

int64_t TimelineMixer::HoldBackFrames(const SampleFifo& fifo) const {
    const int64_t rate = rate_;
    if (!fifo.Delivered()) {
        return kMaxHoldBackMs * rate / 1000;
    }
    const int64_t late = fifo.Lateness() + kHoldBackMarginMs * rate / 1000;
    return std::clamp(late, kHoldBackMs * rate / 1000, kMaxHoldBackMs * rate / 1000);
}

int64_t TimelineMixer::HoldBackWindow() const {
    int64_t window = 0;
    for (const CaptureLaneState* lane : RecordedLanes()) {
        window = std::max(window, HoldBackFrames(lane->fifo));
    }
    return window;
}

int64_t TimelineMixer::MixableEnd(int64_t now) const {
    int64_t end = INT64_MAX;
    for (const CaptureLaneState* lane : RecordedLanes()) {
        const SampleFifo* fifo = &lane->fifo;
        int64_t sourceEnd = fifo->EndPosition();
        // A source that keeps time had its chance to deliver the span behind its window.
        const int64_t heldBack = now - HoldBackFrames(*fifo);
        if (fifo->KeepsTime() && sourceEnd < heldBack) {
            sourceEnd = heldBack;
        }
        end = sourceEnd < end ? sourceEnd : end;
    }
    return end;
}

int64_t TimelineMixer::DeliveredEnd() const {
    int64_t end = mixPosition_;
    for (const CaptureLaneState* lane : RecordedLanes()) {
        end = std::max(end, lane->fifo.EndPosition());
    }
    return end;
}

bool TimelineMixer::PrepareFrame(AVFrame* frame, int frames) const {
    av_frame_unref(frame);
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = rate_;
    frame->nb_samples = frames;
    frame->time_base = AVRational{1, rate_};
    return av_channel_layout_copy(&frame->ch_layout, &context_.system.converter.OutputLayout()) >=
               0 &&
           av_frame_get_buffer(frame, 0) >= 0;
}

void TimelineMixer::Fill(int frames) {
    if (!PrepareFrame(microphone_.get(), frames) || !PrepareFrame(system_.get(), frames)) {
        return;
    }
    // Each side's span from its lane when the recording records it, else silence.
    const size_t samples = static_cast<size_t>(frames) * microphone_->ch_layout.nb_channels;
    auto* microphone = reinterpret_cast<int16_t*>(microphone_->data[0]);
    auto* system = reinterpret_cast<int16_t*>(system_->data[0]);
    const bool micRecorded = CaptureContext::Records(source_, CaptureLane::Microphone);
    const bool systemRecorded = CaptureContext::Records(source_, CaptureLane::System);
    if (micRecorded) {
        context_.microphone.fifo.ReadSpan(microphone, frames, mixPosition_);
    } else {
        std::fill(microphone, microphone + samples, int16_t{0});
    }
    if (systemRecorded) {
        context_.system.fifo.ReadSpan(system, frames, mixPosition_);
    } else {
        std::fill(system, system + samples, int16_t{0});
    }
    if (cleanup_.Active()) {
        cleanup_.Process(micRecorded ? microphone : nullptr, systemRecorded ? system : nullptr,
                         frames);
    }
    mixPosition_ += frames;
    Push(frames);
}

void TimelineMixer::FlushCleanup() {
    const int frames = cleanup_.HeldFrames();
    if (frames <= 0 || !PrepareFrame(microphone_.get(), frames) ||
        !PrepareFrame(system_.get(), frames)) {
        return;
    }
    const size_t samples = static_cast<size_t>(frames) * microphone_->ch_layout.nb_channels;
    auto* microphone = reinterpret_cast<int16_t*>(microphone_->data[0]);
    auto* system = reinterpret_cast<int16_t*>(system_->data[0]);
    std::fill(microphone, microphone + samples, int16_t{0});
    std::fill(system, system + samples, int16_t{0});
    cleanup_.Flush(CaptureContext::Records(source_, CaptureLane::Microphone) ? microphone : nullptr,
                   CaptureContext::Records(source_, CaptureLane::System) ? system : nullptr);
    Push(frames);
}

void TimelineMixer::Push(int frames) {
    microphone_->pts = graphPts_;
    system_->pts = graphPts_;
    graphPts_ += frames;
    if (sides_ != nullptr) {
        // Each side's track gets the very span the mixer gets from it.
        sides_->PushSides(microphone_.get(), system_.get());
    }
    // The mixer's first input is the system sound, or the microphone recorded alone; its
    // second the microphone when both are recorded, else silence.
    if (source_ == RecordSource::Microphone) {
        graph_.Push(microphone_.get(), system_.get());
    } else {
        graph_.Push(system_.get(), microphone_.get());
    }
}

void TimelineMixer::End() {
    graph_.PushEnd();
    if (sides_ != nullptr) {
        sides_->EndSides();
    }
}

AVFrame* TimelineMixer::Pull() {
    av_frame_unref(mixed_.get());
    if (graph_.Pull(mixed_.get()) != 1) {
        return nullptr;
    }
    mixedSamples_ += mixed_->nb_samples;
    return mixed_.get();
}
