#include "engine/Record.h"

#include "common/TextHelpers.h"
#include "engine/DiskSpace.h"
#include "engine/MonotonicClock.h"
#include "engine/Mp4Remux.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {
// Fewest frames mixed in one pass of the worker.
constexpr int kMinPassFrames = 1024;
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
    switch (params_.source) {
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

bool Record::Warm(const RecordingPlan& plan) {
    CaptureRequest request;
    request.source = plan.params.source;
    request.microphoneSource = plan.microphoneSource;
    request.captureApps = plan.captureApps;
    std::lock_guard<std::mutex> guard(deviceLock_);
    return devices_ != nullptr && devices_->Warm(request);
}

void Record::Cool() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (devices_ != nullptr) {
        devices_->Cool();
    }
}

CaptureLevels Record::TakeLevelsAhead() {
    CaptureLevels levels;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (devices_ != nullptr) {
            levels = devices_->TakeLevelsAhead();
        }
    }
    const auto afterGain = [](int32_t peak, int32_t gain) {
        return static_cast<int32_t>(
            std::min<int64_t>(32767, static_cast<int64_t>(peak) * gain / kUnityGain));
    };
    levels.microphone = afterGain(levels.microphone, context_.microphone.gain.load());
    levels.systemSound = afterGain(levels.systemSound, context_.system.gain.load());
    return levels;
}

StartResult Record::Start(const RecordingPlan& plan) {
    if (opened_ || recording_) {
        return StartResult::OutputFailed; // a recording is already under way
    }
    JoinWorker(); // the worker of a recording that ended by itself
    params_ = plan.params;
    capture_.source = plan.params.source;
    capture_.microphoneSource = plan.microphoneSource;
    capture_.captureApps = plan.captureApps;
    outputs_.Configure(params_, plan.split, plan.splitMinutes * 60.0);
    context_.source = params_.source;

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
    cleanupOptions.echoCancel = params_.echoCancel;
    cleanupOptions.levelSides = params_.levelSides;
    cleanupOptions.noiseReduce = params_.noiseReduce;
    mixer_.Prepare(params_.source, outputs_.SampleRate(), outputs_.ChannelLayout().nb_channels,
                   cleanupOptions, found.loopback, readsReference);
    const bool stereoSplit = params_.stereoSplit && params_.source == RecordSource::Both;
    if (!context_.PrepareBuffers(outputs_.ChannelLayout(), outputs_.SampleRate()) ||
        !mixer_.Build(outputs_.ChannelLayout(), outputs_.SampleFormat(), outputs_.FrameSize(),
                      stereoSplit, outputs_.TracksActive() ? &outputs_ : nullptr) ||
        !outputs_.BuildTracks()) {
        ReleaseRecording();
        outputs_.Discard();
        return StartResult::OutputFailed;
    }
    outputs_.RememberEncoder();
    encodedFrames_ = 0;
    {
        std::lock_guard<std::mutex> guard(marksLock_);
        marks_.clear();
        partFrames_ = outputs_.PartFrames();
    }
    BeginPartForMarks(0);
    opened_ = true;
    return StartResult::Ok;
}

bool Record::StartCapture() {
    if (!opened_ || recording_) {
        return false;
    }
    const bool framesReady = mixer_.AllocateFrames();
    bool streamsOpen = false;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (framesReady && devices_ != nullptr) {
            // For the echo reference the system sound is captured too, never written.
            capture_.source = mixer_.CaptureSource();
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
    mixer_.ChooseReference();
    context_.totalSeconds = 0.0;
    mixer_.Begin();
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
        mixer_.DropFrom(context_.timeline.PositionAt(nowNs));
        paused_ = true;
    }
}

