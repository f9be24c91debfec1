#include "engine/Record.h"

#include "common/TextHelpers.h"
#include "engine/DiskSpace.h"
#include "engine/MonotonicClock.h"
#include "engine/Mp4Remux.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {
// Fewest frames mixed in one pass of the worker.
constexpr int kMinPassFrames = 1024;
// How long the worker waits for the later source before it mixes a span without it: the
// span then holds silence for that source. Long enough for a sound server that hands the
// monitor of a sink out in bursts, short enough that a killed recording loses little. A
// source whose blocks arrive later than that (a bursty server) gets a longer window, as long
// as its latest block was late plus a margin, up to kMaxHoldBackMs: each second of window
// costs a second of audio held in its FIFO (192 KB at 48 kHz stereo) and a second more that
// a killed recording loses. A source that has delivered nothing yet gets the longest window:
// its first burst may be its latest.
constexpr int64_t kHoldBackMs = 1000;
constexpr int64_t kHoldBackMarginMs = 250;
constexpr int64_t kMaxHoldBackMs = 5000;
// Longest single sleep of the worker (bounds what a notification slipping in just before the
// sleep can cost).
constexpr auto kLongestWait = std::chrono::milliseconds(250);
} // namespace

Record::Record() {
    // A file that reaches the file-size limit ends its recording; it must not end the program.
    IgnoreFileSizeSignal();
}

Record::~Record() {
    Stop();
    JoinWorker();
}

void Record::SetCaptureDevices(ICaptureDevices* devices) {
    std::lock_guard<std::mutex> guard(deviceLock_);
    devices_ = devices;
}

void Record::SetListener(IRecordListener* listener) {
    listener_.store(listener);
}

void Record::SetMicGain(int sliderPosition) {
    context_.microphone.gain = GainForSlider(sliderPosition);
}

void Record::SetSystemGain(int sliderPosition) {
    context_.system.gain = GainForSlider(sliderPosition);
}

void Record::SetClock(const ICaptureClock* clock) {
    clock_.store(clock);
}

const ICaptureClock& Record::Clock() const {
    const ICaptureClock* clock = clock_.load();
    return clock != nullptr ? *clock : MonotonicClock::Instance();
}

void Record::ArmAutoStop(double seconds) {
    autoStopSeconds_ = seconds;
    autoStopArmed_ = true;
}

StartResult Record::CheckDevices(const FoundDevices& found) const {
    switch (activeParams_.source) {
    case RecordSource::Microphone:
        return found.microphone ? StartResult::Ok : StartResult::NoMicrophone;
    case RecordSource::SystemSound:
        return found.loopback ? StartResult::Ok : StartResult::NoSpeaker;
    case RecordSource::Both:
        // Name the device that is really missing.
        if (!found.microphone) {
            return StartResult::NoMicrophone;
        }
        return found.loopback ? StartResult::Ok : StartResult::NoSpeaker;
    }
    return StartResult::NoMicrophone;
}

