#pragma once
// The recording engine: one object records. The controlling thread (the main window's)
// connects it to its devices and listener, then drives each recording with Start (which takes
// the recording's plan whole), StartCapture, Pause, Resume and Stop. A worker
// thread per recording mixes the two FIFOs, encodes and writes, splits the output into
// numbered files, stops by itself at the armed limit or when the disk is full. Everything the
// engine reports goes to an IRecordListener; nothing in the engine waits for the listener.
//
// The program's shell owns its engine; tests and benchmarks create their own.
#include "engine/CallCleanup.h"
#include "engine/CaptureContext.h"
#include "engine/ICaptureClock.h"
#include "engine/ICaptureDevices.h"
#include "engine/IRecordListener.h"
#include "engine/MixGraph.h"
#include "engine/OutputSet.h"
#include "engine/RecordTypes.h"
#include "engine/RecordingPlan.h"

#include <array>
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

class Record {
public:
    Record();
    // Ends a recording still running (as Stop).
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // --- Setters: between recordings (gains also while recording). Controlling thread. ---
    // The device side; not owned, must outlive every recording it serves.
    void SetCaptureDevices(ICaptureDevices* devices);
    // The receiver of the engine's reports; not owned (nullptr: nobody is told).
    void SetListener(IRecordListener* listener);
    // Gains from slider positions 1..100 (GainForSlider); take effect with the next buffer.
    void SetMicGain(int sliderPosition);
    void SetSystemGain(int sliderPosition);
    // The clock that capture times are read on (nullptr: the system's monotonic clock); not
    // owned, must outlive every recording.
    void SetClock(const ICaptureClock* clock);
    // The recording ends by itself once `seconds` of audio are encoded.
    void ArmAutoStop(double seconds);

    // --- Control, from the controlling thread, in this order. ---
    // Takes `plan` as the recording's (source, path, format, tags, side tracks, clean-up, split,
    // microphone source, chosen applications; nothing of it outlives the recording), opens the
    // first file with its encoder and tags, finds the devices, prepares the conversion buffers
    // and builds the mixer. On any result but Ok nothing stays open and no file is left behind.
    StartResult Start(const RecordingPlan& plan);
    // Opens and starts the capture streams and launches the worker; false (everything
    // released, the file deleted, nothing reported) when a stream cannot be opened.
    bool StartCapture();
    // Stops / restarts the capture streams; the clocks stand still while paused.
    void Pause();
    void Resume();
    // Ends the recording: stops the streams, lets the worker write what was captured,
    // finishes the last file. Returns when the last file is finished and announced and the
    // end is announced. When the worker is already ending the recording (automatic stop,
    // full disk, failed split), waits for that to complete and does nothing else.
    void Stop();

    // --- Queries, any thread. ---
    std::wstring CurrentPath() const { return outputs_.CurrentPath(); }
    // Seconds of audio encoded into the current file / since StartCapture over all files.
    double FileSeconds() const { return outputs_.FileSeconds(); }
    // While sources that keep time are recorded: the clock's seconds since StartCapture,
    // paused spans left out (the file will hold exactly that much).
    double TotalSeconds() const;
    RecordState State() const { return context_.state.load(); }
    // From a successful StartCapture until the end of the recording has been announced.
    bool IsRecording() const { return recording_.load(); }
    bool IsPaused() const { return paused_.load(); }
    // Level meters (0..32767) of the latest captured buffers, after the gain.
    int32_t MicPeak() const { return context_.microphone.peak.load(); }
    int32_t SystemPeak() const { return context_.system.peak.load(); }
    // The largest peak (0..32767, after the gain) of `lane`'s buffers since the last call;
    // 0 when nothing arrived meanwhile. For one reader (the silence watch).
    int32_t TakeLoudest(CaptureLane lane) { return context_.Lane(lane).loudest.exchange(0); }
    // The source of the recording running (or of the last one).
    RecordSource ActiveSource() const { return context_.source.load(); }
    // The shared capture record (the device side's callbacks receive it).
    CaptureContext& Context() { return context_; }
    // After Start returned OutputFailed: FFmpeg's error code of the file operation that
    // failed (0 when none was involved, e.g. the encoder could not be opened).
    int StartOutputError() const { return outputs_.StartError(); }
    // Encoder facts of the file being written (valid while a file is open).
    EncoderSettings CurrentEncoder() const { return outputs_.CurrentEncoder(); }

private:
    enum class EndReason { Stopped, AutoStop, DiskFull, WriteFailed, OutputFailed };