void Record::Resume() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (recording_ && !ending_ && paused_ && devices_ != nullptr) {
        context_.timeline.Resume(Clock().NowNs());
        // The restarted streams land where their first blocks were captured.
        mixer_.RestartLanes();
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

std::optional<MarkPlace> Record::Mark(const std::string& nameUtf8) {
    const int rate = context_.timeline.Rate();
    if (!recording_.load() || ending_.load() || rate <= 0) {
        return std::nullopt;
    }
    // Sources that keep time: where the clock stands (it stood still while paused); otherwise
    // the audio encoded so far.
    const int64_t frame = mixer_.KeepsTime()
                              ? context_.timeline.PositionAt(Clock().NowNs())
                              : static_cast<int64_t>(context_.totalSeconds.load() * rate + 0.5);
    std::lock_guard<std::mutex> guard(marksLock_);
    // Whoever ends the recording claims the end before it takes the last marks under this
    // lock: a mark is either taken into the last file or refused, never lost in between.
    if (ending_.load()) {
        return std::nullopt;
    }
    marks_.push_back({frame, nameUtf8});
    // The worker writes a little behind the clock: a mark past the end of the part it writes
    // falls in a part yet to come, whose start is known since every part has the same length.
    int64_t start = partStartFrame_;
    int number = partNumber_;
    while (partFrames_ > 0 && frame >= start + partFrames_) {
        start += partFrames_;
        ++number;
    }
    MarkPlace place;
    place.recordedSeconds = static_cast<double>(frame) / rate;
    place.partPath = outputs_.PathOfPart(number);
    place.partSeconds = static_cast<double>(frame - start) / rate;
    return place;
}

void Record::BeginPartForMarks(int64_t startFrame) {
    std::lock_guard<std::mutex> guard(marksLock_);
    partStartFrame_ = startFrame;
    partNumber_ = outputs_.PartNumber();
}

std::vector<FileMark> Record::TakePartMarks(int64_t endFrame, bool last) {
    std::vector<FileMark> taken;
    const int rate = outputs_.SampleRate();
    std::lock_guard<std::mutex> guard(marksLock_);
    if (rate <= 0) {
        return taken;
    }
    std::vector<PendingMark> later;
    for (PendingMark& mark : marks_) {
        if (!last && mark.frame >= endFrame) {
            later.push_back(std::move(mark));
            continue;
        }
        const int64_t inPart = std::clamp<int64_t>(
            mark.frame - partStartFrame_, 0, std::max<int64_t>(endFrame - partStartFrame_, 0));
        taken.push_back({static_cast<double>(inPart) / rate, std::move(mark.nameUtf8)});
    }
    marks_ = std::move(later);
    return taken;
}

bool Record::FinishAndAnnounce(bool last) {
    if (!outputs_.IsOpen()) {
        return true;
    }
    const std::wstring path = outputs_.CurrentPath();
    const double seconds = outputs_.FileSeconds();
    const std::vector<FileMark> marks = TakePartMarks(encodedFrames_, last);
    const bool written = outputs_.Finish();
    if (!marks.empty()) {
        // Into the finished file, or beside it; the file itself never suffers from it.
        std::string failure;
        if (!StoreMarksWithFile(WideToUtf8(path), marks, failure)) {
            if (IRecordListener* listener = Listener()) {
                listener->OnMarksNotWritten(path, failure);
            }
        }
    }
    // The list learns of the mix only; its track files go with it by their names.
    if (IRecordListener* listener = Listener()) {
        listener->OnFileFinished(path, seconds);
    }
    return written;
}

Record::PassOutcome Record::Split() {
    if (!FinishAndAnnounce(false)) {
        return PassOutcome::WriteFailed;
    }
    std::wstring failed;
    const StartResult opened = outputs_.OpenNextPart(failed);
    BeginPartForMarks(encodedFrames_);
    if (opened != StartResult::Ok) {
        failedPath_ = failed;
        return PassOutcome::SplitFailed;
    }
    return PassOutcome::Continue;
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
    if (mixer_.KeepsTime() && context_.timeline.PositionAt(Clock().NowNs()) >= AutoStopPosition()) {
        return true;
    }
    return context_.totalSeconds.load() >= autoStopSeconds_.load();
}

double Record::TotalSeconds() const {
    // While sources that keep time are recorded, the elapsed time is the clock's (paused
    // spans left out), not the audio encoded so far, which lags it by the hold-back window.
    const int rate = context_.timeline.Rate();
    if (recording_.load() && rate > 0 && mixer_.KeepsTime()) {
        return static_cast<double>(context_.timeline.PositionAt(Clock().NowNs())) / rate;
    }
    return context_.totalSeconds.load();
}

Record::PassOutcome Record::EncodeMixed(bool recording) {
    for (;;) {
        if (recording && AutoStopReached()) {
            return PassOutcome::Continue; // the loop ends the recording
        }
        AVFrame* mixed = mixer_.Pull();
        if (mixed == nullptr) {
            return PassOutcome::Continue;
        }
        double seconds = 0.0;
        if (outputs_.IsOpen()) {
            encodedFrames_ += mixed->nb_samples;
        }
        const bool written = outputs_.Encode(mixed, mixer_.MixedSamples(), seconds);
        context_.totalSeconds = context_.totalSeconds.load() + seconds;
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
        // The microphone's blocks cleaned of the echo into their lane (when echo removal works).
        context_.echoStage.Pump();
        const int64_t now = context_.timeline.PositionAt(Clock().NowNs());
        if (mixer_.MixableEnd(now) - mixer_.Position() >= passFrames) {
            mixer_.Fill(passFrames);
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

void Record::WaitForWork(uint64_t seen, int passFrames) {
    auto wait = std::chrono::nanoseconds(kLongestWait);
    if (!context_.timeline.Paused() && mixer_.KeepsTime()) {
        // When the hold-back window lets the next pass go without the later source.
        int64_t due =
            context_.timeline.TimeOf(mixer_.Position() + passFrames + mixer_.HoldBackWindow());
        // An automatic stop is due on the clock, too.
        if (autoStopArmed_.load() && mixer_.KeepsTime()) {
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
        (writeFailure_ == WriteFailure::Other && DiskNearlyFull(params_.outputPath))) {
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
    MixUpTo(mixer_.KeepsTime() ? stopPosition_ : mixer_.DeliveredEnd());
}

void Record::MixUpTo(int64_t end) {
    // Silence where a source has nothing.
    const int frameSize = outputs_.FrameSize();
    for (;;) {
        const int64_t left = end - mixer_.Position();
        if (left < 1) {
            break;
        }
        mixer_.Fill(left < frameSize ? static_cast<int>(left) : frameSize);
        EncodeMixed(false);
    }
    // The clean-up's last block, still held back.
    mixer_.FlushCleanup();
    EncodeMixed(false);
    // The mixer hands out the last, shorter frame once its inputs have ended.
    mixer_.End();
    EncodeMixed(false);
}

bool Record::EndAtAutoStop() {
    if (!mixer_.KeepsTime()) {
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
    mixer_.Release();
    outputs_.ReleaseTracks();
    context_.ReleaseBuffers();
}

void Record::Teardown(EndReason reason) {
    if (!FinishAndAnnounce(true) &&
        (reason == EndReason::Stopped || reason == EndReason::AutoStop)) {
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
