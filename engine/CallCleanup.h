#pragma once
// The call's sound clean-up: echo of the system sound taken out of the microphone (the whole
// system sound, as captured, is the reference), mains hum and steady noise taken out of the
// microphone, and each side's speech led to one loudness. The microphone side's result is what
// the mix and the microphone's track file take; the system side is changed only by the
// levelling. The engine runs the echo removal on the microphone's stream as captured
// (CaptureEchoStage), where the echo's delay is a fixed number of frames, and the rest between
// the aligned lanes and the mixer, on its worker.
//
// The stage works on 10 ms blocks, so it hands out each side one block late: both sides are
// delayed alike and stay in step with each other. At the recording's end Flush hands out the
// block still held, so nothing captured is lost (the files are one block longer than the time
// line). With every option off the stage is inactive and costs nothing.
#include "engine/EchoCanceller.h"
#include "engine/EchoDelayFinder.h"
#include "engine/HumFilter.h"
#include "engine/SideLeveller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct CallCleanupOptions {
    bool echoCancel = false;
    bool levelSides = false;
    bool noiseReduce = false;
};

class CallCleanup {
public:
    // How far the canceller's reference is placed before the echo found: the room's response
    // starts a little before the envelopes' correlation peaks.
    static constexpr int kReferenceLeadMs = 30;
    // Half the length of the interpolator that places the reference between samples.
    static constexpr int kInterpolationHalfWidth = 16;
    // How much of the recent past the canceller learns from at once when the echo is first
    // found, so that it starts adapted to the room rather than from nothing.
    static constexpr int kReplayMs = 4000;
    // How many times it goes over that past: more passes bring the model closer to the room
    // before the far side's next words.
    static constexpr int kReplayPasses = 3;

    // For one recording: spans of `channels` interleaved samples at `sampleRate` Hz.
    // `microphone`, `system`: whether each side is recorded. Echo removal and noise reduction
    // need a rate the processing library works at in whole 10 ms frames; at others they stay
    // off (levelling works at every rate). False when a part could not be made.
    bool Prepare(const CallCleanupOptions& options, int sampleRate, int channels, bool microphone,
                 bool system);
    void Release();
    bool Active() const { return active_; }
    // Whether the system lane's sound is needed as the echo reference.
    bool WantsReference() const { return canceller_ != nullptr; }

    // One span of `frames` frames. `microphone`: the microphone side, cleaned in place (nullptr
    // when not recorded). `system`: the system side as captured, levelled in place when it is
    // recorded and levelling is on (nullptr when not recorded). `reference`: the echo
    // canceller's reference when `system` is not it (the system side holds chosen applications
    // alone, or is not recorded); nullptr when `system` is the reference, or when there is none
    // (both nullptr).
    void Process(int16_t* microphone, int16_t* system, int frames,
                 const int16_t* reference = nullptr);
    // How many frames the stage holds back (0 while inactive).
    int HeldFrames() const { return active_ ? block_ : 0; }
    // At the end: hands out the HeldFrames() frames still held, into `microphone` and `system`
    // (as for Process; nullptr for a side not recorded).
    void Flush(int16_t* microphone, int16_t* system);

    // The stage's block, in frames.
    int BlockFrames() const { return block_; }
    // The echo's delay on the time line as last measured, in frames (0 while none was found).
    double EchoDelayFrames() const { return echoDelayFrames_; }
    // The echo's delay found (ms), -1 while none.
    int EchoDelayMs() const;
    const SideLeveller* MicrophoneLeveller() const { return micLeveller_.get(); }
    const SideLeveller* SystemLeveller() const { return systemLeveller_.get(); }

private:
    void ProcessBlock();
    void CleanMicrophone(float* block);
    // The reference for the block that starts `blocksAgo` blocks before the current one,
    // `lag` frames (with a fraction, read between samples) behind the system sound.
    void PlaceReference(size_t blocksAgo, double lag, float* reference) const;
    // The reference's lag for an echo `echoDelayFrames` late.
    double ReferenceLag(double echoDelayFrames) const;
    // A fresh canceller that has learned from the kept past at the found delay.
    void StartCanceller(double lag);
    // Where the microphone matches the system sound best within `reachMs` of `roughMs`
    // (to the sample), and how well (the correlation against the system sound's energy).
    struct EchoPeak {
        double frames = 0.0;
        double value = 0.0;
    };
    EchoPeak RefineDelay(double roughMs, double reachMs = 1.0) const;
    // How much of the past RefineDelay measures over, in frames.
    size_t RefineWindowFrames() const;

    bool active_ = false;
    int rate_ = 0;
    int channels_ = 0;
    int block_ = 0;
    bool microphone_ = false;
    bool system_ = false;
    std::unique_ptr<EchoCanceller> canceller_;
    std::unique_ptr<EchoDelayFinder> finder_;
    std::unique_ptr<HumFilter> hum_;
    std::unique_ptr<NoiseSuppressor> noise_;
    std::unique_ptr<SideLeveller> micLeveller_;
    std::unique_ptr<SideLeveller> systemLeveller_;
    // Samples waiting for a whole block (echoIn_: the canceller's reference), and processed
    // samples waiting to be handed out.
    std::vector<float> micIn_, systemIn_, echoIn_, micOut_, systemOut_;
    // Scratch for one block.
    std::vector<float> micBlock_, systemBlock_, echoBlock_, micMono_, systemMono_, cancelled_,
        reference_;
    // The system sound's recent past (mono), a ring, for the delayed reference; the
    // microphone's (mono, as captured), a ring of whole blocks, for the canceller's first lesson.
    std::vector<float> referenceRing_;
    size_t ringPos_ = 0;
    std::vector<float> micRing_;
    size_t micRingPos_ = 0;
    size_t blocksSeen_ = 0;
    // The finder's delay the canceller works at (ms), none before the echo was found; the
    // echo's delay to the sample, and the reference's lag behind the system sound, in frames.
    std::optional<double> cancellingAtMs_;
    double echoDelayFrames_ = 0.0;
    double referenceLag_ = 0.0;
};