    StartResult CheckDevices(const FoundDevices& found) const;
    enum class PassOutcome { Continue, WriteFailed, SplitFailed };
    // Finishes the current file and opens the next one: WriteFailed when finishing the file
    // failed (the recording ends there), SplitFailed when the next one cannot be opened.
    PassOutcome Split();
    // Finishes the current file and announces it with what was written; false when a write
    // failed (while recording or while finishing it).
    bool FinishAndAnnounce();
    void WorkerLoop();
    // Hands the next `frames` frames of the time line from each FIFO to the mixer, silence
    // where a source has nothing there.
    void FillInputs(int frames);
    // Stamps the mixer's inputs (and the tracks') with the next position and hands them on.
    void PushInputs(int frames);
    // At the end: the clean-up's held block into the mixer and the tracks.
    void FlushCleanup();
    // How far the time line can be mixed now: as far as both sources have delivered, and for
    // a source that keeps time, at least up to the hold-back window behind the clock.
    int64_t MixableEnd() const;
    // Sleeps until a captured block or a stop request comes, or the hold-back window lets
    // the next pass of `passFrames` frames be mixed.
    void WaitForWork(uint64_t seen, int passFrames);
    bool PrepareInputFrame(AVFrame* frame, int frames) const;
    bool AutoStopReached() const;
    // The recording's sources keep time (their blocks carry capture times).
    bool KeepsTime() const;
    // The lanes of the sources the running recording records (set by Start).
    std::span<CaptureLaneState* const> RecordedLanes() const {
        return {recordedLanes_.data(), recordedLaneCount_};
    }
    // The automatic stop's limit on the time line.
    int64_t AutoStopPosition() const;
    // How far behind the clock the worker waits for `fifo`'s source.
    int64_t HoldBackFrames(const SampleFifo& fifo) const;
    // On the worker: ends the recording at the automatic stop, unless Stop has already
    // claimed the end (false).
    bool EndAtAutoStop();
    // Mixes and encodes the time line up to `end` (silence where a source has nothing), then
    // ends the mixer's input.
    void MixUpTo(int64_t end);
    // Encodes the mixed frames the mixer gives. While recording (not draining) it stops at
    // the automatic-stop limit and at a failed write, and splits the file at the interval.
    PassOutcome EncodeMixed(bool recording);
    // After a stop request: mixes and encodes everything left in the FIFOs.
    void Drain();
    // On the worker: ends the recording, unless Stop has already claimed the end (false).
    bool EndFromWorker(EndReason reason);
    // On the worker, after Stop claimed the end: waits until Stop has asked for the drain.
    void WaitForStopRequest();
    // How a recording whose write failed ends: for a full disk, or for the cause it records
    // in writeFailure_.
    EndReason EndForWriteError();
    void StopDevices();
    // Finishes the last file, releases everything and announces the end. A recording that
    // ends without a failure of its own but whose last writes failed (the end of the mix, the
    // encoder's last packets, the trailer) ends for that failure.
    void Teardown(EndReason reason);
    void ReleaseRecording();
    void JoinWorker();
    IRecordListener* Listener() const { return listener_.load(); }
    const ICaptureClock& Clock() const;

    CaptureContext context_;
    ICaptureDevices* devices_ = nullptr;
    std::atomic<IRecordListener*> listener_{nullptr};
    mutable std::mutex deviceLock_; // serialises every call into devices_
    std::thread worker_;

    RecordParams activeParams_; // of the running recording (read by the worker)
    CaptureRequest capture_;    // of the running recording: what the device side opens
    std::atomic<bool> autoStopArmed_{false};
    std::atomic<double> autoStopSeconds_{0.0};

    std::wstring failedPath_; // a split file that could not be opened (worker only)
    WriteFailure writeFailure_ = WriteFailure::Other; // of a recording ended by WriteFailed

    OutputSet outputs_;
    int64_t mixedSamples_ = 0; // worker: samples mixed since StartCapture
    MixGraph mixer_;
    FramePtr in0_;
    FramePtr in1_;
    FramePtr mixed_;
    int64_t graphPts_ = 0;
    int64_t mixPosition_ = 0;  // worker: where on the time line mixing stands
    int64_t stopPosition_ = 0; // where the clock stood when Stop was asked for
    std::array<CaptureLaneState*, 2> recordedLanes_{};
    size_t recordedLaneCount_ = 0;
    // The call's sound clean-up of the running recording (worker only once capture runs).
    CallCleanup cleanup_;
    // The system lane is captured for the echo reference alone (the microphone is recorded
    // alone, and the device side reads no reference stream of its own).
    bool referenceOnly_ = false;
    // The lane the echo canceller's reference is read from (nullptr when none): the system
    // lane, or the reference lane fed by the device side. Set before the worker starts.
    CaptureLaneState* referenceLane_ = nullptr;
    // The reference's lane when it is read for the canceller alone (not recorded).
    CaptureLaneState* ReferenceApart() const {
        return referenceLane_ != nullptr &&
                       (referenceLane_ == &context_.reference ||
                        !CaptureContext::Records(activeParams_.source, CaptureLane::System))
                   ? referenceLane_
                   : nullptr;
    }
    std::vector<int16_t> reference_; // worker: the reference's span
    std::atomic<const ICaptureClock*> clock_{nullptr};

    std::atomic<bool> opened_{false};    // Start returned Ok, recording not yet ended
    std::atomic<bool> recording_{false}; // StartCapture succeeded, end not yet announced
    std::atomic<bool> paused_{false};
    std::atomic<bool> ending_{false}; // claimed by whoever ends the recording
};