StartResult Record::Start(const RecordingPlan& plan) {
    if (opened_ || recording_) {
        return StartResult::OutputFailed; // a recording is already under way
    }
    JoinWorker(); // the worker of a recording that ended by itself
    activeParams_ = plan.params;
    capture_.source = plan.params.source;
    capture_.microphoneSource = plan.microphoneSource;
    capture_.captureApps = plan.captureApps;
    outputs_.Configure(activeParams_, plan.split, plan.splitMinutes * 60.0);
    context_.source = activeParams_.source;
    // The lanes of this recording's sources, looked up once for the worker's every pass.
    recordedLaneCount_ = 0;
    for (const CaptureLane lane : {CaptureLane::Microphone, CaptureLane::System}) {
        if (CaptureContext::Records(activeParams_.source, lane)) {
            recordedLanes_[recordedLaneCount_++] = &context_.Lane(lane);
        }
    }

    const std::wstring path = outputs_.FirstPath();
    // The temporary copy of an earlier recording's remux that the program did not live to
    // finish would stay in the folder for good otherwise.
    const std::filesystem::path folder = std::filesystem::path(WideToUtf8(path)).parent_path();
    RemoveStaleRemuxFiles(folder.empty() ? std::string(".") : folder.string());
    if (outputs_.Open(path) != StartResult::Ok) {
        return StartResult::OutputFailed;
    }
    FoundDevices found;
    bool readsReference = false;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (devices_ != nullptr) {
            found = devices_->Discover(capture_);
            readsReference = devices_->ReadsReference();
        }
    }
    const StartResult devicesFound = CheckDevices(found);
    if (devicesFound != StartResult::Ok) {
        outputs_.Discard();
        return devicesFound;
    }
    CallCleanupOptions cleanupOptions;
    cleanupOptions.echoCancel = activeParams_.echoCancel;
    cleanupOptions.levelSides = activeParams_.levelSides;
    cleanupOptions.noiseReduce = activeParams_.noiseReduce;
    const bool micRecorded = CaptureContext::Records(activeParams_.source, CaptureLane::Microphone);
    const bool systemRecorded = CaptureContext::Records(activeParams_.source, CaptureLane::System);
    // The microphone recorded alone still has the system sound as its echo reference, when the
    // system sound's device exists.
    if (micRecorded && !systemRecorded && !found.loopback) {
        cleanupOptions.echoCancel = false;
    }
    if (!cleanup_.Prepare(cleanupOptions, outputs_.SampleRate(),
                          outputs_.ChannelLayout().nb_channels, micRecorded, systemRecorded)) {
        cleanup_.Release(); // the recording goes on as captured
    }
    // The echo reference is the whole system sound. A device side that reads it on a stream of
    // its own feeds the reference lane where the system lane does not hold it (chosen
    // applications, or the microphone recorded alone); another captures the system lane for it.
    context_.wantsReference = cleanup_.WantsReference() && readsReference;
    referenceOnly_ = cleanup_.WantsReference() && !systemRecorded && !context_.wantsReference;
    const bool stereoSplit =
        activeParams_.stereoSplit && activeParams_.source == RecordSource::Both;
    if (!context_.PrepareBuffers(outputs_.ChannelLayout(), outputs_.SampleRate()) ||
        !mixer_.BuildMixGraph(outputs_.SampleRate(), outputs_.ChannelLayout(),
                              outputs_.SampleFormat(), outputs_.FrameSize(), stereoSplit) ||
        !outputs_.BuildTracks()) {
        ReleaseRecording();
        outputs_.Discard();
        return StartResult::OutputFailed;
    }
    outputs_.RememberEncoder();
    opened_ = true;
    return StartResult::Ok;
}

bool Record::StartCapture() {
    if (!opened_ || recording_) {
        return false;
    }
    in0_.reset(av_frame_alloc());
    in1_.reset(av_frame_alloc());
    mixed_.reset(av_frame_alloc());
    bool streamsOpen = false;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (in0_ && in1_ && mixed_ && devices_ != nullptr) {
            // For the echo reference the system sound is captured too, never written.
            capture_.source = referenceOnly_ ? RecordSource::Both : activeParams_.source;
            streamsOpen = devices_->Open(capture_, context_);
            if (!streamsOpen) {
                devices_->Close();
            }
        }
    }
    if (!streamsOpen) {
        ReleaseRecording();
        outputs_.Discard();
        opened_ = false;
        return false;
    }
    // The lane the echo canceller's reference is read from; none when the device side could
    // not open the reference stream (the recording goes on, its echo kept).
    referenceLane_ = nullptr;
    if (context_.wantsReference && context_.reference.channels.load() > 0) {
        referenceLane_ = &context_.reference;
    } else if (cleanup_.WantsReference() &&
               (referenceOnly_ ||
                CaptureContext::Records(activeParams_.source, CaptureLane::System))) {
        referenceLane_ = &context_.system;
    }
    context_.totalSeconds = 0.0;
    graphPts_ = 0;
    mixedSamples_ = 0;
    mixPosition_ = 0;
    // The file begins when capture is started: the time line's origin.
    context_.clock = &Clock();
    context_.timeline.Begin(Clock().NowNs(), outputs_.SampleRate());
    ending_ = false;
    paused_ = false;
    context_.state = RecordState::Running;
    recording_ = true;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        devices_->Start();
    }
    worker_ = std::thread(&Record::WorkerLoop, this);
    return true;
}

