#pragma once
// Leads one side's speech slowly to one loudness: the side's voiced stretches (10 ms blocks
// standing well above the side's own noise floor) are measured as EBU R128 loudness of the
// side's mono down-mix, and the gain moves toward what brings that to kTargetLufs: quickly
// over the first seconds of speech, slowly after. The gain moves only while the side speaks,
// so silence, steady noise and short pauses are never turned up. A true-peak limiter after the
// gain keeps the side under kCeilingDbtp.
//
// A one-channel side comes out at kTargetLufs; a two-channel side with the same sound in both
// channels 3 LU louder (EBU R128 sums the channels). One thread (the engine's worker).
#include "engine/TruePeakLimiter.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

class SideLeveller {
public:
    // The EBU R128 meter (libebur128's state).
    struct Meter;
    static constexpr double kTargetLufs = -19.0;
    static constexpr double kCeilingDbtp = -1.0;
    static constexpr double kLeastGainDb = -20.0;
    static constexpr double kMostGainDb = 30.0;
    // Block length the gain rules are applied on.
    static constexpr int kBlockMs = 10;

    SideLeveller(int channels, int sampleRate);
    ~SideLeveller();
    SideLeveller(const SideLeveller&) = delete;
    SideLeveller& operator=(const SideLeveller&) = delete;

    bool Ok() const { return meter_ != nullptr; }
    // Interleaved samples in [-1, 1], in place; any length (whole blocks are the rule's unit,
    // the gain stays as it is across a block's parts).
    void Process(float* samples, int frames);

    double GainDb() const { return gainDb_; }
    double VoicedSeconds() const { return voicedSeconds_; }
    // The loudness of the side's voiced stretches as measured (before the gain); -inf until
    // enough was heard.
    double MeasuredLufs() const { return measuredLufs_; }

private:
    struct MeterDeleter {
        void operator()(Meter* meter) const;
    };
    void ProcessBlock(float* samples, int frames);
    bool Voiced(double blockDb);

    int channels_;
    int sampleRate_;
    int blockFrames_;
    std::unique_ptr<Meter, MeterDeleter> meter_;
    std::unique_ptr<float[]> mono_;
    TruePeakLimiter limiter_;
    std::array<double, 15> floorGroups_{};
    size_t groupIndex_ = 0;
    double groupFloor_ = std::numeric_limits<double>::infinity();
    int groupBlocks_ = 0;
    int64_t voicedBlocks_ = 0;
    int64_t measures_ = 0;
    double powerAverage_ = 0.0;
    double voicedSeconds_ = 0.0;
    double measuredLufs_;
    double gainDb_ = 0.0;
    double appliedGain_ = 1.0;
};
