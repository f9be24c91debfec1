#pragma once
// The echo of the system sound taken out of the microphone as captured, before its lane turns it
// into the recording's rate and steers it to its capture times.
//
// A canceller models the room as a fixed response from the reference to the microphone, and
// needs the echo to stay put to a small fraction of a sample. On the recording's time line it
// does not: each lane is resampled by a ratio its steering keeps adjusting (by tens of ppm, as
// the sound server's timing reports wander), and an echo 70 ms late moves by the delay times
// that change, a few tenths of a sample, each time. Between the streams as captured, sources on
// one sound card keep a whole-frame offset for the whole recording: the microphone's frame n
// heard what the reference's frame n + offset played. So the stage keeps the reference's frames
// (mono, at the microphone's rate), aligns the two streams once by their capture times (again
// when a stream moves or restarts), and cleans each microphone block against the reference's
// frames of the same moments (CallCleanup's echo removal: the delay finder and the canceller).
//
// The capture callbacks only hand their blocks in (a copy); the engine's worker cleans them
// (Pump), so that the canceller's work, and its learning from the last seconds when the echo is
// found, never holds up the sound server's callbacks (a stream that is not read in time loses
// audio). A microphone block waits in the stage until the reference frames of its moments have
// come (a monitor may hand out after the microphone), at most kWaitMs; a reference that stays
// away is silence. The cleaning holds one 10 ms block back; each cleaned block is handed on with
// its capture time moved back by that block, so it lands where it was captured. Every call takes
// the stage's lock: the streams' callbacks and the worker come from different threads.
#include "engine/CallCleanup.h"
#include "engine/CaptureConverter.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CaptureEchoStage {
public:
    // Reference frames kept, in seconds: how far the microphone may fall behind the reference.
    static constexpr int kKeptSeconds = 10;
    // Microphone audio the stage may hold, in seconds.
    static constexpr int kHeldSeconds = 3;
    // How long a microphone block waits for the reference frames of its moments.
    static constexpr int kWaitMs = 1000;

    // A cleaned microphone block, handed on as its stream handed it over.
    struct Block {
        const int16_t* samples = nullptr;
        int frames = 0;
        int channels = 0;
        int rate = 0;
        int64_t timeNs = 0;   // RecordingTimeline::kNoTime when unknown
        int64_t skipped = -1; // as OnCaptureSkipped said before it; -1: nothing said
        bool moved = false;   // the stream moved before it (OnCaptureMoved)
    };
    using Deliver = void (*)(void* owner, const Block& block);

    CaptureEchoStage() = default;
    CaptureEchoStage(const CaptureEchoStage&) = delete;
    CaptureEchoStage& operator=(const CaptureEchoStage&) = delete;

    // Starts for a microphone stream of `channels` at `rate` Hz; cleaned blocks go to
    // deliver(owner, block) (called with the stage's lock held, from Pump, or from a callback
    // when the stage is full). False when the canceller cannot work at that rate.
    bool Arm(int channels, int rate, Deliver deliver, void* owner);
    // Stops and frees everything. No capture callback may be running.
    void Release();
    bool Armed() const { return armed_.load(std::memory_order_acquire); }

    // A microphone block (see Block), kept until Pump cleans it.
    void Microphone(const Block& block);
    // A block of the reference's stream as captured; skipped/moved as for the microphone.
    void Reference(const Block& block);
    // Cleans and hands on every microphone block whose reference frames are there (or waited
    // long enough). The engine's worker calls it before each pass.
    void Pump();
    // Hands on everything held, the reference frames that have not come taken as silence (the
    // recording ends or pauses).
    void Flush();

private:
    struct Held {
        size_t at = 0; // first sample in held_
        Block block;
    };
    bool PrepareLocked(int channels, int rate);
    void PumpLocked(bool force);
    bool ReadyLocked(const Held& held, bool force);
    void AlignLocked(const Held& held);
    void CleanLocked(const Held& held);
    // The cleaning starts afresh (after the streams were aligned anew).
    void StartOverLocked();
    void PushReferenceLocked(const int16_t* mono, int frames);

    std::mutex lock_;
    std::atomic<bool> armed_{false};
    Deliver deliver_ = nullptr;
    void* owner_ = nullptr;
    CallCleanup cleanup_;
    int cleanupChannels_ = 0;
    int cleanupRate_ = 0;
    // Microphone blocks waiting: their samples in a ring, their descriptions in a queue.
    std::vector<int16_t> held_;
    size_t heldEnd_ = 0; // where the next block's samples go
    std::vector<Held> queue_;
    size_t queueHead_ = 0;
    size_t queueCount_ = 0;
    // The latest capture time of a queued microphone block: how long the oldest has waited.
    int64_t newestNs_ = 0;
    // The microphone's frames cleaned so far (the next frame's number).
    int64_t micFrame_ = 0;
    // The reference frames kept (mono, at the microphone's rate), a ring: frame n is at
    // n % size; referenceEnd_ is the next frame's number.
    std::vector<int16_t> ring_;
    int64_t referenceEnd_ = 0;
    // The reference's block that marks its stream's timing: first frame's number, capture time.
    int64_t referenceMarkFrame_ = 0;
    int64_t referenceMarkNs_ = 0;
    bool referenceMarked_ = false;
    bool referenceMoved_ = false;
    CaptureConverter referenceConverter_; // the reference at another rate than the microphone's
    std::vector<int16_t> referenceMono_;
    // Reference frame number = microphone frame number + offset_, once aligned.
    int64_t offset_ = 0;
    bool aligned_ = false;
    bool everAligned_ = false;
    bool alignWanted_ = true;
    bool startOver_ = false;
    // Scratch for one block: the microphone's samples and the reference in its channels.
    std::vector<int16_t> micBlock_;
    std::vector<int16_t> referenceBlock_;
};