void Record::Pause() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (recording_ && !ending_ && !paused_ && devices_ != nullptr) {
        devices_->Stop();
        // The time line stands still from here until Resume. What a source handed out ahead
        // of its time (a sink's monitor does) belongs to the paused span: it is dropped.
        const int64_t nowNs = Clock().NowNs();
        context_.timeline.Pause(nowNs);
        const int64_t pausedAt = context_.timeline.PositionAt(nowNs);
        for (CaptureLaneState* lane : RecordedLanes()) {
            lane->fifo.DropFrom(pausedAt);
        }
        if (CaptureLaneState* reference = ReferenceApart()) {
            reference->fifo.DropFrom(pausedAt);
        }
        paused_ = true;
    }
}

void Record::Resume() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (recording_ && !ending_ && paused_ && devices_ != nullptr) {
        context_.timeline.Resume(Clock().NowNs());
        // The restarted streams land where their first blocks were captured.
        for (CaptureLaneState* lane : RecordedLanes()) {
            lane->fifo.Restart();
        }
        if (CaptureLaneState* reference = ReferenceApart()) {
            reference->fifo.Restart();
        }
        devices_->Start();
        paused_ = false;
    }
    context_.workerWake.Notify();
}

void Record::Stop() {
    if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) {
        return; // called from a listener on the worker: the worker ends the recording itself
    }
    if (!recording_) {
        if (opened_) {
            // Opened but never captured: nothing was recorded.
            ReleaseRecording();
            outputs_.Discard();
            opened_ = false;
        }
        JoinWorker();
        return;
    }
    if (ending_.exchange(true)) {
        JoinWorker(); // the worker is ending the recording; wait until it has announced it
        return;
    }
    // Where the clock stands now is where the file ends (for sources that keep time).
    stopPosition_ = context_.timeline.PositionAt(Clock().NowNs());
    // Stop the streams first, so everything captured is in the FIFOs before the drain,
    // including what the resamplers still hold.
    StopDevices();
    context_.FlushConverters();
    context_.state = RecordState::Stopping;
    context_.workerWake.Notify();
    JoinWorker();
    Teardown(EndReason::Stopped);
}

void Record::StopDevices() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (devices_ != nullptr) {
        devices_->Stop();
    }
}

void Record::JoinWorker() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
    }
}

bool Record::FinishAndAnnounce() {
    if (!outputs_.IsOpen()) {
        return true;
    }
    const std::wstring path = outputs_.CurrentPath();
    const double seconds = outputs_.FileSeconds();
    const bool written = outputs_.Finish();
    // The list learns of the mix only; its track files go with it by their names.
    if (IRecordListener* listener = Listener()) {
        listener->OnFileFinished(path, seconds);
    }
    return written;
}

Record::PassOutcome Record::Split() {
    if (!FinishAndAnnounce()) {
        return PassOutcome::WriteFailed;
    }
    std::wstring failed;
    if (outputs_.OpenNextPart(failed) != StartResult::Ok) {
        failedPath_ = failed;
        return PassOutcome::SplitFailed;
    }
    return PassOutcome::Continue;
}

bool Record::PrepareInputFrame(AVFrame* frame, int frames) const {
    av_frame_unref(frame);
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = outputs_.SampleRate();
    frame->nb_samples = frames;
    frame->time_base = AVRational{1, outputs_.SampleRate()};
    return av_channel_layout_copy(&frame->ch_layout, &context_.system.converter.OutputLayout()) >=
               0 &&
           av_frame_get_buffer(frame, 0) >= 0;
}

