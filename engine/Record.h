#pragma once
// The recording engine's session: one object records. The controlling thread (the main
// window's) connects it to its devices and listener, then drives each recording with Start
// (which takes the recording's plan whole), StartCapture, Pause, Resume and Stop. A worker thread
// per recording mixes the time line (TimelineMixer), encodes and writes the files, splits them
// into numbered parts (OutputSet), stops by itself at the armed limit or when the disk is full.
// The session holds the state, the worker and its handshake with Stop, and the end reasons.
// Everything the engine reports goes to an IRecordListener; nothing in the engine waits for the
// listener.
//
// The program's shell owns its engine; tests and benchmarks create their own.
#include "engine/CaptureContext.h"
#include "engine/FileChapters.h"
#include "engine/ICaptureClock.h"
#include "engine/ICaptureDevices.h"
#include "engine/IRecordListener.h"
#include "engine/MarkPlace.h"
#include "engine/OutputSet.h"
#include "engine/RecordTypes.h"
#include "engine/RecordingPlan.h"
#include "engine/TimelineMixer.h"

#include <atomic>
#include <mutex>
#include <optional>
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

    // --- Streams ahead of a recording, from the controlling thread. ---
    // Opens the capture streams `plan` would record and runs them ahead of its start, so that
    // a recording of that plan started soon after begins with the sound of its own moment
    // (see ICaptureDevices::Warm); during a recording, its streams run on for `plan` once it
    // ends. False when nothing runs ahead.
    bool Warm(const RecordingPlan& plan);
    // Closes the streams opened ahead; during a recording, its streams close with it.
    void Cool();
    // What the streams opened ahead received since the last call: each source's peak after its
    // gain (0..32767), for the level meters between recordings.
    CaptureLevels TakeLevelsAhead();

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
    // Sets a mark named `nameUtf8` where the recording stands now (while paused: where it
    // paused). When the file it falls in is finished, the file's marks are written into it as
    // chapters, or beside it where its kind holds none (FileChapters.h); a failure to do so
    // leaves the file as recorded and is reported (OnMarksNotWritten). Nothing when no
    // recording runs or it is ending.
    std::optional<MarkPlace> Mark(const std::string& nameUtf8);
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
    // Finishes the current file, writes the marks that fall in it (all that are left for the
    // `last` file) and announces it with what was written; false when a write failed (while
    // recording or while finishing it).
    bool FinishAndAnnounce(bool last);
    // Takes the marks that fall in the part ending at `endFrame` (every one left when `last`)
    // out of the list, with their times within that part.
    std::vector<FileMark> TakePartMarks(int64_t endFrame, bool last);
    // The current part's start and number become what marks are placed against.
    void BeginPartForMarks(int64_t startFrame);
    void WorkerLoop();
    // Sleeps until a captured block or a stop request comes, or the hold-back window lets
    // the next pass of `passFrames` frames be mixed.
    void WaitForWork(uint64_t seen, int passFrames);
    bool AutoStopReached() const;
    // The automatic stop's limit on the time line.
    int64_t AutoStopPosition() const;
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

    // Thread contracts. "Controlling thread" is the thread that calls Start and StartCapture;
    // "whoever ends" is the thread that claimed the end (ending_): Stop's, or the worker.
    CaptureContext context_;             // any thread (atomics, lanes lock themselves)
    mutable std::mutex deviceLock_;      // held by every call into devices_, any thread
    ICaptureDevices* devices_ = nullptr; // under deviceLock_
    CaptureRequest capture_;             // controlling thread, under deviceLock_
    std::atomic<IRecordListener*> listener_{nullptr};  // any thread (atomic)
    std::atomic<const ICaptureClock*> clock_{nullptr}; // any thread (atomic)
    std::thread worker_;                               // controlling thread (started, joined)
    RecordParams params_;                      // controlling thread, before the worker starts
    std::atomic<bool> autoStopArmed_{false};   // any thread (atomic)
    std::atomic<double> autoStopSeconds_{0.0}; // any thread (atomic)
    int64_t stopPosition_ = 0;                 // Stop before it wakes the worker, then the worker
    std::wstring failedPath_;                  // worker only (a split part not opened)
    WriteFailure writeFailure_ = WriteFailure::Other; // whoever ends (a WriteFailed end's cause)
    OutputSet outputs_; // controlling thread until StartCapture, then worker, then whoever ends
    TimelineMixer mixer_{context_};      // controlling thread, then worker, then whoever ends
    std::atomic<bool> opened_{false};    // any thread (atomic): Start returned Ok, not yet ended
    std::atomic<bool> recording_{false}; // any thread (atomic): captured, end not yet announced
    std::atomic<bool> paused_{false};    // any thread (atomic)
    std::atomic<bool> ending_{false};    // any thread (atomic): claimed by whoever ends

    // The marks of the running recording, on the time line, not yet written into their part.
    struct PendingMark {
        int64_t frame = 0;
        std::string nameUtf8;
    };
    int64_t encodedFrames_ = 0;      // worker, then whoever ends: frames of all parts encoded
    mutable std::mutex marksLock_;   // any thread
    std::vector<PendingMark> marks_; // under marksLock_
    int64_t partStartFrame_ = 0;     // under marksLock_: the current part's first frame
    int partNumber_ = 0;             // under marksLock_: the current part's number
    int64_t partFrames_ = 0;         // under marksLock_: a whole part's frames (0: not split)
};