void Record::FillInputs(int frames) {
    if (!PrepareInputFrame(in0_.get(), frames) || !PrepareInputFrame(in1_.get(), frames)) {
        return;
    }
    // Mixer input "in0" carries the system lane, or the microphone lane when the microphone
    // is recorded alone; "in1" the microphone lane when both are recorded, else silence.
    auto* in0 = reinterpret_cast<int16_t*>(in0_->data[0]);
    auto* in1 = reinterpret_cast<int16_t*>(in1_->data[0]);
    const RecordSource source = activeParams_.source;
    CaptureLaneState& first =
        source == RecordSource::Microphone ? context_.microphone : context_.system;
    first.fifo.ReadSpan(in0, frames, mixPosition_);
    if (source == RecordSource::Both) {
        context_.microphone.fifo.ReadSpan(in1, frames, mixPosition_);
    } else {
        std::fill(in1, in1 + static_cast<size_t>(frames) * in1_->ch_layout.nb_channels, int16_t{0});
    }
    if (cleanup_.Active()) {
        int16_t* microphone = nullptr;
        int16_t* system = nullptr;
        if (source == RecordSource::Both) {
            microphone = in1;
            system = in0;
        } else if (source == RecordSource::Microphone) {
            microphone = in0;
        } else {
            system = in0;
        }
        const int16_t* reference = nullptr;
        if (CaptureLaneState* lane = ReferenceApart()) {
            // The reference lane's span for the echo canceller; it is not written anywhere.
            reference_.resize(static_cast<size_t>(frames) * in0_->ch_layout.nb_channels);
            lane->fifo.ReadSpan(reference_.data(), frames, mixPosition_);
            reference = reference_.data();
        }
        cleanup_.Process(microphone, system, frames, reference);
    }
    mixPosition_ += frames;
    PushInputs(frames);
}

void Record::PushInputs(int frames) {
    in0_->pts = graphPts_;
    in1_->pts = graphPts_;
    graphPts_ += frames;
    if (outputs_.TracksActive()) {
        // Each side's track gets the very span the mixer gets from it.
        outputs_.PushSides(in1_.get(), in0_.get());
    }
    mixer_.Push(in0_.get(), in1_.get());
}

void Record::FlushCleanup() {
    const int frames = cleanup_.HeldFrames();
    if (frames <= 0 || !PrepareInputFrame(in0_.get(), frames) ||
        !PrepareInputFrame(in1_.get(), frames)) {
        return;
    }
    auto* in0 = reinterpret_cast<int16_t*>(in0_->data[0]);
    auto* in1 = reinterpret_cast<int16_t*>(in1_->data[0]);
    std::fill(in1, in1 + static_cast<size_t>(frames) * in1_->ch_layout.nb_channels, int16_t{0});
    const RecordSource source = activeParams_.source;
    if (source == RecordSource::Both) {
        cleanup_.Flush(in1, in0);
    } else if (source == RecordSource::Microphone) {
        cleanup_.Flush(in0, nullptr);
    } else {
        cleanup_.Flush(nullptr, in0);
    }
    PushInputs(frames);
}

bool Record::KeepsTime() const {
    for (const CaptureLaneState* lane : RecordedLanes()) {
        if (lane->fifo.KeepsTime()) {
            return true;
        }
    }
    return false;
}

int64_t Record::AutoStopPosition() const {
    return static_cast<int64_t>(autoStopSeconds_.load() * outputs_.SampleRate() + 0.5);
}

bool Record::AutoStopReached() const {
    if (!autoStopArmed_.load()) {
        return false;
    }
    // Sources that keep time follow the clock: the recording ends when the clock reaches the
    // limit, whatever the sources delivered. Otherwise the encoded audio counts.
    if (KeepsTime() && context_.timeline.PositionAt(Clock().NowNs()) >= AutoStopPosition()) {
        return true;
    }
    return context_.totalSeconds.load() >= autoStopSeconds_.load();
}

double Record::TotalSeconds() const {
    // While sources that keep time are recorded, the elapsed time is the clock's (paused
    // spans left out), not the audio encoded so far, which lags it by the hold-back window.
    const int rate = context_.timeline.Rate();
    if (recording_.load() && rate > 0 && KeepsTime()) {
        return static_cast<double>(context_.timeline.PositionAt(Clock().NowNs())) / rate;
    }
    return context_.totalSeconds.load();
}

Record::PassOutcome Record::EncodeMixed(bool recording) {
    for (;;) {
        if (recording && AutoStopReached()) {
            return PassOutcome::Continue; // the loop ends the recording
        }
        if (mixer_.Pull(mixed_.get()) != 1) {
            return PassOutcome::Continue;
        }
        mixedSamples_ += mixed_->nb_samples;
        double seconds = 0.0;
        const bool written = outputs_.Encode(mixed_.get(), mixedSamples_, seconds);
        context_.totalSeconds = context_.totalSeconds.load() + seconds;
        av_frame_unref(mixed_.get());
        if (!recording) {
            continue; // draining: no disk check, no split
        }
        if (!written) {
            // FFmpeg writes nothing more to a file after its first failed write.
            return PassOutcome::WriteFailed;
        }
        // A file ends at the first frame that reaches the interval.
        if (outputs_.SplitDue()) {
            const PassOutcome split = Split();
            if (split != PassOutcome::Continue) {
                return split;
            }
        }
    }
}

void Record::WorkerLoop() {
    // Frames mixed per pass: the encoder's frame, but not fewer than kMinPassFrames, so an
    // encoder with tiny frames does not pay the mixer's cost per frame. The mixer's sink cuts
    // the mix into the encoder's frames.
    const int frameSize = outputs_.FrameSize();
    const int passFrames = frameSize > kMinPassFrames ? frameSize : kMinPassFrames;
    while (context_.state.load() != RecordState::Stopping) {
        if (AutoStopReached()) {
            if (EndAtAutoStop()) {
                return;
            }
            WaitForStopRequest();
            break;
        }
        const uint64_t seen = context_.workerWake.Sequence();
        if (MixableEnd() - mixPosition_ >= passFrames) {
            FillInputs(passFrames);
            const PassOutcome outcome = EncodeMixed(true);
            if (outcome != PassOutcome::Continue) {
                if (EndFromWorker(outcome == PassOutcome::WriteFailed ? EndForWriteError()
                                                                      : EndReason::OutputFailed)) {
                    return;
                }
                WaitForStopRequest();
                break;
            }
        } else {
            WaitForWork(seen, passFrames);
        }
    }
    Drain();
    context_.state = RecordState::Drained;
}

int64_t Record::HoldBackFrames(const SampleFifo& fifo) const {
    const int64_t rate = outputs_.SampleRate();
    if (!fifo.Delivered()) {
        return kMaxHoldBackMs * rate / 1000;
    }
    const int64_t late = fifo.Lateness() + kHoldBackMarginMs * rate / 1000;
    return std::clamp(late, kHoldBackMs * rate / 1000, kMaxHoldBackMs * rate / 1000);
}

int64_t Record::MixableEnd() const {
    const int64_t now = context_.timeline.PositionAt(Clock().NowNs());
    int64_t end = INT64_MAX;
    // The echo reference is waited for like a recorded source: a span mixed before it arrived
    // would be cleaned without it.
    std::array<const CaptureLaneState*, 3> lanes{};
    size_t count = 0;
    for (const CaptureLaneState* lane : RecordedLanes()) {
        lanes[count++] = lane;
    }
    if (CaptureLaneState* reference = ReferenceApart()) {
        lanes[count++] = reference;
    }
    for (size_t i = 0; i < count; ++i) {
        const SampleFifo* fifo = &lanes[i]->fifo;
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

void Record::WaitForWork(uint64_t seen, int passFrames) {
    auto wait = std::chrono::nanoseconds(kLongestWait);
    if (!context_.timeline.Paused() && KeepsTime()) {
        // When the hold-back window lets the next pass go without the later source.
        int64_t window = 0;
        for (const CaptureLaneState* lane : RecordedLanes()) {
            window = std::max(window, HoldBackFrames(lane->fifo));
        }
        int64_t due = context_.timeline.TimeOf(mixPosition_ + passFrames + window);
        // An automatic stop is due on the clock, too.
        if (autoStopArmed_.load() && KeepsTime()) {
            due = std::min(due, context_.timeline.TimeOf(AutoStopPosition()));
        }
        const auto untilDue = std::chrono::nanoseconds(due - Clock().NowNs());
        if (untilDue < wait) {
            wait = untilDue > std::chrono::nanoseconds(0) ? untilDue : std::chrono::nanoseconds(0);
        }
    }
    if (context_.state.load() == RecordState::Stopping) {
        return;
    }
    context_.workerWake.WaitAfter(seen, wait);
}

Record::EndReason Record::EndForWriteError() {
    writeFailure_ = WriteFailureFor(outputs_.WriteError());
    if (writeFailure_ == WriteFailure::DiskFull ||
        (writeFailure_ == WriteFailure::Other && DiskNearlyFull(activeParams_.outputPath))) {
        return EndReason::DiskFull;
    }
    return EndReason::WriteFailed;
}

void Record::WaitForStopRequest() {
    for (;;) {
        const uint64_t seen = context_.workerWake.Sequence();
        if (context_.state.load() == RecordState::Stopping) {
            return;
        }
        context_.workerWake.WaitAfter(seen, kLongestWait);
    }
}

void Record::Drain() {
    // Sources that keep time: the file ends where the clock stood when the stop was asked
    // for; what a source handed out ahead of that (a sink's monitor does) was not heard during
    // the recording. Otherwise everything either source delivered is written.
    int64_t end = mixPosition_;
    for (const CaptureLaneState* lane : RecordedLanes()) {
        end = std::max(end, lane->fifo.EndPosition());
    }
    MixUpTo(KeepsTime() ? stopPosition_ : end);
}

void Record::MixUpTo(int64_t end) {
    // Silence where a source has nothing.
    const int frameSize = outputs_.FrameSize();
    for (;;) {
        const int64_t left = end - mixPosition_;
        if (left < 1) {
            break;
        }
        FillInputs(left < frameSize ? static_cast<int>(left) : frameSize);
        EncodeMixed(false);
    }
    // The clean-up's last block, still held back.
    FlushCleanup();
    EncodeMixed(false);
    // The mixer hands out the last, shorter frame once its inputs have ended.
    mixer_.PushEnd();
    if (outputs_.TracksActive()) {
        outputs_.EndSides();
    }
    EncodeMixed(false);
}

bool Record::EndAtAutoStop() {
    if (!KeepsTime()) {
        // The encoded audio reached the limit; what is still in the FIFOs is dropped.
        return EndFromWorker(EndReason::AutoStop);
    }
    if (ending_.exchange(true)) {
        return false;
    }
    // The file ends exactly at the limit on the clock: everything captured up to there is
    // mixed (silence where a source delivered nothing), whatever lies after it is dropped.
    StopDevices();
    context_.FlushConverters();
    context_.state = RecordState::Drained;
    MixUpTo(AutoStopPosition());
    Teardown(EndReason::AutoStop);
    return true;
}

bool Record::EndFromWorker(EndReason reason) {
    if (ending_.exchange(true)) {
        return false;
    }
    context_.state = RecordState::Drained;
    StopDevices();
    Teardown(reason);
    return true;
}

void Record::ReleaseRecording() {
    cleanup_.Release();
    referenceOnly_ = false;
    referenceLane_ = nullptr;
    context_.wantsReference = false;
    mixer_.Release();
    outputs_.ReleaseTracks();
    context_.ReleaseBuffers();
    in0_.reset();
    in1_.reset();
    mixed_.reset();
}

void Record::Teardown(EndReason reason) {
    if (!FinishAndAnnounce() && (reason == EndReason::Stopped || reason == EndReason::AutoStop)) {
        reason = EndForWriteError();
    }
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (devices_ != nullptr) {
            devices_->Close();
        }
    }
    ReleaseRecording();
    outputs_.EndRecording();
    autoStopSeconds_ = 0.0;
    const bool armed = autoStopArmed_.exchange(false);
    const std::wstring failedPath = failedPath_;
    failedPath_.clear();
    context_.state = RecordState::Idle;
    paused_ = false;
    opened_ = false;
    recording_ = false;
    IRecordListener* listener = Listener();
    if (listener == nullptr) {
        return;
    }
    listener->OnRecordEnded(armed);
    if (reason == EndReason::DiskFull) {
        listener->OnDiskFull();
    } else if (reason == EndReason::WriteFailed) {
        listener->OnWriteFailed(writeFailure_);
    }
    if (!failedPath.empty()) {
        listener->OnOutputFailed(failedPath);
    }
}
